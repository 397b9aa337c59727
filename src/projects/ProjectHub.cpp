/*
 * Keeps the list of registered projects and connects it to the process manager, which starts,
 * stops and scans the servers. Requests from the views look a project up by its id, act through
 * the manager or the desktop opener, and report back through the manager's messages and changed().
 * After a scan, syncProjectStatus() matches the listeners to the projects and writes their running
 * state into the list. Edits of the list emit changed() first and save afterwards, so the views
 * follow even when the disk does not. Work that finishes later holds a QPointer to the hub and an
 * id, and looks the project up again.
 */
#include "projects/ProjectHub.h"

#include "core/LaunchFailureText.h"
#include "core/Localization.h"
#include "platform/DesktopOpener.h"
#include "platform/Terminal.h"
#include "core/ProjectDetector.h"
#include "projects/ProjectStore.h"
#include "projects/ProjectTaskRunner.h"
#include "servers/ProcessManager.h"
#include "servers/ShellEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

// The process manager is used without a null check, here and throughout, so it must be set; the
// opener may be absent. The constructor only creates the store: the list stays empty until
// loadProjects(), setProjects() or addProject() fills it.
ProjectHub::ProjectHub(Services services, const VaneSettings& settings, const QString& projectsFile,
                       bool isDevelopmentPreview, QObject* parent)
    : ProjectBoard(parent),
      m_services(services),
      m_settings(settings),
      m_projectsFile(projectsFile),
      m_isDevelopmentPreview(isDevelopmentPreview),
      m_store(std::make_unique<ProjectStore>(projectsFile)) {
    // Every change of the servers' state is a change of what the project views show.
    connect(m_services.processManager, &ProcessManager::changed, this, &ProjectBoard::changed);
    // A steady periodic scan comes back only while the projects wait for one.
    connect(this, &ProjectBoard::changed, this, &ProjectHub::followScanWaiters);
    // No sync has run yet, so waitsForScan() is true here and the scan is asked to report every
    // time until the first sync settles that.
    followScanWaiters();
    // An editor whose start failed after the open returned (gio could not start its entry).
    if (m_services.opener)
        connect(m_services.opener, &DesktopOpener::launchFailed, this,
                [this](const QString& application, const QString& folder, const LaunchFailure& failure) {
                    // The late failure names only an application and a folder, so the project is
                    // found by both. If another editor was chosen in the meantime, nothing matches
                    // and the old failure is dropped.
                    for (const Project& project : m_projects)
                        if (project.path == folder && project.editorApplicationPath == application)
                            reportEditorFailure(project.id, failure);
                });
}

ProjectHub::~ProjectHub() = default;

// Replaces the list in memory only; nothing is written. The changed() signal also reaches
// followScanWaiters(), which asks for scan reports again if the new list differs from the last
// synced one.
void ProjectHub::setProjects(const QList<Project>& projects) {
    m_projects = projects;
    emit changed();
}

void ProjectHub::setFocusedProjectID(std::optional<QUuid> id) {
    m_focusedProjectID = id;
    emit changed();
}

ProjectServerState ProjectHub::serverState(const QUuid& id) const {
    const ProcessManager* pm = m_services.processManager;
    ProjectServerState state;
    // The manager knows the stop and the start as two separate steps. m_restartingProjects covers
    // the whole restart, so the project does not look idle between them.
    state.busy = pm->busyProjects().contains(id) || m_restartingProjects.contains(id);
    state.failed = pm->projectErrors().contains(id);
    state.accessIssue = pm->folderAccessIssues().contains(id);
    state.launched = pm->hasLaunchedProject(id);
    const auto message = pm->projectMessages().constFind(id);
    if (message != pm->projectMessages().constEnd()) state.message = *message;
    // First: when the command then fails, the basic PATH is the likely cause.
    const auto note = pm->launchNotes().constFind(id);
    // Both texts can exist at once; they are then shown as two lines, the note above the message.
    if (note != pm->launchNotes().constEnd()) state.message = state.message ? *note + '\n' + *state.message : *note;
    return state;
}

