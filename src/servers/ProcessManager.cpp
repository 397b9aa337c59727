#include "servers/ProcessManager.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "servers/ProjectFolderAccess.h"
#include "servers/KernelListing.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>

namespace {

// Names lsof prints for processes that are never development servers, with the forms it cuts
// longer names to (nine characters, a space as \x20).
const QStringList& excludedNames() {
    static const QStringList names{
        "rapportd",    "controlce",  "spotify",     "discord",   "kestrun",
        "identityservicesd", "apsd", "sharingd",    "antigravity", "antigravi",
        "redis-server", "redis-ser", "electron",    "code helper", "code\\x20h",
        "agy_acp_s",   "localharn",  "agy",         "language_server", "language_"};
    return names;
}

const QStringList& excludedFragments() {
    static const QStringList fragments{"code", "kestrun", "antigravi", "agy"};
    return fragments;
}

const QStringList& devCommandNames() {
    static const QStringList names{"node",  "bun",  "python", "uvicorn", "gunicorn",
                                   "flask", "vite", "next",   "docker",  "cargo",
                                   "go",    "php",  "ruby",   "rails",   "deno"};
    return names;
}

const QSet<int>& devPorts() {
    static const QSet<int> ports{3000, 3001, 3002, 3003, 3004, 3005, 4000, 4200, 4321, 5000,
                                 5001, 5173, 5174, 5175, 8000, 8080, 8081, 8888, 9000, 9001};
    return ports;
}

QString readingFailed(const QString& reason) {
    return locDirect("Odczyt serwerów nie powiódł się (lsof: %1). Wyświetlany stan może być nieaktualny.",
                     "Reading servers failed (lsof: %1). Displayed state may be outdated.")
        .arg(reason);
}

}  // namespace

ProcessManager::ProcessManager(QObject* parent)
    : ProcessManager(ProcessRunner::system(), Tools::system(), KernelSockets::system(), parent) {}

ProcessManager::ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools, QObject* parent)
    : ProcessManager(std::move(runner), tools, nullptr, parent) {}

ProcessManager::ProcessManager(std::shared_ptr<ProcessRunner> runner, const Tools& tools,
                               std::shared_ptr<KernelSockets> kernel, QObject* parent)
    : QObject(parent),
      m_control(std::make_shared<ServerControl>(std::move(runner), tools)),
      m_identityCache(std::make_shared<ServerControl::IdentityCache>()),
      m_kernel(std::move(kernel)),
      m_socketOwners(std::make_shared<SocketOwnerCache>()) {}

ProcessManager::~ProcessManager() = default;

bool ProcessManager::isTargetDevPortOrCommand(const QString& lowerCommand, int port) {
    const auto& names = devCommandNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return lowerCommand.contains(n); }) ||
           devPorts().contains(port);
}

QList<ActivePortProcess> ProcessManager::parseLsofOutput(const QString& output) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QList<ListeningLine> parsed;
    const QStringList lines = output.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const QStringList columns = line.split(whitespace, Qt::SkipEmptyParts);
        if (columns.size() < 9) continue;
        bool ok = false;
        const qint32 pid = columns[1].toInt(&ok, 10);
        if (!ok) continue;
        const QString& name = columns[8];
        const qsizetype colon = name.lastIndexOf(':');
        if (colon < 0) continue;
        const int port = name.mid(colon + 1).toInt(&ok, 10);
        if (!ok) continue;
        parsed.append({columns[0], pid, columns[2], columns[4], port});
    }
    return devListeners(parsed);
}

QList<ActivePortProcess> ProcessManager::devListeners(const QList<ListeningLine>& lines) {
    QList<ActivePortProcess> rows;
    for (const ListeningLine& line : lines) {
        const QString lower = line.command.toLower();
        if (excludedNames().contains(lower)) continue;
        const auto& fragments = excludedFragments();
        if (std::any_of(fragments.begin(), fragments.end(),
                        [&](const QString& f) { return lower.contains(f); }))
            continue;
        if (line.port <= 80 || line.port >= 65535) continue;
        if (!isTargetDevPortOrCommand(lower, line.port)) continue;
        const bool seen = std::any_of(rows.begin(), rows.end(), [&](const ActivePortProcess& r) {
            return r.pid == line.pid && r.port == line.port;
        });
        if (seen) continue;
        rows.append(ActivePortProcess(line.pid, line.command, line.command, line.port, line.user, line.type));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ActivePortProcess& a, const ActivePortProcess& b) { return a.port < b.port; });
    return rows;
}

