#pragma once

#include "cleanup/ApplicationFolders.h"
#include "cleanup/TrashedApplication.h"

#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FileEvents;
class FileEventStream;

// Notices applications that disappear from the application folders or appear in the Trash and
// reports each once, on the main thread. It watches the folders with file events (coalesced to
// half a second) and compares fresh listings with the ones it took before; the events themselves
// are not interpreted. Listings run on a serial worker, never on the main thread.
//
// An application counts as removed only while no installed entry has its identity any more: a
// move between folders, an updater trashing an old copy or a second copy trashed is no removal.
class TrashApplicationMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kLatencyMs = 500;

    TrashApplicationMonitor(std::shared_ptr<FileEvents> events, ApplicationFolders folders,
                            QString ownIdentity = QStringLiteral("tolvane"), QObject* parent = nullptr);
    ~TrashApplicationMonitor() override;

    // Takes the baseline listings and starts watching (on the worker); no effect while started.
    // onStarted tells the outcome.
    void start();
    // Stops watching; nothing is reported afterwards. The baseline stays until the next start.
    void stop();
    bool isWatching() const;

    const ApplicationFolders& folders() const { return m_folders; }

    // Main thread: an application found removed or trashed.
    std::function<void(const TrashedApplication&)> onNewApplication;
    // Main thread, after start(): no text when the watch runs, else why it does not.
    std::function<void(const std::optional<QString>& failure)> onStarted;

    // Waits until the worker has nothing left to do (tests).
    void waitForIdle();

private:
    void startOnWorker(quint64 generation);
    void scheduleRefresh(quint64 generation);
    void refresh(quint64 generation);

    std::shared_ptr<FileEvents> m_events;
    const ApplicationFolders m_folders;
    const QString m_ownIdentity;
    bool m_wanted = false;  // main thread: start() called and not answered by a failure or stop()

    mutable std::mutex m_mutex;
    std::unique_ptr<FileEventStream> m_stream;  // under m_mutex
    std::atomic<quint64> m_generation{0};
    std::atomic_bool m_refreshQueued{false};
    // Touched only on the worker.
    QMap<QString, TrashedApplication> m_knownInstalled;
    QSet<QString> m_knownTrash;
    QThreadPool m_worker;
};
