#pragma once

#include "cleanup/DiskCleanupManager.h"
#include "support/CallLog.h"

class FakeDiskCleanupManager : public DiskCleanupManager {
public:
    CallLog log{QStringLiteral("DiskCleanupManager")};

    void startTrashMonitorIfEnabled() override {
        log.record(QStringLiteral("startTrashMonitorIfEnabled()"));
    }
    void stopTrashMonitor() override { log.record(QStringLiteral("stopTrashMonitor()")); }

    // Stands for the monitor finding a removed application.
    void reportTrashed(const TrashedApplication& application) {
        if (onTrashedApplication) onTrashedApplication(application);
    }
};