bool ProjectHub::isListenerBusy(qint32 pid) const { return m_services.processManager->busyPIDs().contains(pid); }

std::optional<QString> ProjectHub::listenerMessage(qint32 pid) const {
    const auto& messages = m_services.processManager->processMessages();
    const auto found = messages.constFind(pid);
    if (found == messages.constEnd()) return std::nullopt;
    return *found;
}

std::optional<QString> ProjectHub::scanError() const { return m_services.processManager->scanError(); }

void ProjectHub::scanNow() { m_services.processManager->scanActivePorts(); }

void ProjectHub::stopListener(const ActivePortProcess& listener) { m_services.processManager->stopProcess(listener); }

bool ProjectHub::hasLaunchedProject(const QUuid& id) const { return m_services.processManager->hasLaunchedProject(id); }

void ProjectHub::showInFileManager(const QString& folder) {
    if (m_services.opener) m_services.opener->showFolder(folder);
}

void ProjectHub::openDeveloperSettings() {
    if (m_services.openDeveloperSettings) m_services.openDeveloperSettings();
}

// ---- projects: list and storage ---------------------------------------------------------------


std::optional<LocalizedText> ProjectHub::takeStoreNoticeText() {
    // Returns the notice and empties the field in one step, so a second call gets nothing until
    // loadProjects() sets a notice again.
    return std::exchange(m_storeNotice, std::nullopt);
}

// Replaces the list with the stored one and prepares at most one notice: either the unreadable
// file was kept aside under a new path, or it is still in place and blocks saving. The notice
// holds both languages and waits for takeStoreNoticeText().
void ProjectHub::loadProjects() {
    m_projects = m_store->load();
    if (!m_store->keptAsidePath().isEmpty())
        m_storeNotice = LocalizedText{"Nie udało się odczytać listy projektów. Zachowano ją jako %1.",
                                      "The project list could not be read. It was kept as %1."}
                            .arg(m_store->keptAsidePath());
    else if (m_store->isUnreadablePending())
        m_storeNotice = LocalizedText{"Nie udało się odczytać listy projektów %1 ani jej odłożyć. Zmiany nie będą "
                                      "zapisywane, dopóki plik tam jest.",
                                      "The project list %1 could not be read or kept aside. Changes are not saved "
                                      "while the file is there."}
                            .arg(m_store->path());
    // Lists written before kept a copy of the env files' values: drop it from the file too.
    bool copied = false;
    for (Project& project : m_projects) {
        copied = copied || !project.envVars.isEmpty();
        project.envVars.clear();
    }
    // Written back only when some values were really dropped, so an ordinary load does not touch
    // the file.
    if (copied) saveProjects();
}

void ProjectHub::saveProjects() {
    // A development preview changes its list in memory only and never writes the file.
    if (m_isDevelopmentPreview) return;
    // A failed write keeps the list in memory and the file as it was; the next save retries.
    const std::optional<QString> failure = m_store->save(m_projects);
    std::optional<LocalizedText> notice;
    if (failure)
        notice = LocalizedText{"Nie zapisano zmian listy projektów (%1) w %2", "Changes to the project list were not saved (%1) to %2"}
                     .arg(*failure, m_store->path());
    // The callers have already emitted changed() for their edit. A second signal is needed only
    // when the notice itself changes: on a first failure, on a different failure, or when a
    // success clears it. Repeating the same failure stays quiet.
    if (notice == m_saveNotice) return;
    m_saveNotice = notice;
    emit changed();
}

// The pointer leads into m_projects and holds only until the list is next changed. Code that opens
// a panel or waits for the manager copies what it needs, or searches again by id.
const Project* ProjectHub::findProject(const QUuid& id) const {
    for (const Project& project : m_projects)
        if (project.id == id) return &project;
    return nullptr;
}

