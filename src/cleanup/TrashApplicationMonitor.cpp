/*
 * Watches the application folders and the Trash and reports applications that disappear from the
 * first or appear in the second. start queues a baseline listing and the watch on a single worker
 * thread; file events then pass through scheduleRefresh, refresh and reportFound. The known maps
 * are used only by worker tasks, which run one at a time, so they need no lock. start and stop
 * both raise the generation, and work carrying an older one is dropped. Callbacks are queued back
 * to the monitor's own thread.
 */
#include "cleanup/TrashApplicationMonitor.h"

#include "core/Localization.h"
#include "platform/FileEvents.h"

#include <QSet>

#include <utility>

TrashApplicationMonitor::TrashApplicationMonitor(std::shared_ptr<FileEvents> events, ApplicationFolders folders,
                                                 QString ownIdentity, QObject* parent)
    : QObject(parent), m_events(std::move(events)), m_folders(std::move(folders)), m_ownIdentity(std::move(ownIdentity)) {
    m_worker.setMaxThreadCount(1);  // one listing at a time, in order
    m_worker.setExpiryTimeout(-1);
}

TrashApplicationMonitor::~TrashApplicationMonitor() {
    // Stops first so that queued tasks return early, then waits, because those tasks use this
    // object.
    stop();
    m_worker.waitForDone();
}

void TrashApplicationMonitor::start() {
    // A repeated start changes nothing and sends no second report through onStarted.
    if (m_wanted) return;
    m_wanted = true;
    const quint64 generation = ++m_generation;
    m_worker.start([this, generation] { startOnWorker(generation); });
}

void TrashApplicationMonitor::stop() {
    m_wanted = false;
    // Raised before the stream is taken, so a startOnWorker still under way sees that its watch is
    // no longer wanted.
    ++m_generation;
    std::unique_ptr<FileEventStream> stream;
    {
        std::lock_guard lock(m_mutex);
        // Moved out under the lock but destroyed after it, so that waiting for a handler doesn't
        // block isWatching or the worker.
        stream = std::move(m_stream);
    }
    stream.reset();  // waits for a handler call under way
}

bool TrashApplicationMonitor::isWatching() const {
    std::lock_guard lock(m_mutex);
    return m_stream != nullptr;
}

void TrashApplicationMonitor::waitForIdle() { m_worker.waitForDone(); }

void TrashApplicationMonitor::startOnWorker(quint64 generation) {
    if (generation != m_generation) return;
    // This baseline is what later refreshes compare with, so items already in the Trash at the
    // start are not reported as new.
    m_knownInstalled = m_folders.installedApplications();
    m_knownTrash = m_folders.trashedApplications();

    enum class Failure { none, noFolder, refused };
    Failure failure = Failure::none;
    const QStringList folders = m_folders.watchedFolders();
    std::unique_ptr<FileEventStream> stream;
    if (folders.isEmpty()) {
        failure = Failure::noFolder;
    } else {
        stream = m_events->watchEntries(folders, kLatencyMs,
                                        [this, generation](const QStringList& paths) { scheduleRefresh(generation, paths); });
        if (!stream) failure = Failure::refused;
    }
    {
        std::lock_guard lock(m_mutex);
        // stop() raises the generation before it takes this lock. Either the new generation is
        // seen here and the stream is discarded below, or stop() finds the stored stream and
        // closes it.
        if (generation == m_generation && stream) m_stream = std::move(stream);
    }
    stream.reset();  // stopped meanwhile
    QMetaObject::invokeMethod(this, [this, generation, failure] {
        if (generation != m_generation) return;
        std::optional<LocalizedText> text;
        if (failure == Failure::noFolder)
            text = LocalizedText{QStringLiteral("Monitor usuwania aplikacji nie działa: żaden folder aplikacji nie istnieje."),
                                 QStringLiteral("App deletion monitoring is not running: none of the application folders exists.")};
        else if (failure == Failure::refused)
            text = LocalizedText{
                QStringLiteral("Nie udało się uruchomić monitora usuwania aplikacji: system odmówił obserwacji folderów "
                               "(sprawdź limity inotify fs.inotify.max_user_watches i fs.inotify.max_user_instances)."),
                QStringLiteral("App deletion monitoring could not start: the system refused to watch the folders "
                               "(check the inotify limits fs.inotify.max_user_watches and fs.inotify.max_user_instances).")};
        if (text) m_wanted = false;  // a later start() tries again
        if (onStarted) onStarted(text);
    }, Qt::QueuedConnection);
}