ProcessManager::ScanResult ProcessManager::lsofListing(const ServerControl& control) {
    ScanResult result;
    const Tools& tools = control.tools();
    const QString cannotRefresh = locDirect("Nie można odświeżyć serwerów: ", "Could not refresh servers: ");
    if (tools.lsof.isEmpty()) {
        result.error = cannotRefresh + locDirect("nie znaleziono programu lsof.", "lsof was not found.");
        return result;
    }
    const ProcessRun run = control.runner().run(tools.lsof, {"-w", "-iTCP", "-sTCP:LISTEN", "-n", "-P"},
                                                ServerControl::kListingTimeoutMs);
    switch (run.outcome) {
    case ProcessRun::Outcome::FailedToStart:
        result.error = cannotRefresh + run.error;
        return result;
    case ProcessRun::Outcome::TimedOut:
        result.error = readingFailed(locDirect("przekroczono limit czasu", "timed out"));
        return result;
    case ProcessRun::Outcome::Signalled:
        result.error = readingFailed(locDirect("sygnał %1", "signal %1").arg(run.exitStatus));
        return result;
    case ProcessRun::Outcome::Exited:
        break;
    }
    if (run.exitStatus != 0 && !(run.exitStatus == 1 && run.output.trimmed().isEmpty())) {
        result.error = readingFailed(QString::number(run.exitStatus));
        return result;
    }

    result.listeners = parseLsofOutput(run.exitStatus == 0 ? run.output : QString());
    return result;
}

ProcessManager::ScanResult ProcessManager::runScan(const ServerControl& control,
                                                   ServerControl::IdentityCache& identityCache,
                                                   KernelSockets* kernel, SocketOwnerCache& owners) {
    ScanResult result;
    // The kernel's socket list costs the same however many files the desktop holds open; lsof
    // reads every one of them.
    const auto sockets = kernel ? kernel->listeningTcp() : std::nullopt;
    if (sockets) {
        const auto holders = owners.holders(*kernel, *sockets, control.runner().userId());
        result.listeners = devListeners(KernelListing::lines(*kernel, *sockets, holders));
    } else {
        result = lsofListing(control);
        if (!result.listeners) return result;
    }
    QList<ActivePortProcess> rows = *result.listeners;
    // Each distinct pid is looked up once: identities in one ps run for all pids new since the
    // last scan, command lines and folders from the kernel's process files.
    QList<qint32> pids;
    for (const ActivePortProcess& row : rows)
        if (!pids.contains(row.pid)) pids.append(row.pid);
    const auto commands = control.commandLines(pids);
    const auto folders = control.workingDirectories(pids);
    const auto names = control.processNames(pids);
    const auto identities = identityCache.read(control, pids);
    for (ActivePortProcess& row : rows) {
        const QString full = commands.value(row.pid).trimmed();
        const auto name = names.constFind(row.pid);
        const QString label = ServerControl::displayName(
            row.command, name != names.constEnd() ? std::optional<QString>(*name) : std::nullopt, full);
        row = ActivePortProcess(row.pid, label, full.isEmpty() ? label : full, row.port,
                                row.user, row.ipType,
                                folders.contains(row.pid) ? std::optional<QString>(folders.value(row.pid))
                                                          : std::nullopt);
    }
    result.listeners = rows;
    result.identities = identities.values;
    if (identities.timedOut)
        result.error = locDirect("Odczyt szczegółów procesów przekroczył limit czasu. Część informacji "
                                 "może być niepełna.",
                                 "Reading process details timed out. Some details may be incomplete.");
    else if (identities.failed)
        result.error = locDirect("Odczyt szczegółów procesów nie powiódł się (%1). Część informacji może być "
                                 "niepełna.",
                                 "Reading process details failed (%1). Some details may be incomplete.")
                           .arg(identities.failure);
    return result;
}

void ProcessManager::scanActivePorts() {
    if (m_scanning) {
        m_rescanRequested = true;
        return;
    }
    m_scanning = true;
    const quint64 generation = ++m_scanGeneration;
    const std::shared_ptr<ServerControl> control = m_control;
    const auto cache = m_identityCache;
    const auto kernel = m_kernel;
    const auto owners = m_socketOwners;
    inBackground(
        this, [control, cache, kernel, owners] { return runScan(*control, *cache, kernel.get(), *owners); },
        [this, generation](const ScanResult& result) { applyScan(generation, result); });
}