Project* ProjectHub::findProject(const QUuid& id) {
    for (Project& project : m_projects)
        if (project.id == id) return &project;
    return nullptr;
}

// Registers a folder, or refreshes the project already stored under that path. The second case is
// also how reauthorizeProjectFolder() clears an access problem: it passes the stored path back in.
void ProjectHub::addProject(const QString& folderPath) {
    const QString path = folderPath;
    // Looked up by the path exactly as given: another spelling is another project.
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [&](const Project& p) { return p.path == path; });
    if (found != m_projects.end()) {
        Project* existing = &*found;
        // No bookmarks here: the folder is opened by its path. An older bookmark is dropped.
        existing->folderBookmark.reset();
        // Task commands are detected only when none are stored, so commands the user has saved are
        // not overwritten.
        if (!existing->taskCommands) existing->taskCommands = ProjectDetector::taskCommands(path);
        const QUuid id = existing->id;
        // The issue and the error are cleared before the message is set, so the message reads as
        // plain information. It then counts as settled, and a sync that finds the project's server
        // by its folder removes it.
        m_services.processManager->setFolderAccessIssue(id, false);
        m_services.processManager->setProjectError(id, false);
        m_services.processManager->setProjectMessage(id, locDirect("Ponownie wskazano folder. Możesz uruchomić projekt.",
                                                          "Folder reselected. You can run the project."));
        emit changed();
        saveProjects();
        return;
    }

    Project project;
    project.id = QUuid::createUuid();
    // cleanPath() drops a trailing slash first: fileName() of "/srv/api/" is empty, while
    // "/srv/api" gives "api". The stored path itself is not cleaned.
    project.name = QFileInfo(QDir::cleanPath(path)).fileName();
    project.path = path;
    // The env files are read again at every launch; no copy of their values (secrets among
    // them) is kept in the project list.
    const std::optional<int> port = ProjectDetector::detectPort(ProjectDetector::parseEnvFiles(path), path);
    if (port) project.port = *port;
    project.detectedCommand = ProjectDetector::detectCommand(path, port);
    project.category = ProjectDetector::category(project.detectedCommand);
    project.taskCommands = ProjectDetector::taskCommands(path);
    project.autoKillOnSleep = true;
    project.isFavorite = false;
    m_projects.append(project);
    emit changed();
    saveProjects();
    QPointer<ProjectHub> self(this);
    // A server may already be running in the new folder. This scan looks for it shortly after the
    // project is added instead of leaving it to the periodic scan.
    QTimer::singleShot(300, this, [self] {
        if (self) self->m_services.processManager->scanActivePorts();
    });
}

void ProjectHub::chooseAndAddProject() {
    OpenPanelRequest request;
    // Projects live in the home folder, not in whatever folder the program was started from.
    request.directory = QDir::homePath();
    request.buttonText = locDirect("Dodaj projekt", "Add project");
    request.message = locDirect("Wskaż folder aplikacji deweloperskiej", "Select development application folder");
    // An unset runOpenPanel counts as a cancelled panel, and nothing is added.
    if (const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt) addProject(*chosen);
}

void ProjectHub::addDiscoveredProcessAsProject(const ActivePortProcess& listener) {
    // A listener without a known folder has no path to register, so the request is ignored.
    if (listener.cwd && !listener.cwd->isEmpty()) addProject(*listener.cwd);
}

void ProjectActions::reloadShellEnvironment() { ShellEnvironment::user().forget(); }