// Gathers events into one pending set, so a burst costs few listings: three calls made before the
// queued task runs lead to one refresh with the paths of all three.
void TrashApplicationMonitor::scheduleRefresh(quint64 generation, const QStringList& paths) {
    {
        std::lock_guard lock(m_pendingMutex);
        // Changes gathered for an earlier start are of no use to the new baseline.
        if (m_pendingGeneration != generation) {
            m_pending = {};
            m_pendingGeneration = generation;
        }
        if (paths.isEmpty()) m_pending.everything = true;  // events were lost
        for (const QString& path : paths) m_pending.paths.insert(path);
        if (m_refreshQueued) return;  // the queued refresh takes these too
        m_refreshQueued = true;
    }
    m_worker.start([this] {
        Changes changes;
        quint64 of = 0;
        {
            std::lock_guard lock(m_pendingMutex);
            // The changes are taken and the flag cleared under one lock, so an event coming later
            // queues a new refresh and is not lost.
            changes = std::exchange(m_pending, {});
            of = m_pendingGeneration;
            m_refreshQueued = false;
        }
        refresh(of, changes);
    });
}

void TrashApplicationMonitor::refresh(quint64 generation, const Changes& changes) {
    if (generation != m_generation) return;
    QList<TrashedApplication> removed;
    QList<TrashedApplication> trashed;
    if (changes.everything) {
        // With events lost, both places are listed anew and compared by key: a known application
        // now missing was removed, an unknown one in the Trash was trashed.
        const auto installed = m_folders.installedApplications();
        for (auto it = m_knownInstalled.cbegin(); it != m_knownInstalled.cend(); ++it)
            if (!installed.contains(it.key())) removed << it.value();
        m_knownInstalled = installed;
        const auto inTrash = m_folders.trashedApplications();
        for (auto it = inTrash.cbegin(); it != inTrash.cend(); ++it)
            if (!m_knownTrash.contains(it.key())) trashed << it.value();
        m_knownTrash = inTrash;
    } else {
        // Each changed entry read once, in path order.
        QStringList paths(changes.paths.cbegin(), changes.paths.cend());
        paths.sort();
        QSet<QString> changedItems;
        for (const QString& path : std::as_const(paths)) {
            const QString item = m_folders.trashItemOf(path);
            if (!item.isEmpty()) {
                changedItems.insert(item);
                continue;
            }
            const auto entry = m_folders.installedEntryAt(path);
            // A readable entry is new or updated and just replaces the record. An unreadable one
            // counts as removed only if it was known, so unrelated files are ignored.
            if (entry) m_knownInstalled.insert(path, entry->application());
            else if (const auto known = m_knownInstalled.constFind(path); known != m_knownInstalled.cend()) {
                removed << *known;
                m_knownInstalled.erase(known);
            }
        }
        QStringList items(changedItems.cbegin(), changedItems.cend());
        items.sort();
        for (const QString& item : std::as_const(items)) {
            if (const auto app = m_folders.trashedApplication(item)) {
                // Only an item's first appearance is reported. Further changes to it merely update
                // the record.
                if (!m_knownTrash.contains(item)) trashed << *app;
                m_knownTrash.insert(item, *app);
            } else {
                // Forgotten once it leaves the Trash, so the same item is reported again if it
                // comes back.
                m_knownTrash.remove(item);
            }
        }
    }
    // An application dragged from its folder to the Trash can be in both lists. reportFound keeps
    // the first one per id, which is the removed entry.
    reportFound(generation, removed + trashed);
}

void TrashApplicationMonitor::reportFound(quint64 generation, const QList<TrashedApplication>& found) {
    if (found.isEmpty()) return;
    // Taken after the known map was updated, so an application that only moved between folders, or
    // has another installed copy, is not reported.
    QSet<QString> stillInstalled;
    for (const TrashedApplication& app : std::as_const(m_knownInstalled)) stillInstalled.insert(app.desktopId);
    QSet<QString> taken;
    QList<TrashedApplication> report;
    for (const TrashedApplication& app : found) {
        // The program's own removal is never reported, and each id at most once per refresh.
        if (app.desktopId == m_ownIdentity || taken.contains(app.desktopId)) continue;
        if (stillInstalled.contains(app.desktopId)) continue;
        taken.insert(app.desktopId);
        report << app;
    }
    for (const TrashedApplication& app : std::as_const(report)) {
        QMetaObject::invokeMethod(this, [this, generation, app] {
            // Checked again on the monitor's thread, as stop() may have run after this call was
            // queued.
            if (generation != m_generation) return;
            if (onNewApplication) onNewApplication(app);
        }, Qt::QueuedConnection);
    }
}