void ProcessManager::applyScan(quint64 generation, ScanResult result) {
    if (generation != m_scanGeneration) return;
    m_scanning = false;
    // The scan repeats every 2 s; views redraw only when what they show changed.
    bool differs = m_scanError != result.error;
    m_scanError = result.error;
    if (result.listeners) {
        differs = differs || m_devProcesses != *result.listeners;
        m_devProcesses = *result.listeners;
        m_scannedIdentities = result.identities;
    }
    if (differs) emit changed();
    if (result.listeners && onScanCompleted) onScanCompleted();
    if (m_rescanRequested) {
        m_rescanRequested = false;
        scanActivePorts();
    }
}

QString ProcessManager::stopOutcome(const ServerControl& control, const ActivePortProcess& listener,
                                    const std::optional<ServerControl::Identity>& expected) {
    const QString changed = locDirect("Proces zmienił się od ostatniego skanu. Odświeżono stan.",
                                      "Process changed since last scan. Status refreshed.");
    QString failure;
    if (!expected) {
        // The scan recorded no identity; when that was a failed look, say so.
        control.identity(listener.pid, &failure);
        return failure.isEmpty() ? changed : ServerControl::lookupFailedText(failure);
    }
    const auto before = control.listeners(listener.port);
    if (before.error) return *before.error;
    if (!before.pids.contains(listener.pid)) return changed;
    const auto now = control.identity(listener.pid, &failure);
    if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
    if (!now || *now != *expected) return changed;
    if (now->owner != control.runner().userId()) return ServerControl::otherUserText(now->owner);

    QList<ServerControl::Identity> targets{*now};
    const auto folder = listener.cwd ? control.cwd(listener.pid) : std::nullopt;
    if (folder && *folder == *listener.cwd) {
        targets = control.projectTargets(listener.pid, *folder, failure);
        if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
        if (targets.isEmpty())
            return locDirect("Nie udało się potwierdzić właściciela procesu. Odśwież stan.",
                             "Failed to confirm process owner. Refresh status.");
    }
    if (const auto failure = control.stop(targets)) return *failure;

    for (int check = 1;; ++check) {
        const auto state = control.listeners(listener.port);
        if (state.error) return *state.error;
        if (!state.pids.contains(listener.pid)) break;
        control.runner().sleepMs(100);
        if (check == 8)
            return locDirect("Proces nadal nasłuchuje. Sprawdź uprawnienia i proces nadzorujący.",
                             "Process is still listening. Check permissions and supervisor process.");
    }
    const auto after = control.listeners(listener.port);
    if (after.error) return *after.error;
    if (after.taken())
        return locDirect("Proces zakończony, ale port znów jest zajęty (możliwy watcher).",
                         "Process terminated, but port is in use again (possible watcher).");
    return locDirect("Zatrzymano.", "Stopped.");
}

void ProcessManager::stopProcess(const ActivePortProcess& listener, std::function<void()> done) {
    const qint32 pid = listener.pid;
    if (m_busyPIDs.contains(pid)) return;
    m_busyPIDs.insert(pid);
    m_processMessages.insert(pid, locDirect("Zatrzymywanie…", "Stopping…"));
    emit changed();
    std::optional<ServerControl::Identity> expected;
    if (m_scannedIdentities.contains(pid)) expected = m_scannedIdentities.value(pid);
    const std::shared_ptr<ServerControl> control = m_control;
    inBackground(
        this, [control, listener, expected] { return stopOutcome(*control, listener, expected); },
        [this, pid, done](const QString& outcome) {
            m_processMessages.insert(pid, outcome);
            m_busyPIDs.remove(pid);
            emit changed();
            scanActivePorts();
            if (done) done();
        });
}

// ---- project servers -------------------------------------------------------------------------

namespace {

QString nothingToStopText() {
    return locDirect("Nie znaleziono procesu należącego do tego projektu. Obcy proces na tym samym porcie nie "
                     "został zatrzymany.",
                     "No process belonging to this project was found. Foreign process on the same port was not "
                     "stopped.");
}

std::optional<int> projectPort(const Project& project) {
    const auto port = project.effectivePort();
    if (!port) return std::nullopt;
    return int(*port);
}

constexpr int kStartCheckMs = 250;
constexpr int kTailWaitMs = 300;
constexpr int kExitTailCharacters = 1200;

}  // namespace

bool ProcessManager::hasLaunchedProject(const QUuid& id) const {
    const auto server = m_runningProcesses.value(id);
    return server && server->isRunning();
}