void ProjectHub::reauthorizeProjectFolder(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project || m_services.processManager->busyProjects().contains(id)) return;
    // Copied before the panel opens, because the project list can change while the user is
    // choosing and the pointer may then lead nowhere.
    const QString name = project->name;
    const QString path = project->path;
    OpenPanelRequest request;
    // Opens the panel one level up, so that the project's folder can itself be picked: "/srv/api/"
    // starts in "/srv".
    request.directory = QFileInfo(QDir::cleanPath(path)).absolutePath();
    request.buttonText = locDirect("Wybierz folder", "Select folder");
    request.message =
        locDirect(QString::fromUtf8("Wskaż folder „") + name +
                      QString::fromUtf8("”, aby zezwolić aplikacji na odczyt plików i uruchamianie polecenia projektu."),
                  "Select folder \"" + name + "\" to allow the app to read files and run project commands.");
    const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt;
    if (!chosen) return;
    // Cleaned paths are compared, so a trailing slash does not make the same folder look like
    // another one.
    if (QDir::cleanPath(*chosen) == QDir::cleanPath(path)) {
        // The stored path stays exactly as it was registered.
        addProject(path);
        return;
    }
    // The project may have been removed while the panel was open. The error is set before the
    // message, since a message without an error would count as settled and could be cleared by a
    // sync.
    if (!findProject(id)) return;
    m_services.processManager->setProjectError(id, true);
    m_services.processManager->setProjectMessage(
        id, locDirect("Wybrano inny folder. Wskaż %1 lub dodaj nową lokalizację jako osobny projekt.",
                      "Different folder selected. Select %1 or add new location as a separate project.")
                .arg(path));
}

// Refuses while a task, a restart or a manager operation is under way for the project. An active
// project is stopped first and leaves the list only from the stop's callback, so a server that
// could not be stopped keeps its project.
void ProjectHub::removeProject(const QUuid& id) {
    if (m_services.taskRunner->isBusy(id) || m_restartingProjects.contains(id)) return;
    const Project* project = findProject(id);
    if (!project || m_services.processManager->busyProjects().contains(id)) return;
    QPointer<ProjectHub> self(this);
    // Removes by id rather than by position or pointer, because the list may have changed by the
    // time a stop has finished.
    auto remove = [self, id] {
        if (!self) return;
        self->m_projects.removeIf([&](const Project& p) { return p.id == id; });
        emit self->changed();
        self->saveProjects();
    };
    if (isProjectActive(*project)) {
        m_services.processManager->stopProject(*project, [self, id, remove] {
            if (!self || self->m_services.processManager->projectErrors().contains(id)) return;  // kept: the stop failed
            remove();
        });
        return;
    }
    remove();
}

void ProjectHub::toggleFavorite(const QUuid& id) {
    Project* project = findProject(id);
    if (!project) return;
    project->isFavorite = !project->isFavorite;
    emit changed();
    saveProjects();
}

void ProjectHub::saveProjectCommands(const QUuid& id, const QString& serverCommand, const ProjectTaskCommands& tasks) {
    Project* project = findProject(id);
    if (!project) return;
    // Blank text clears the custom command instead of storing an empty one; any other text is kept
    // as typed, outer spaces included.
    project->customCommand =
        serverCommand.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(serverCommand);
    project->taskCommands = tasks.normalized();
    emit changed();
    saveProjects();
}

// ---- projects: status --------------------------------------------------------------------------

bool ProjectHub::waitsForScan() const {
    // The run state is out of date when no sync has happened or the list has changed since.
    // Otherwise only a settled message, neither an error nor part of a running operation, still
    // needs a scan to clear it.
    if (!m_lastSync || m_lastSync->projects != m_projects) return true;
    const ProcessManager& manager = *m_services.processManager;
    const auto& messages = manager.projectMessages();
    return std::any_of(messages.keyBegin(), messages.keyEnd(), [&](const QUuid& id) {
        return !manager.projectErrors().contains(id) && !manager.busyProjects().contains(id);
    });
}

void ProjectHub::followScanWaiters() {
    m_services.processManager->scan().setReportEveryScan(waitsForScan());
}

