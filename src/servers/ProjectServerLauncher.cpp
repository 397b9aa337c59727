/*
 * Runs the start and stop of a project's server as background work, each followed by a main-thread
 * step that records the result and emits changed(). startProject marks the project busy, runStart
 * looks for a listener of the project before it launches, applyStart stores the outcome, and
 * settleStart judges the launch after a short wait. stopProject hands copies of the stored server,
 * scan match and start tick to runStop, which collects processes and lets ServerControl end them.
 * An exit can reach didExit twice, from the lifecycle receiver and from settleStart; the entry in
 * m_runningProcesses decides which call counts.
 */
#include "servers/ProjectServerLauncher.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "platform/LogCategories.h"
#include "servers/PortScan.h"
#include "servers/ProjectFolderAccess.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString nothingToStopText() {
    return locDirect("Nie znaleziono procesu należącego do tego projektu. Obcy proces na tym samym porcie nie "
                     "został zatrzymany.",
                     "No process belonging to this project was found. Foreign process on the same port was not "
                     "stopped.");
}

// Without a port, a start skips the search for a running listener, and a stop skips both the
// search by port and the wait for the port to come free.
std::optional<int> projectPort(const Project& project) {
    const auto port = project.effectivePort();
    if (!port) return std::nullopt;
    return int(*port);
}

// The line that says why a command ended: its output's last line with a word in it, colour
// codes dropped. Tracebacks and npm's logs put the cause last and the lines under it
// (Python's ^^^^ marks, closing braces) say nothing.
QString lastMeaningfulLine(const QString& output) {
    // Turns "\x1b[31mError\x1b[0m" into "Error". The codes must go before the letter test below,
    // or a line holding nothing but "\x1b[0m" would pass it by its final m.
    static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    QStringList lines = QString(output).remove(colour).split('\n');
    // Walks backwards: for "ValueError: bad", "^^^^", "}" the last two lines hold no letter, so
    // the first is returned. Output without a single letter gives an empty string, which didExit
    // takes as "no cause".
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines[i].trimmed();
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); })) return line;
    }
    return {};
}

constexpr int kStartCheckMs = 250;
constexpr int kCauseCharacters = 300;
constexpr int kTailWaitMs = 300;
constexpr int kExitTailCharacters = 1200;

}  // namespace

ProjectServerLauncher::ProjectServerLauncher(PortScan& scan, QObject* parent) : QObject(parent), m_scan(scan) {}

ProjectServerLauncher::~ProjectServerLauncher() = default;

// An entry can outlast its process until didExit or a finished stop removes it, so the server
// itself is asked too. An unknown id yields a null pointer and false.
bool ProjectServerLauncher::hasLaunchedProject(const QUuid& id) const {
    const auto server = m_runningProcesses.value(id);
    return server && server->isRunning();
}

// No message means remove the present one, and changed() is then emitted only if there was one to
// remove.
void ProjectServerLauncher::setProjectMessage(const QUuid& id, const std::optional<QString>& message) {
    if (message) m_projectMessages.insert(id, *message);
    else if (!m_projectMessages.remove(id)) return;
    emit changed();
}

void ProjectServerLauncher::setProjectError(const QUuid& id, bool failed) {
    // The wanted state is compared with the present one, so a repeated call emits no signal.
    if (failed ? m_projectErrors.contains(id) : !m_projectErrors.contains(id)) return;
    if (failed) m_projectErrors.insert(id);
    else m_projectErrors.remove(id);
    emit changed();
}

void ProjectServerLauncher::setFolderAccessIssue(const QUuid& id, bool denied) {
    if (denied ? m_folderAccessIssues.contains(id) : !m_folderAccessIssues.contains(id)) return;
    if (denied) m_folderAccessIssues.insert(id);
    else m_folderAccessIssues.remove(id);
    emit changed();
}

// Emits nothing itself: applyStart and didExit send changed() once their other state is settled.
// For an access failure the advice comes first and the specific reason goes on the line below it.
void ProjectServerLauncher::failProject(const QUuid& id, const QString& text, bool accessFailure) {
    m_projectErrors.insert(id);
    if (accessFailure) {
        m_folderAccessIssues.insert(id);
        m_projectMessages.insert(id, ProjectFolderAccess::failureText() + '\n' + text);
    } else {
        m_projectMessages.insert(id, text);
    }
}

