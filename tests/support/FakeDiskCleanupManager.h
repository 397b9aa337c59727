/*
 * Records what it is asked to do, scans nothing and trashes nothing, and lets a test play the
 * results. Setters store their value in fields inherited from the base and emit changed(). scan()
 * only logs, so a test that wants results calls setCandidates() or reportTrashed() itself.
 */
#pragma once

#include "cleanup/CleanupPolicy.h"
#include "cleanup/DiskCleanupManager.h"
#include "support/CallLog.h"

class FakeDiskCleanupManager : public DiskCleanupManager {
public:
    CallLog log{QStringLiteral("DiskCleanupManager")};

    void setTargets(const QList<CleanupTarget>& targets) override {
        m_targets = targets;
        emit changed();
    }
    bool isScanning() const override { return false; }
    // Read afresh on each call, so it follows whatever CleanupHome::current() gives at that
    // moment.
    QString home() const override { return CleanupHome::current().home; }
    void scan() override { log.record(QStringLiteral("scan()")); }
    void scanLeftovers(const TrashedApplication& application) override {
        // The log text carries the desktop id alone, so the whole application is kept for checks
        // on its other fields.
        scanned.append(application);
        log.record(QStringLiteral("scanLeftovers(%1)").arg(application.desktopId));
    }
    void cancelScan() override { log.record(QStringLiteral("cancelScan()")); }
    void clearLeftoverReview() override { log.record(QStringLiteral("clearLeftoverReview()")); }
    void moveSelectionToTrash() override { log.record(QStringLiteral("moveSelectionToTrash()")); }
    void setTrashMonitorEnabled(bool enabled) override {
        // State and signal come before the log entry: a slot connected directly to changed()
        // already sees the new value, and whatever it logs lands ahead of this entry.
        m_trashMonitorEnabled = enabled;
        emit changed();
        log.record(QStringLiteral("setTrashMonitorEnabled(%1)").arg(CallLog::flag(enabled)));
    }
    void startTrashMonitorIfEnabled() override {
        log.record(QStringLiteral("startTrashMonitorIfEnabled()"));
    }
    void stopTrashMonitor() override { log.record(QStringLiteral("stopTrashMonitor()")); }

    // Stands for a scan's result.
    void setCandidates(const QList<CleanupCandidate>& candidates) {
        m_candidates = candidates;
        emit changed();
    }
    // Stands for the monitor finding a removed application.
    void reportTrashed(const TrashedApplication& application) {
        emit applicationTrashed(application);
    }

    QList<TrashedApplication> scanned;
};
