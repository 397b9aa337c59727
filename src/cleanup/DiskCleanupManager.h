#pragma once

#include "cleanup/TrashedApplication.h"

#include <QObject>
#include <functional>

// Cleanup of caches and of what removed applications leave behind.
class DiskCleanupManager : public QObject {
    Q_OBJECT
public:
    explicit DiskCleanupManager(QObject* parent = nullptr) : QObject(parent) {}

    // Starts watching for removed applications when that preference is on.
    virtual void startTrashMonitorIfEnabled() = 0;
    // Stops and forgets the removed-application monitor's file watch; safe when none runs.
    virtual void stopTrashMonitor() = 0;

    // Called on the main thread once per removed application.
    std::function<void(const TrashedApplication&)> onTrashedApplication;

signals:
    void changed();
};