// Works out which projects are running from the listeners of the last scan. A listener in a
// project's folder decides first; a listener with no known folder counts only by port and pid
// together. The result is stored in the projects themselves and remembered in m_lastSync for the
// shortcut below.
void ProjectHub::syncProjectStatus() {
    const QList<ActivePortProcess>& listeners = m_services.processManager->devProcesses();
    // Errors stay until something else clears them, and the text of a running start or stop stays
    // while the project is busy.
    auto clearSettledMessage = [this](const QUuid& id) {
        ProcessManager& manager = *m_services.processManager;
        if (manager.projectMessages().contains(id) && !manager.projectErrors().contains(id) &&
            !manager.busyProjects().contains(id))
            manager.setProjectMessage(id, std::nullopt);
    };
    // The scan repeats every 2 s. The same listeners and projects give the same answer, and
    // resolving the folders below looks at the disk for every part of every path.
    if (m_lastSync && m_lastSync->listeners == listeners && m_lastSync->projects == m_projects) {
        // A message can arrive after the last full sync although the listeners are the same, for
        // example once a start has finished. It still has to be cleared here.
        for (const QUuid& id : m_lastSync->runningByFolder) clearSettledMessage(id);
        followScanWaiters();
        return;
    }
    QList<QUuid> runningByFolder;
    // Every path is resolved once per sync: the pairs below would otherwise touch the disk
    // projects × listeners × projects times on every scan.
    QHash<QString, QString> resolved;
    auto resolve = [&resolved](const QString& path) -> const QString& {
        auto it = resolved.find(path);
        if (it == resolved.end()) it = resolved.insert(path, ServerControl::resolvedPath(path));
        return *it;
    };
    auto belongs = [&](const QString& directory, const QString& projectPath) {
        return ServerControl::belongsResolved(resolve(directory), resolve(projectPath));
    };
    // The project whose folder holds the directory most closely: longest stored path, first wins.
    auto closestProject = [&](const QString& directory) -> qsizetype {
        // With projects at "/srv/app" and "/srv/app/web", a listener in "/srv/app/web/src" belongs
        // to both, and the longer path wins. The strict comparison keeps the earlier project when
        // the lengths are equal.
        qsizetype pick = -1;
        for (qsizetype i = 0; i < m_projects.size(); ++i) {
            if (!belongs(directory, m_projects[i].path)) continue;
            if (pick < 0 || m_projects[i].path.size() > m_projects[pick].path.size()) pick = i;
        }
        return pick;
    };
    for (qsizetype index = 0; index < m_projects.size(); ++index) {
        Project& project = m_projects[index];
        const ActivePortProcess* server = nullptr;
        for (const ActivePortProcess& listener : listeners) {
            if (!listener.cwd || !belongs(*listener.cwd, project.path)) continue;
            // Lying inside the folder is not enough: without this test a server of a nested
            // project would also mark the outer project as running. The first listener that
            // passes, in scan order, gives the port and pid.
            if (closestProject(*listener.cwd) == index) {
                server = &listener;
                break;
            }
        }
        if (server) {
            project.isRunning = true;
            project.activePort = server->port;
            project.activePid = server->pid;
            runningByFolder << project.id;
            clearSettledMessage(project.id);
            continue;
        }
        // A listener's folder can be unknown in one scan after it was known in an earlier one. The
        // project then stays running if its set port, say 5173, is still held by the pid recorded
        // before. A different pid on that port is not taken for this project.
        if (project.port && project.activePid) {
            const auto byPort = std::find_if(listeners.begin(), listeners.end(), [&](const ActivePortProcess& l) {
                return l.port == *project.port && !l.cwd && l.pid == *project.activePid;
            });
            if (byPort != listeners.end()) {
                project.isRunning = true;
                project.activePort = byPort->port;
                continue;
            }
        }
        // Clearing the pid also switches off the port match above, so the project next comes back
        // through a listener in its folder.
        project.isRunning = false;
        project.activePort.reset();
        project.activePid.reset();
    }
    // Stored after the loop, so that it holds the projects with their new run state and the next
    // comparison can succeed. It must also come before followScanWaiters() and changed(), which
    // compare m_projects with it; otherwise they would keep asking for scans.
    m_lastSync = Sync{listeners, m_projects, runningByFolder};
    followScanWaiters();
    emit changed();
}

