#include "cleanup/TrashApplicationMonitor.h"

#include "core/Localization.h"
#include "platform/FileEvents.h"

#include <QSet>

TrashApplicationMonitor::TrashApplicationMonitor(std::shared_ptr<FileEvents> events, ApplicationFolders folders,
                                                 QString ownIdentity, QObject* parent)
    : QObject(parent), m_events(std::move(events)), m_folders(std::move(folders)), m_ownIdentity(std::move(ownIdentity)) {
    m_worker.setMaxThreadCount(1);  // one listing at a time, in order
    m_worker.setExpiryTimeout(-1);
}

TrashApplicationMonitor::~TrashApplicationMonitor() {
    stop();
    m_worker.waitForDone();
}

void TrashApplicationMonitor::start() {
    if (m_wanted) return;
    m_wanted = true;
    const quint64 generation = ++m_generation;
    m_worker.start([this, generation] { startOnWorker(generation); });
}

void TrashApplicationMonitor::stop() {
    m_wanted = false;
    ++m_generation;
    std::unique_ptr<FileEventStream> stream;
    {
        std::lock_guard lock(m_mutex);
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
    m_knownInstalled = m_folders.installedApplications();
    m_knownTrash.clear();
    const auto trashed = m_folders.trashedApplications();
    for (auto it = trashed.cbegin(); it != trashed.cend(); ++it) m_knownTrash.insert(it.key());

    enum class Failure { none, noFolder, refused };
    Failure failure = Failure::none;
    const QStringList folders = m_folders.watchedFolders();
    std::unique_ptr<FileEventStream> stream;
    if (folders.isEmpty()) {
        failure = Failure::noFolder;
    } else {
        stream = m_events->watch(folders, kLatencyMs, [this, generation](const QStringList&) { scheduleRefresh(generation); });
        if (!stream) failure = Failure::refused;
    }
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_generation && stream) m_stream = std::move(stream);
    }
    stream.reset();  // stopped meanwhile
    QMetaObject::invokeMethod(this, [this, generation, failure] {
        if (generation != m_generation) return;
        std::optional<QString> text;
        if (failure == Failure::noFolder)
            text = locDirect(QStringLiteral("Monitor usuwania aplikacji nie działa: żaden folder aplikacji nie istnieje."),
                             QStringLiteral("App deletion monitoring is not running: none of the application folders exists."));
        else if (failure == Failure::refused)
            text = locDirect(
                QStringLiteral("Nie udało się uruchomić monitora usuwania aplikacji: system odmówił obserwacji folderów "
                               "(sprawdź limity inotify fs.inotify.max_user_watches i fs.inotify.max_user_instances)."),
                QStringLiteral("App deletion monitoring could not start: the system refused to watch the folders "
                               "(check the inotify limits fs.inotify.max_user_watches and fs.inotify.max_user_instances)."));
        if (text) m_wanted = false;  // a later start() tries again
        if (onStarted) onStarted(text);
    }, Qt::QueuedConnection);
}

void TrashApplicationMonitor::scheduleRefresh(quint64 generation) {
    if (m_refreshQueued.exchange(true)) return;  // the queued refresh will see this change too
    m_worker.start([this, generation] {
        m_refreshQueued = false;
        refresh(generation);
    });
}

void TrashApplicationMonitor::refresh(quint64 generation) {
    if (generation != m_generation) return;
    const auto installed = m_folders.installedApplications();
    const auto trashed = m_folders.trashedApplications();

    QList<TrashedApplication> found;
    for (auto it = m_knownInstalled.cbegin(); it != m_knownInstalled.cend(); ++it)
        if (!installed.contains(it.key())) found << it.value();
    for (auto it = trashed.cbegin(); it != trashed.cend(); ++it)
        if (!m_knownTrash.contains(it.key())) found << it.value();
    m_knownInstalled = installed;
    m_knownTrash.clear();
    for (auto it = trashed.cbegin(); it != trashed.cend(); ++it) m_knownTrash.insert(it.key());

    QSet<QString> stillInstalled;
    for (const TrashedApplication& app : installed) stillInstalled.insert(app.desktopId);
    QSet<QString> taken;
    QList<TrashedApplication> report;
    for (const TrashedApplication& app : std::as_const(found)) {
        if (app.desktopId == m_ownIdentity || taken.contains(app.desktopId)) continue;
        if (stillInstalled.contains(app.desktopId)) continue;
        taken.insert(app.desktopId);
        report << app;
    }
    for (const TrashedApplication& app : std::as_const(report)) {
        QMetaObject::invokeMethod(this, [this, generation, app] {
            if (generation != m_generation) return;
            if (onNewApplication) onNewApplication(app);
        }, Qt::QueuedConnection);
    }
}