void ProcessManager::setProjectMessage(const QUuid& id, const std::optional<QString>& message) {
    if (message) m_projectMessages.insert(id, *message);
    else if (!m_projectMessages.remove(id)) return;
    emit changed();
}

void ProcessManager::setProjectError(const QUuid& id, bool failed) {
    if (failed ? m_projectErrors.contains(id) : !m_projectErrors.contains(id)) return;
    if (failed) m_projectErrors.insert(id);
    else m_projectErrors.remove(id);
    emit changed();
}

void ProcessManager::setFolderAccessIssue(const QUuid& id, bool denied) {
    if (denied ? m_folderAccessIssues.contains(id) : !m_folderAccessIssues.contains(id)) return;
    if (denied) m_folderAccessIssues.insert(id);
    else m_folderAccessIssues.remove(id);
    emit changed();
}

void ProcessManager::failProject(const QUuid& id, const QString& text, bool accessFailure) {
    m_projectErrors.insert(id);
    if (accessFailure) {
        m_folderAccessIssues.insert(id);
        m_projectMessages.insert(id, ProjectFolderAccess::failureText() + '\n' + text);
    } else {
        m_projectMessages.insert(id, text);
    }
}

ProcessManager::StartOutcome ProcessManager::runStart(const ServerControl& control, const Launcher& launcher,
                                                      const Project& project) {
    const QString prefix = locDirect("Nie można uruchomić polecenia: ", "Could not launch command: ");
    if (const auto port = projectPort(project)) {
        const auto listening = control.listeners(*port);
        if (listening.error) return {StartOutcome::Kind::Failed, prefix + *listening.error, nullptr};
        for (qint32 pid : listening.pids) {
            const auto folder = control.cwd(pid);
            if (folder && ServerControl::belongs(*folder, project.path))
                return {StartOutcome::Kind::AlreadyRunning, {}, nullptr};
        }
    }
    const auto launched = launcher ? launcher(control, project, project.effectiveCommand())
                                   : ProjectCommandLauncher::launch(control, project, project.effectiveCommand());
    if (!launched.server) return {StartOutcome::Kind::Failed, prefix + launched.error, nullptr};
    return {StartOutcome::Kind::Launched, {}, launched.server, launched.note};
}

bool ProcessManager::startProject(const Project& project, std::function<void()> done) {
    const QUuid id = project.id;
    if (m_busyProjects.contains(id) || hasLaunchedProject(id)) return false;
    m_busyProjects.insert(id);
    m_projectErrors.remove(id);
    m_folderAccessIssues.remove(id);
    m_launchNotes.remove(id);
    m_projectMessages.insert(id, QStringLiteral("Uruchamianie polecenia…"));
    emit changed();
    const std::shared_ptr<ServerControl> control = m_control;
    const Launcher launcher = m_launcher;
    inBackground(
        this, [control, launcher, project] { return runStart(*control, launcher, project); },
        [this, project, done](const StartOutcome& outcome) { applyStart(project, outcome, done); });
    return true;
}