// Runs on a background thread and works on its arguments alone. A listener that works in the
// project's folder ends the start as AlreadyRunning; a foreign listener on the port does not hold
// the launch back.
ProjectServerLauncher::StartOutcome ProjectServerLauncher::runStart(const ServerControl& control, const Launcher& launcher,
                                                      const Project& project) {
    const QString prefix = locDirect("Nie można uruchomić polecenia: ", "Could not launch command: ");
    if (const auto port = projectPort(project)) {
        const auto listening = control.listeners(*port);
        // A failed look is not the same as a free port: launching on it could put a second server
        // beside one that already runs.
        if (listening.error) return {StartOutcome::Kind::Failed, prefix + *listening.error, nullptr};
        for (qint32 pid : listening.pids) {
            const auto folder = control.cwd(pid);
            // An unreadable folder counts as foreign here and the launch goes ahead. The closing
            // port check in runStop reads the same case the other way and takes the port as still
            // held.
            if (folder && ServerControl::belongs(*folder, project.path))
                return {StartOutcome::Kind::AlreadyRunning, {}, nullptr};
        }
    }
    // An empty std::function tests false, so the real launcher is used unless setLauncher supplied
    // another.
    const auto launched = launcher ? launcher(control, project, project.effectiveCommand())
                                   : ProjectCommandLauncher::launch(control, project, project.effectiveCommand());
    if (!launched.server) return {StartOutcome::Kind::Failed, prefix + launched.error, nullptr, {}, launched.failure};
    return {StartOutcome::Kind::Launched, {}, launched.server, launched.note};
}

bool ProjectServerLauncher::startProject(const Project& project, std::function<void()> done) {
    const QUuid id = project.id;
    // The check and the insert below run on the main thread with nothing between them, so two
    // quick requests cannot both get through.
    if (m_busyProjects.contains(id) || hasLaunchedProject(id)) return false;
    m_busyProjects.insert(id);
    m_projectErrors.remove(id);
    m_folderAccessIssues.remove(id);
    m_launchNotes.remove(id);
    m_projectMessages.insert(id, locDirect("Uruchamianie polecenia…", "Running the command…"));
    emit changed();
    // The task holds its own shared pointer, which keeps the ServerControl alive until the
    // background work is over.
    const std::shared_ptr<ServerControl> control = m_scan.control();
    // Copied on the main thread, so a later setLauncher cannot change the function while the task
    // is calling it.
    const Launcher launcher = m_launcher;
    inBackground(
        this, [control, launcher, project] { return runStart(*control, launcher, project); },
        [this, project, done](const StartOutcome& outcome) { applyStart(project, outcome, done); });
    return true;
}

