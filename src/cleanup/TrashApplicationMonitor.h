#pragma once

#include "cleanup/ApplicationFolders.h"
#include "cleanup/TrashedApplication.h"
#include "core/LocalizedText.h"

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
// reports each once, on the main thread. It watches the folders' entries with file events
// (coalesced to half a second) and keeps what it knows per entry: a change reads again only the
// entries the events name, so a full Trash costs nothing per change; when the system lost events
// it lists everything again and compares. Reads run on a serial worker, never on the main thread.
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
    std::function<void(const std::optional<LocalizedText>& failure)> onStarted;

    // Waits until the worker has nothing left to do (tests).
    void waitForIdle();

private:
    void startOnWorker(quint64 generation);
    // What changed since the last refresh: paths, or everything when events were lost.
    struct Changes {
        QSet<QString> paths;
        bool everything = false;
    };
    void scheduleRefresh(quint64 generation, const QStringList& paths);
    void refresh(quint64 generation, const Changes& changes);
    void reportFound(quint64 generation, const QList<TrashedApplication>& found);

    std::shared_ptr<FileEvents> m_events;
    const ApplicationFolders m_folders;
    const QString m_ownIdentity;
    bool m_wanted = false;  // main thread: start() called and not answered by a failure or stop()

    mutable std::mutex m_mutex;
    std::unique_ptr<FileEventStream> m_stream;  // under m_mutex
    std::atomic<quint64> m_generation{0};
    // Changes gathered for the refresh queued on the worker, of the stream of one generation.
    std::mutex m_pendingMutex;
    Changes m_pending;
    quint64 m_pendingGeneration = 0;
    bool m_refreshQueued = false;
    // Touched only on the worker: installed applications by path, applications in the Trash by
    // their name there.
    QMap<QString, TrashedApplication> m_knownInstalled;
    QMap<QString, TrashedApplication> m_knownTrash;
    QThreadPool m_worker;
};
