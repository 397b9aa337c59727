#pragma once

#include "cleanup/ApplicationFolders.h"
#include "cleanup/CleanupPolicy.h"
#include "cleanup/DiskCleanupManager.h"
#include "cleanup/FreedesktopTrash.h"

#include <QUuid>
#include <atomic>
#include <memory>

class Defaults;
class FileEvents;
class TrashApplicationMonitor;

// The disk cleanup feature: the user's locations ("DiskCleanup.targets"), the scans of those
// locations and of a removed application's leftovers, the move of the selection to the Trash and
// the removed-application monitor ("DiskCleanup.trashMonitorEnabled"). Every path it lists or
// moves passes CleanupPolicy::validate. Scans and moves run on the thread pool; a scan result is
// applied only while no newer scan (or cancel) has replaced it.
class LiveDiskCleanupManager : public DiskCleanupManager {
    Q_OBJECT
public:
    static constexpr const char* kTargetsKey = "DiskCleanup.targets";
    static constexpr const char* kTrashMonitorEnabledKey = "DiskCleanup.trashMonitorEnabled";

    struct Services {
        Defaults* defaults = nullptr;
        std::shared_ptr<FileEvents> fileEvents;
        ApplicationFolders applications;
        CleanupHome home;
        // Moves one item to the Trash; any thread.
        std::function<FreedesktopTrash::Result(const QString& path)> moveToTrash;

        // This user's folders with the machine's file events.
        static Services system(Defaults* defaults);
    };

    explicit LiveDiskCleanupManager(Services services, QObject* parent = nullptr);
    ~LiveDiskCleanupManager() override;

    void setTargets(const QList<CleanupTarget>& targets) override;
    bool isScanning() const override { return m_scanCancel != nullptr; }
    QString home() const override { return m_services.home.home; }

    void scan() override;
    void scanLeftovers(const TrashedApplication& application) override;
    void cancelScan() override;
    void clearLeftoverReview() override;
    void moveSelectionToTrash() override;
    void setTrashMonitorEnabled(bool enabled) override;
    void startTrashMonitorIfEnabled() override;
    void stopTrashMonitor() override;

    TrashApplicationMonitor& trashMonitor() { return *m_trashMonitor; }

private:
    struct ScanResult {
        QList<CleanupCandidate> candidates;
        bool stillInstalled = false;
    };
    using Cancel = std::shared_ptr<std::atomic_bool>;

    // Starts a scan: cancels the running one and takes a new generation.
    std::pair<QUuid, Cancel> beginScan();
    void runScan(QUuid token, std::function<ScanResult()> work,
                 std::function<void(const ScanResult&)> apply);
    void storeTargets();

    Services m_services;
    std::unique_ptr<TrashApplicationMonitor> m_trashMonitor;
    QUuid m_generation = QUuid::createUuid();
    Cancel m_scanCancel;  // set while a scan runs
};