// AlreadyRunning and Failed end the start here and release the busy mark after the switch.
// Launched returns early and stays busy until settleStart has judged the process.
void ProjectServerLauncher::applyStart(const Project& project, const StartOutcome& outcome, std::function<void()> done) {
    const QUuid id = project.id;
    switch (outcome.kind) {
    case StartOutcome::Kind::AlreadyRunning:
        m_projectMessages.insert(id, locDirect("Serwer tego projektu już działa.",
                                               "Server for this project is already running."));
        break;
    case StartOutcome::Kind::Failed:
        qCWarning(lcServers).noquote() << "Project" << project.path << "did not start:" << outcome.text;
        if (outcome.failure == ProjectCommandLauncher::Failure::folderMissing) {
            // Said whole, with nothing after it to push it out of the row.
            m_projectErrors.insert(id);
            m_folderAccessIssues.insert(id);
            m_projectMessages.insert(id, ProjectFolderAccess::missingText());
        } else {
            failProject(id, outcome.text, outcome.failure == ProjectCommandLauncher::Failure::folderUnreadable);
        }
        break;
    case StartOutcome::Kind::Launched: {
        const std::shared_ptr<OwnedServer> server = outcome.server;
        // didExit acts on an exit only while this entry still holds the very same server.
        m_runningProcesses.insert(id, server);
        // runStop uses the tick to recognise a server that left the launched tree. When the new
        // identity is unknown the old tick must go, or listeners dating from before this launch
        // could pass as started by it.
        if (server->identity()) m_launchTicks.insert(id, server->identity()->started);
        else m_launchTicks.remove(id);
        if (!outcome.note.isEmpty()) m_launchNotes.insert(id, outcome.note);
        // The receiver runs on the thread that reaped the process; it holds the server and the
        // manager weakly and hands the exit to the main thread.
        QPointer<ProjectServerLauncher> guard(this);
        std::weak_ptr<OwnedServer> weakServer = server;
        server->lifecycle()->attach([guard, weakServer, id](const ProjectCommandExit&) {
            const auto held = weakServer.lock();
            if (!held) return;
            // Output printed just before the end may still be in the pipe.
            held->tail()->waitForEnd(std::chrono::milliseconds(kTailWaitMs));
            // The call is addressed to the application object because the launcher may already be
            // gone, and this thread must not touch it. The guard is tested inside the queued call,
            // on the main thread where the launcher lives.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, weakServer, id] {
                    // Both are checked again, since either can disappear between queueing the call
                    // and running it.
                    const auto server = weakServer.lock();
                    if (guard && server) guard->didExit(id, server);
                },
                Qt::QueuedConnection);
        });
        emit changed();
        settleStart(project, server, done);
        return;
    }
    }
    // The busy mark is dropped before `done` runs, so the callback may start or stop the same
    // project at once.
    m_busyProjects.remove(id);
    emit changed();
    m_scan.scanActivePorts();
    if (done) done();
}

// Gives a command that fails at once time to end, so that it is reported as a failure and not as
// running. The wait is spent on a background thread to keep the main thread free.
void ProjectServerLauncher::settleStart(const Project& project, const std::shared_ptr<OwnedServer>& server,
                                 std::function<void()> done) {
    const std::shared_ptr<ServerControl> control = m_scan.control();
    inBackground(
        this,
        [control, server] {
            control->runner().sleepMs(kStartCheckMs);
            return true;
        },
        [this, project, server, done](bool) {
            const QUuid id = project.id;
            if (server->isRunning()) {
                // This reads the listeners the scan holds at this moment; the new scan is
                // requested further down. A server not listed yet therefore gets the waiting
                // message even though its command runs.
                const bool seen = std::any_of(m_scan.devProcesses().begin(), m_scan.devProcesses().end(),
                                              [&](const ActivePortProcess& l) {
                                                  return l.cwd && ServerControl::belongs(*l.cwd, project.path);
                                              });
                if (seen) m_projectMessages.remove(id);
                else
                    m_projectMessages.insert(id, locDirect("Polecenie działa; oczekiwanie na serwer…",
                                                           "Command running; waiting for server…"));
            } else {
                // Does nothing if the receiver's queued call has already dealt with this server,
                // so the exit is not reported twice.
                didExit(id, server);
            }
            m_busyProjects.remove(id);
            emit changed();
            m_scan.scanActivePorts();
            if (done) done();
        });
}