QList<ActivePortProcess> ProjectHub::unassignedDevProcesses() const {
    QList<ActivePortProcess> result;
    for (const ActivePortProcess& listener : m_services.processManager->devProcesses()) {
        bool claimed = false;
        for (const Project& project : m_projects) {
            // The port seen in use takes precedence over the configured one, since a server may
            // have started on another port. A port claims a listener only while its project is
            // running; a folder claims it either way.
            const std::optional<qint64> port = project.activePort ? project.activePort : project.port;
            if (project.isRunning && port && *port == listener.port) claimed = true;
            // Paths are compared here as plain text, without the resolving done in
            // syncProjectStatus(). The slash keeps "/srv/api2" from being claimed by "/srv/api".
            if (listener.cwd && (*listener.cwd == project.path ||
                                 listener.cwd->startsWith(project.path + "/")))
                claimed = true;
            if (claimed) break;
        }
        if (!claimed) result << listener;
    }
    return result;
}

int ProjectHub::activeDevServersCount() const {
    int running = 0;
    for (const Project& project : m_projects)
        if (project.isRunning) ++running;
    // A running project counts once however many listeners it has, as those in its folder or on
    // its port are left out of the second number. Two running projects and one unclaimed listener
    // give 3.
    return running + int(unassignedDevProcesses().size());
}

QString ProjectHub::menuBarTitle() const {
    switch (m_settings.menuBarDisplayMode) {
    case MenuBarDisplayMode::iconOnly:
        return {};
    case MenuBarDisplayMode::smartPort: {
        // Running projects come before unclaimed listeners. With three running and the first on
        // port 3000 the title is ":3000 +2". If the first one has no port, the title falls through
        // to the listeners.
        QList<const Project*> running;
        for (const Project& project : m_projects)
            if (project.isRunning) running << &project;
        if (!running.isEmpty()) {
            if (const auto port = running.first()->effectivePort()) {
                QString title = ":" + QString::number(*port);
                if (running.size() > 1) title += " +" + QString::number(running.size() - 1);
                return title;
            }
        }
        const QList<ActivePortProcess> unassigned = unassignedDevProcesses();
        if (unassigned.isEmpty()) return {};
        QString title = ":" + QString::number(unassigned.first().port);
        if (unassigned.size() > 1) title += " +" + QString::number(unassigned.size() - 1);
        return title;
    }
    case MenuBarDisplayMode::portCount: {
        const int count = activeDevServersCount();
        // Nothing is shown for zero; otherwise the number has a space in front, such as " 3".
        return count < 1 ? QString() : " " + QString::number(count);
    }
    }
    return {};
}

// ---- projects: actions -------------------------------------------------------------------------

bool ProjectHub::isProjectActive(const Project& project) const {
    // isRunning comes from the last sync, while the manager knows what it has launched. A server
    // that was started but is not listening yet is therefore active too, and a toggle stops it
    // instead of starting a second one.
    return project.isRunning || m_services.processManager->hasLaunchedProject(project.id);
}

void ProjectHub::toggleProject(const QUuid& id) {
    if (m_restartingProjects.contains(id)) return;
    const Project* project = findProject(id);
    if (!project || m_services.processManager->busyProjects().contains(id)) return;
    const Project copy = *project;
    if (isProjectActive(copy)) m_services.processManager->stopProject(copy);
    else m_services.processManager->startProject(copy);
}

void ProjectHub::finishRestart(const QUuid& id) {
    m_restartingProjects.remove(id);
    emit changed();
}

