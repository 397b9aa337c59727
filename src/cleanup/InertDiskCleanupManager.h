#pragma once

#include "cleanup/DiskCleanupManager.h"

// Inert stand-in: watches no application folder until disk cleanup is built.
class InertDiskCleanupManager : public DiskCleanupManager {
public:
    using DiskCleanupManager::DiskCleanupManager;
    void startTrashMonitorIfEnabled() override;
    void stopTrashMonitor() override;
};