void ProjectServerLauncher::didExit(const QUuid& id, const std::shared_ptr<OwnedServer>& server) {
    const auto held = m_runningProcesses.constFind(id);
    // No entry means the exit was already handled or a stop has finished. A different pointer
    // means the project was launched again, and the old server's exit must not remove the new one.
    if (held == m_runningProcesses.constEnd() || *held != server) return;
    m_runningProcesses.remove(id);
    // During a stop the exit is expected, so the entry is dropped but no failure is recorded.
    if (!m_stoppingProjects.contains(id)) {
        const auto exit = server->lifecycle()->completed();
        // An exit without a record or without a status becomes -1, which takes the failure branch
        // and is shown as the code.
        const qint32 status = exit ? exit->status().value_or(-1) : -1;
        if (status == 0) {
            m_projectMessages.insert(id, locDirect("Polecenie zakończyło się; sprawdzanie serwera…",
                                                   "Command finished; checking server…"));
        } else {
            // The cause is searched in the whole tail, so it is found even when it lies further
            // back than the 1200 characters shown.
            const QString tail = server->tail()->text();
            // The cause first, where the row shows it; the output's end after it.
            const QString cause = lastMeaningfulLine(tail);
            const QString shownTail = tail.right(kExitTailCharacters);
            const QString head = locDirect("Polecenie zakończyło się kodem ", "Command exited with code ") +
                                 QString::number(status) + ". ";
            // With a single line of output the cause would be that same line again. "Error: port
            // in use" after status 1 is thus shown once, as "Command exited with code 1. Error:
            // port in use".
            const bool oneLine = !shownTail.trimmed().contains('\n');
            const QString text = cause.isEmpty() || oneLine
                                     ? head + shownTail
                                     : head + cause.right(kCauseCharacters) + '\n' + shownTail;
            const bool refused = exit && exit->folderRefused;
            qCWarning(lcServers).noquote() << "Project server" << server->pid() << "ended with status" << status
                                           << (refused ? "(its folder could not be entered)" : "");
            failProject(id, text, refused);
        }
    }
    emit changed();
    m_scan.scanActivePorts();
}

// Gathers targets from three sources: the launched process, the listener the scan matched, and the
// present listeners on the port. An absent result means success and a text says why not. The
// sources may name the same process twice, as ServerControl::stop keeps the first identity given
// for a pid.
std::optional<QString> ProjectServerLauncher::runStop(const ServerControl& control,
                                               const std::shared_ptr<OwnedServer>& server, const Project& project,
                                               const std::optional<ServerControl::Identity>& matched,
                                               std::optional<quint64> launchedSince) {
    QList<ServerControl::Identity> targets;
    QString failure;
    const auto failed = [&] { return std::optional<QString>(ServerControl::lookupFailedText(failure)); };
    std::optional<ServerControl::Identity> launched = server ? server->identity() : std::nullopt;
    if (server && !launched && server->isRunning()) {
        // The look right after the launch failed. Until the process is reaped its pid cannot
        // pass to another one, so a look made while it still runs is its own.
        const auto now = control.identity(server->pid(), &failure);
        if (!failure.isEmpty()) return failed();
        // Asked again after the look: had the process ended in between, the pid could already
        // belong to another process.
        if (server->isRunning()) launched = now;
    }
    if (launched) {
        const auto now = control.identity(server->pid(), &failure);
        if (!failure.isEmpty()) return failed();
        // A pid can be reused. If pid 500 was launched at tick 1000 and pid 500 now shows tick
        // 9000, the identities differ and the process is left alone.
        if (now && *now == *launched) {
            targets.append(control.descendants(server->pid(), failure));
            if (!failure.isEmpty()) return failed();
            targets.append(*launched);
        }
    }
    if (project.activePid) {
        // The listener the last scan matched, only while it is still that very process.
        const auto now = control.identity(*project.activePid, &failure);
        if (!failure.isEmpty()) return failed();
        if (now && matched && *now == *matched) {
            targets.append(control.projectTargets(*project.activePid, project.path, failure));
            if (!failure.isEmpty()) return failed();
        }
    }

    const auto port = projectPort(project);
    const quint32 uid = control.runner().userId();
    if (!port) {
        if (targets.isEmpty()) return nothingToStopText();
    } else {
        const auto listening = control.listeners(*port);
        if (listening.error) return listening.error;
        for (qint32 pid : listening.pids) {
            const auto identity = control.identity(pid, &failure);
            if (!failure.isEmpty()) return failed();
            // A listener that has just ended or belongs to another user is passed over and does
            // not fail the stop.
            if (!identity || identity->owner != uid) continue;
            const auto folder = control.cwd(pid);
            // A server that daemonised (left the launched tree, changed to /) is still the
            // project's when it started on the project's port after the launch.
            const bool started = launchedSince && identity->started >= *launchedSince;
            if (!started && (!folder || !ServerControl::belongs(*folder, project.path))) continue;
            // The tree is taken from the topmost launcher, since a watcher left running could
            // start the listener again. Without one, the listener itself is the root.
            const auto launcher = control.projectLauncher(pid, project.path, failure);
            if (!failure.isEmpty()) return failed();
            const ServerControl::Identity root = launcher.value_or(*identity);
            targets.append(root);
            targets.append(control.descendants(root.pid, failure));
            if (!failure.isEmpty()) return failed();
        }
        // Nothing to signal has three meanings: the port is held by something foreign, the
        // launched command still runs without being confirmed, or there is nothing left to stop,
        // which counts as success.
        if (targets.isEmpty()) {
            const auto again = control.listeners(*port);
            if (again.error) return again.error;
            if (again.taken()) return nothingToStopText();
            // Nothing was signalled: the command launched here must not be reported stopped.
            if (server && server->isRunning()) return ServerControl::unconfirmedStopText();
            return std::nullopt;
        }
    }

    if (const auto failure = control.stop(targets)) return failure;
    if (!port) return std::nullopt;

    // Ended processes do not prove a free port, so it is looked at up to eight times with 100 ms
    // after each look, about 0.8 s in all. Listeners known to work elsewhere do not count as
    // holding it.
    for (int check = 1;; ++check) {
        const auto listening = control.listeners(*port);
        if (listening.error) return listening.error;
        bool taken = listening.unseenListener;
        for (qint32 pid : listening.pids) {
            const auto folder = control.cwd(pid);
            if (!folder || ServerControl::belongs(*folder, project.path)) taken = true;
        }
        if (!taken) return std::nullopt;
        control.runner().sleepMs(100);
        if (check == 8)
            return locDirect("Port %1 nadal jest zajęty. Serwer mógł zostać ponownie uruchomiony przez watcher lub "
                             "inny proces.",
                             "Port %1 is still in use. Server may have been restarted by a watcher or another "
                             "process.")
                .arg(*port);
    }
}