// Stops an active project and starts it again from the stop's callback; an inactive one is started
// at once. Each way out has to reach finishRestart(), or the project would stay busy and refuse
// toggles, restarts and removal.
void ProjectHub::restartProject(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project || m_services.processManager->busyProjects().contains(id) || m_restartingProjects.contains(id)) return;
    // Marked before the stop begins, so a second restart or a toggle arriving in the meantime is
    // turned away.
    m_restartingProjects.insert(id);
    emit changed();
    const Project copy = *project;
    QPointer<ProjectHub> self(this);
    auto startAgain = [self, id] {
        if (!self) return;
        // A project with an error is not started: after a failed stop the old server may still be
        // running and holding the port.
        if (self->m_services.processManager->projectErrors().contains(id)) return self->finishRestart(id);
        const Project* current = self->findProject(id);
        // The record as it is now: changes made during the stop apply to the start.
        if (!current || !self->m_services.processManager->startProject(*current, [self, id] {
                if (self) self->finishRestart(id);
            }))
            self->finishRestart(id);
    };
    if (isProjectActive(copy)) {
        // A false answer is taken to mean that no stop began and no callback will come, so the
        // restart is ended here.
        if (!m_services.processManager->stopProject(copy, startAgain)) finishRestart(id);
        return;
    }
    startAgain();
}

// The state of one killAll() run, shared by the callbacks of its stops. It holds copies of the
// projects, so edits to the list during the run cannot shift nextProject.
struct ProjectHub::KillAllRun {
    QList<Project> projects;
    qsizetype nextProject = 0;
    std::function<void()> done;
};

void ProjectHub::killAll(std::function<void()> done) {
    auto run = std::make_shared<KillAllRun>();
    // Only opted-in registered projects: a listener the user never registered (a notebook, a
    // database) may hold unsaved work and is left alone.
    for (const Project& project : m_projects)
        if (project.autoKillOnSleep) run->projects.append(project);
    run->done = std::move(done);
    continueKillAll(run);
}

// Handles projects until a stop begins, then returns; that stop's callback calls in again for the
// rest. If the hub is gone by then, the run ends there and done is not called.
void ProjectHub::continueKillAll(const std::shared_ptr<KillAllRun>& run) {
    QPointer<ProjectHub> self(this);
    auto next = [self, run] {
        if (self) self->continueKillAll(run);
    };
    // One stop at a time: each continues the run when it has settled.
    while (run->nextProject < run->projects.size()) {
        // The index moves on before the stop, so the callback continues with the next project and
        // not with the same one.
        const Project& project = run->projects[run->nextProject++];
        if (!isProjectActive(project)) continue;
        // When no stop begins, the loop simply goes on. A stop that ends with an error does not
        // hold up the rest either, as the callback does not look at errors.
        if (m_services.processManager->stopProject(project, next)) return;
    }
    m_services.processManager->scanActivePorts();
    if (run->done) run->done();
}


void ProjectHub::openInBrowser(const QUrl& url) {
    if (!m_services.opener) return;
    // An installed browser picked by its entry; one no longer there leaves it to the default.
    if (!m_settings.browserApplication.isEmpty()) {
        // launchEntry() returns a value when it fails, so openUrl() is the fallback here and not a
        // second opening. The address is passed fully encoded, a space as %20, since it becomes a
        // program argument.
        if (m_services.opener->launchEntry(m_settings.browserApplication, {url.toString(QUrl::FullyEncoded)})) m_services.opener->openUrl(url);
        return;
    }
    // The list stays empty for the choices that mean the desktop's default. Where it has two
    // names, they are entries the same browser may be installed under.
    QStringList browsers;
    switch (m_settings.defaultBrowser) {
    case DefaultBrowserChoice::system: break;
    case DefaultBrowserChoice::chrome:
        browsers = {"google-chrome.desktop", "com.google.Chrome.desktop"};
        break;
    case DefaultBrowserChoice::arc: browsers = {"company.thebrowser.Browser.desktop"}; break;
    case DefaultBrowserChoice::safari: break;  // an older settings' choice that cannot run here
    }
    // A browser that is not installed falls back to the user's default.
    if (browsers.isEmpty() || !m_services.opener->openUrlWithApplication(browsers, url)) m_services.opener->openUrl(url);
}