void ProcessManager::applyStart(const Project& project, const StartOutcome& outcome, std::function<void()> done) {
    const QUuid id = project.id;
    switch (outcome.kind) {
    case StartOutcome::Kind::AlreadyRunning:
        m_projectMessages.insert(id, locDirect("Serwer tego projektu już działa.",
                                               "Server for this project is already running."));
        break;
    case StartOutcome::Kind::Failed:
        failProject(id, outcome.text, ProjectFolderAccess::isAccessFailure(outcome.text));
        break;
    case StartOutcome::Kind::Launched: {
        const std::shared_ptr<OwnedServer> server = outcome.server;
        m_runningProcesses.insert(id, server);
        if (!outcome.note.isEmpty()) m_launchNotes.insert(id, outcome.note);
        // The receiver runs on the thread that reaped the process; it holds the server and the
        // manager weakly and hands the exit to the main thread.
        QPointer<ProcessManager> guard(this);
        std::weak_ptr<OwnedServer> weakServer = server;
        server->lifecycle()->attach([guard, weakServer, id](const ProjectCommandExit&) {
            const auto held = weakServer.lock();
            if (!held) return;
            // Output printed just before the end may still be in the pipe.
            held->tail()->waitForEnd(std::chrono::milliseconds(kTailWaitMs));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, weakServer, id] {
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
    m_busyProjects.remove(id);
    emit changed();
    scanActivePorts();
    if (done) done();
}

void ProcessManager::settleStart(const Project& project, const std::shared_ptr<OwnedServer>& server,
                                 std::function<void()> done) {
    const std::shared_ptr<ServerControl> control = m_control;
    inBackground(
        this,
        [control, server] {
            control->runner().sleepMs(kStartCheckMs);
            return true;
        },
        [this, project, server, done](bool) {
            const QUuid id = project.id;
            if (server->isRunning()) {
                const bool seen = std::any_of(m_devProcesses.begin(), m_devProcesses.end(),
                                              [&](const ActivePortProcess& l) {
                                                  return l.cwd && ServerControl::belongs(*l.cwd, project.path);
                                              });
                if (seen) m_projectMessages.remove(id);
                else
                    m_projectMessages.insert(id, locDirect("Polecenie działa; oczekiwanie na serwer…",
                                                           "Command running; waiting for server…"));
            } else {
                didExit(id, server);
            }
            m_busyProjects.remove(id);
            emit changed();
            scanActivePorts();
            if (done) done();
        });
}

void ProcessManager::didExit(const QUuid& id, const std::shared_ptr<OwnedServer>& server) {
    const auto held = m_runningProcesses.constFind(id);
    if (held == m_runningProcesses.constEnd() || *held != server) return;
    m_runningProcesses.remove(id);
    if (!m_stoppingProjects.contains(id)) {
        const auto exit = server->lifecycle()->completed();
        const qint32 status = exit ? exit->status().value_or(-1) : -1;
        if (status == 0) {
            m_projectMessages.insert(id, locDirect("Polecenie zakończyło się; sprawdzanie serwera…",
                                                   "Command finished; checking server…"));
        } else {
            const QString tail = server->tail()->text();
            const QString text = locDirect("Polecenie zakończyło się kodem ", "Command exited with code ") +
                                 QString::number(status) + ". " + tail.right(kExitTailCharacters);
            failProject(id, text, ProjectFolderAccess::isAccessFailure(tail));
        }
    }
    emit changed();
    scanActivePorts();
}

std::optional<QString> ProcessManager::runStop(const ServerControl& control,
                                               const std::shared_ptr<OwnedServer>& server, const Project& project,
                                               const std::optional<ServerControl::Identity>& matched) {
    QList<ServerControl::Identity> targets;
    QString failure;
    const auto failed = [&] { return std::optional<QString>(ServerControl::lookupFailedText(failure)); };
    std::optional<ServerControl::Identity> launched = server ? server->identity() : std::nullopt;
    if (server && !launched && server->isRunning()) {
        // The look right after the launch failed. Until the process is reaped its pid cannot
        // pass to another one, so a look made while it still runs is its own.
        const auto now = control.identity(server->pid(), &failure);
        if (!failure.isEmpty()) return failed();
        if (server->isRunning()) launched = now;
    }
    if (launched) {
        const auto now = control.identity(server->pid(), &failure);
        if (!failure.isEmpty()) return failed();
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
            if (!identity || identity->owner != uid) continue;
            const auto folder = control.cwd(pid);
            if (!folder || !ServerControl::belongs(*folder, project.path)) continue;
            const auto launcher = control.projectLauncher(pid, project.path, failure);
            if (!failure.isEmpty()) return failed();
            const ServerControl::Identity root = launcher.value_or(*identity);
            targets.append(root);
            targets.append(control.descendants(root.pid, failure));
            if (!failure.isEmpty()) return failed();
        }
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

bool ProcessManager::stopProject(const Project& project, std::function<void()> done) {
    const QUuid id = project.id;
    if (m_busyProjects.contains(id)) return false;
    m_stoppingProjects.insert(id);
    m_busyProjects.insert(id);
    m_projectErrors.remove(id);
    m_projectMessages.insert(id, QStringLiteral("Zatrzymywanie serwera…"));
    emit changed();
    const std::shared_ptr<OwnedServer> server = m_runningProcesses.value(id);
    const std::shared_ptr<ServerControl> control = m_control;
    std::optional<ServerControl::Identity> matched;
    if (project.activePid && m_scannedIdentities.contains(*project.activePid))
        matched = m_scannedIdentities.value(*project.activePid);
    inBackground(
        this, [control, server, project, matched] { return runStop(*control, server, project, matched); },
        [this, project, done](const std::optional<QString>& failure) {
            const QUuid id = project.id;
            if (failure) {
                m_projectErrors.insert(id);
                m_projectMessages.insert(id, *failure);
            } else {
                m_runningProcesses.remove(id);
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
            scanActivePorts();
            m_stoppingProjects.remove(id);
            if (done) done();
        });
    return true;
}