bool ProjectServerLauncher::stopProject(const Project& project, std::function<void()> done) {
    const QUuid id = project.id;
    if (m_busyProjects.contains(id)) return false;
    // Set before the background work begins, because the signals can end the server, and didExit
    // can run, while runStop is still waiting.
    m_stoppingProjects.insert(id);
    m_busyProjects.insert(id);
    m_projectErrors.remove(id);
    m_projectMessages.insert(id, locDirect("Zatrzymywanie serwera…", "Stopping the server…"));
    emit changed();
    const std::shared_ptr<OwnedServer> server = m_runningProcesses.value(id);
    const std::shared_ptr<ServerControl> control = m_scan.control();
    // Without a scanned identity runStop has nothing to compare the pid with and leaves the
    // matched listener out.
    std::optional<ServerControl::Identity> matched;
    if (project.activePid && m_scan.scannedIdentities().contains(*project.activePid))
        matched = m_scan.scannedIdentities().value(*project.activePid);
    std::optional<quint64> launchedSince;
    if (m_launchTicks.contains(id)) launchedSince = m_launchTicks.value(id);
    inBackground(
        this,
        [control, server, project, matched, launchedSince] {
            return runStop(*control, server, project, matched, launchedSince);
        },
        [this, project, done](const std::optional<QString>& failure) {
            const QUuid id = project.id;
            // After a failure the server and its start tick stay stored, so another stop can still
            // find the process.
            if (failure) {
                m_projectErrors.insert(id);
                m_projectMessages.insert(id, *failure);
            } else {
                // A late didExit then finds no entry and leaves the message set below in place.
                m_runningProcesses.remove(id);
                m_launchTicks.remove(id);
                m_projectErrors.remove(id);
                m_projectMessages.insert(
                    id, ServerControl::mayLeaveComposeContainersRunning(project.effectiveCommand())
                            ? locDirect("Zakończono lokalne polecenie Docker Compose. Kontenery mogą nadal działać; "
                                        "zatrzymaj je w Docker lub poleceniem docker compose down w tym projekcie.",
                                        "Local Docker Compose command completed. Containers may still be running; "
                                        "stop them in Docker or run docker compose down.")
                            : locDirect("Zatrzymano serwer.", "Server stopped."));
            }
            m_busyProjects.remove(id);
            emit changed();
            m_scan.scanActivePorts();
            m_stoppingProjects.remove(id);
            if (done) done();
        });
    return true;
}