void ProjectHub::chooseProjectEditor(const QUuid& id) {
    if (!findProject(id)) return;
    OpenPanelRequest request;
    request.chooseFiles = true;
    // Desktop entries are files, so the panel picks files here and starts in the system folder
    // that holds them.
    request.directory = QStringLiteral("/usr/share/applications");
    request.buttonText = locDirect("Wybierz edytor", "Select editor");
    request.message = locDirect("Wybierz aplikację, w której chcesz otwierać ten projekt.",
                                "Select application to open this project with.");
    const auto chosen = runOpenPanel ? runOpenPanel(request) : std::nullopt;
    if (chosen) setProjectEditor(id, *chosen);
}

void ProjectHub::setProjectEditor(const QUuid& id, const QString& application) {
    Project* project = findProject(id);
    if (!project || application.isEmpty()) return;
    // The application is stored without checking that it exists; a wrong choice shows up when
    // openProjectEditor() tries to use it.
    project->editorApplicationPath = application;
    emit changed();
    saveProjects();
}

void ProjectHub::openProjectEditor(const QUuid& id) {
    const Project* project = findProject(id);
    if (!project) return;
    if (!project->editorApplicationPath) {
        chooseProjectEditor(id);
        // Looked up again after the panel, because the list may have changed and the old pointer
        // with it. Without an editor now, the user cancelled; with one, the same request goes on
        // to open the folder.
        project = findProject(id);
        if (!project || !project->editorApplicationPath) return;
    }
    if (!m_services.opener) return;
    const auto error = m_services.opener->openFolderWithApplication(*project->editorApplicationPath, project->path);
    if (!error) return;
    // An editor no longer installed: the folder opens with the desktop's own choice meanwhile.
    if (error->reason == LaunchFailure::Reason::noSuchApplication)
        m_services.opener->openUrl(QUrl::fromLocalFile(project->path));
    // Also reached after the fallback above, so the user learns that the chosen editor is missing
    // even though the folder did open. A failure found only after this call has returned comes in
    // through launchFailed instead.
    reportEditorFailure(id, *error);
}

void ProjectHub::reportEditorFailure(const QUuid& id, const LaunchFailure& failure) {
    // The failure is a whole sentence; without gio no other editor would open either.
    const QString hint = failure.reason == LaunchFailure::Reason::toolMissing
                             ? locDirect("Zainstaluj gio (pakiet libglib2.0-bin) i spróbuj ponownie.",
                                         "Install gio (the libglib2.0-bin package) and try again.")
                             : locDirect("Wybierz aplikację ponownie w sesji projektu.",
                                         "Select application again in project session.");
    const QString message =
        locDirect("Nie udało się otworzyć edytora: %1 %2", "Failed to open editor: %1 %2").arg(launchFailureText(failure), hint);
    QPointer<ProjectHub> self(this);
    // Deferred to the event loop, so the manager's change reaches the views only after the caller
    // has returned. The launchFailed handler is still walking through m_projects when it calls
    // this.
    QTimer::singleShot(0, this, [self, id, message] {
        if (!self) return;
        self->m_services.processManager->setProjectError(id, true);
        self->m_services.processManager->setProjectMessage(id, message);
    });
}

void ProjectHub::openInTerminal(const QString& path) {
    // A picked terminal starts working in the folder; one no longer there leaves it to the system's.
    if (!m_settings.terminalApplication.isEmpty() && m_services.opener &&
        !m_services.opener->launchEntry(m_settings.terminalApplication, {}, path))
        return;
    // Reached when no terminal is picked, when there is no opener, or when the picked one failed
    // to launch.
    if (m_services.terminal) m_services.terminal->openFolder(path);  // a terminal that cannot start is ignored
}
