/*
 * Runs project commands as child processes and keeps a record of each run from launch to exit.
 * start() records a run and launches in the background; launchReturned() then either stores the
 * process in m_active or ends the run. The process's exit arrives through finish(), which reads
 * the remaining output before settling the phase. cancel() withdraws a pending launch or has
 * stopTree() signal the processes, and shutdown() cancels everything and polls until the runs have
 * ended. Blocking work happens on other threads, which return their results to the runner's own
 * methods, where m_runs and the other containers are changed.
 */
#include "projects/LocalProjectTaskRunner.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "core/Project.h"
#include "platform/LogCategories.h"

#include <QTimer>

#include <thread>
#include <vector>

namespace {

LocalizedText shuttingDownText() {
    return {QString::fromUtf8("Aplikacja kończy aktywne zadania przed zamknięciem."),
            "Application is terminating active tasks before quitting."};
}
LocalizedText projectBusyText() {
    return {QString::fromUtf8("Ten projekt ma już aktywne zadanie."), "This project already has an active task."};
}
// The number is written out in both languages, so a change to kMaxActiveRuns needs a change here
// too.
LocalizedText limitReachedText() {
    return {QString::fromUtf8("Działają już trzy zadania. Poczekaj na wynik lub anuluj jedno z nich."),
            "Three tasks are already running. Wait for completion or cancel one."};
}
LocalizedText noCommandText(ProjectTaskKind kind) {
    return LocalizedText{"Najpierw skonfiguruj polecenie: ", "Configure command first: "} +
           ProjectTaskKinds::titleText(kind) + LocalizedText::same(QStringLiteral("."));
}
QString identityUnknownText() {
    return locDirect(QString::fromUtf8("Nie można potwierdzić tożsamości procesu. Nie wysłano sygnału do nieznanego PID."),
                     "Cannot verify process identity. No signal sent to unknown PID.");
}
QString identityChangedText() {
    return locDirect(QString::fromUtf8("Proces zakończył się podczas sprawdzania. Nie wysłano sygnałów do nowego procesu."),
                     "Process exited during verification. No signals sent to new process.");
}
LocalizedText shutdownIncompleteText() {
    return {QString::fromUtf8("Nie zakończono wszystkich zadań. Sprawdź ich stan przed zamknięciem aplikacji."),
            "Not all tasks have finished. Check their status before quitting the application."};
}

// What the background wait for the end of the output found.
struct TailReading {
    QString text;
    bool truncated = false;
    bool ended = false;
};

// Final means any phase that does not count as active. A final run no longer occupies its project
// or one of the running places, and trimHistory() may drop it.
bool isFinal(ProjectTaskPhase phase) { return !ProjectTaskPhases::isActive(phase); }

}  // namespace

LocalProjectTaskRunner::LocalProjectTaskRunner(QObject* parent)
    : LocalProjectTaskRunner(std::make_shared<ServerControl>(ProcessRunner::system(), Tools::system(),
                                                             KernelSockets::system()),
                             {},
                             std::chrono::steady_clock::now, parent) {}

// An empty launcher or clock selects the default, which is how the constructor above gets the real
// launcher. The default launcher also receives the gate, so a withdrawal can reach a launch that
// is already under way.
LocalProjectTaskRunner::LocalProjectTaskRunner(std::shared_ptr<ServerControl> control, Launcher launcher, Clock clock,
                                               QObject* parent)
    : ProjectTaskRunner(parent),
      m_control(std::move(control)),
      m_launcher(launcher
                     ? std::move(launcher)
                     : Launcher([](const ServerControl& c, const Project& p, const QString& command, LaunchGate& gate) {
                           return ProjectCommandLauncher::launch(c, p, command, &gate);
                       })),
      m_clock(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {}

LocalProjectTaskRunner::~LocalProjectTaskRunner() {
    // Launches still in flight give up before they start a process.
    for (const auto& gate : std::as_const(m_launches)) gate->withdraw();
}

// Adapts a launcher that knows nothing of gates. The launch runs inside admit(), so the gate
// decides whether it happens.
LocalProjectTaskRunner::Launcher LocalProjectTaskRunner::gated(PlainLauncher launch) {
    return [launch = std::move(launch)](const ServerControl& control, const Project& project, const QString& command,
                                        LaunchGate& gate) {
        // This is the answer when admit() does not run the launch: no server, and withdrawn as the
        // reason.
        ProjectCommandLauncher::Result result{nullptr, {}, {}, ProjectCommandLauncher::Failure::withdrawn};
        gate.admit([&] { result = launch(control, project, command); });
        return result;
    };
}

// The pointer leads into m_runs and is good only until the list changes, as it does in start() and
// trimHistory(). Callbacks therefore keep the id and look the run up again.
ProjectTaskRun* LocalProjectTaskRunner::findRun(const QUuid& id) {
    for (ProjectTaskRun& run : m_runs)
        if (run.id == id) return &run;
    return nullptr;
}

const ProjectTaskRun* LocalProjectTaskRunner::findRun(const QUuid& id) const {
    return const_cast<LocalProjectTaskRunner*>(this)->findRun(id);
}

bool LocalProjectTaskRunner::isBusy(const QUuid& projectID) const {
    return std::any_of(m_runs.begin(), m_runs.end(), [&](const ProjectTaskRun& run) {
        return run.projectID == projectID && ProjectTaskPhases::isActive(run.phase);
    });
}

bool LocalProjectTaskRunner::hasActiveTasks() const {
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [](const ProjectTaskRun& run) { return ProjectTaskPhases::isActive(run.phase); });
}

// The notice stays until a later start() is accepted or another notice replaces it.
void LocalProjectTaskRunner::refuse(const LocalizedText& text) {
    m_notice = text;
    emit changed();
}

// The first check that fails decides which notice is shown, and a refused start adds no run. True
// means only that the launch was queued: the command can still fail to start, which
// launchReturned() records on the run.
bool LocalProjectTaskRunner::start(const Project& project, ProjectTaskKind kind) {
    if (m_shuttingDown) return refuse(shuttingDownText()), false;
    if (isBusy(project.id)) return refuse(projectBusyText()), false;
    const auto active = std::count_if(m_runs.begin(), m_runs.end(),
                                      [](const ProjectTaskRun& r) { return ProjectTaskPhases::isActive(r.phase); });
    if (active >= kMaxActiveRuns) return refuse(limitReachedText()), false;
    // A project without task commands and a command made only of spaces are both refused as not
    // configured. Trimming is for this test alone; the command is run as it was entered.
    const std::optional<QString> command =
        project.taskCommands ? commandFor(*project.taskCommands, kind) : std::optional<QString>();
    if (!command || command->trimmed().isEmpty()) return refuse(noCommandText(kind)), false;

    m_notice.reset();
    ProjectTaskRun run;
    run.projectID = project.id;
    run.projectName = project.name;
    run.kind = kind;
    run.command = *command;
    run.startedAt = QDateTime::currentDateTimeUtc();
    run.phase = ProjectTaskPhase::launching;
    const QUuid id = run.id;
    // Newest first is an order trimHistory() relies on. The run is listed as launching before the
    // background work begins, so a second start() for the same project is already refused as busy.
    m_runs.prepend(run);
    trimHistory();

    auto gate = std::make_shared<LaunchGate>();
    m_launches.insert(id, gate);
    // The job gets copies of everything it uses and does not touch this object, which may be
    // destroyed while the launch is still going on.
    const std::shared_ptr<ServerControl> control = m_control;
    const Launcher launcher = m_launcher;
    const QString commandText = *command;
    inBackground(
        this,
        [control, launcher, project, commandText, gate]() -> std::pair<ProjectCommandLauncher::Result, bool> {
            // A cancel that arrives before the process is started keeps it from starting at all.
            if (!gate->enter()) return {{}, true};
            ProjectCommandLauncher::Result result = launcher(*control, project, commandText, *gate);
            // Hands the started process, or none, to the gate, where stopAllNow() can collect it
            // without waiting for launchReturned() to be called.
            gate->finish(result.server);
            // A withdrawal counts as giving up only if no process came out of the launch. If one
            // did, it has to be stopped like any running task.
            return {result, !result.server && gate->isWithdrawn()};
        },
        [this, id](const std::pair<ProjectCommandLauncher::Result, bool>& outcome) {
            launchReturned(id, outcome.first, outcome.second);
        });
    emit changed();
    return true;
}

void LocalProjectTaskRunner::launchReturned(const QUuid& id, const ProjectCommandLauncher::Result& result, bool gaveUp) {
    m_launches.remove(id);
    if (result.server) {
        const std::shared_ptr<OwnedServer> server = result.server;
        // The entry has to exist before the exit handler is attached, because finish() ignores an
        // exit whose server is not the one stored under this id.
        m_active.insert(id, server);
        ProjectTaskRun* run = findRun(id);
        if (run) {
            if (const auto started = server->lifecycle()->startedAt()) run->startedAt = *started;
            if (!result.note.isEmpty()) run->note = result.note;
        }
        // Called once, on the thread that reaped the process; it only hands the exit over.
        QPointer<LocalProjectTaskRunner> guard(this);
        // The handler holds the server weakly, so it does not keep it alive by itself. Both
        // pointers are checked again when the queued call runs, since either object may have gone
        // by then.
        std::weak_ptr<OwnedServer> weakServer = server;
        server->lifecycle()->attach([guard, weakServer, id](const ProjectCommandExit& exit) {
            if (weakServer.expired()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, weakServer, id, exit] {
                    const auto held = weakServer.lock();
                    if (guard && held) guard->finish(id, held, exit);
                },
                Qt::QueuedConnection);
        });
        // A process that has already ended is not marked running; its phase is left for finish()
        // to settle.
        if (run && server->isRunning()) {
            if (run->cancelRequested) {
                // The stop begins now that there is a process. The phase is cancelling already;
                // let cancel() set up the stop afresh.
                run->phase = ProjectTaskPhase::running;
                cancel(id);
            } else {
                run->phase = ProjectTaskPhase::running;
            }
        }
        emit changed();
        return;
    }

    ProjectTaskRun* run = findRun(id);
    if (!run || isFinal(run->phase)) return;  // withdrawn in time by a quit: it ended then
    const bool cancelRequested = run->cancelRequested;
    // Without a process the run ends here. A launch that was cancelled or gave up becomes
    // cancelled, and any other outcome becomes failed.
    run->phase = (cancelRequested || gaveUp) ? ProjectTaskPhase::cancelled : ProjectTaskPhase::failed;
    run->finishedAt = QDateTime::currentDateTimeUtc();
    if (!cancelRequested) {
        run->log = result.error;
        run->folderAccessDenied = result.folderRefused();
        // A refused folder is worded where it is shown; any other reason is the note itself.
        if (!run->folderAccessDenied) run->note = result.error;
        qCWarning(lcProjects).noquote() << "Task" << ProjectTaskKinds::rawValue(run->kind) << "of" << run->projectName
                                        << "did not start:" << result.error;
    }
    trimHistory();
    emit changed();
}

void LocalProjectTaskRunner::finish(const QUuid& id, const std::shared_ptr<OwnedServer>& server,
                                    const ProjectCommandExit& exit) {
    // Drops an exit that belongs to another server or is already being handled. While the id is in
    // m_finishing, cancel() leaves the run alone, and the run still counts as active until its
    // output has been read.
    if (m_active.value(id) != server || m_finishing.contains(id)) return;
    m_finishing.insert(id);
    inBackground(
        this,
        [server] {
            // Output printed just before the end may still be in the pipe.
            server->tail()->waitForEnd(std::chrono::milliseconds(kTailWaitMs));
            // A child that outlives the process can hold the pipe open, so the wait has a limit.
            // The last value tells whether the output really ended or may still be incomplete.
            return TailReading{server->tail()->text(), server->tail()->isTruncated(), server->tail()->hasEnded()};
        },
        [this, id, server, exit](const TailReading& tail) {
            m_finishing.remove(id);
            if (m_active.value(id) != server) return;
            if (ProjectTaskRun* run = findRun(id)) {
                run->exitCode = exit.exitCode;
                run->signal = exit.signal;
                // The exit decides before the cancel request does. Exit code 0 without a signal is
                // a success even if a cancel was under way; ended by a signal, the run is
                // cancelled if that was requested and failed otherwise.
                if (exit.exitCode == 0 && !exit.signal) run->phase = ProjectTaskPhase::succeeded;
                else run->phase = run->cancelRequested ? ProjectTaskPhase::cancelled : ProjectTaskPhase::failed;
                run->finishedAt = exit.finishedAt;
                run->elapsed = exit.elapsed;
                run->log = tail.text;
                run->logTruncated = tail.truncated;
                run->logStreamClosed = tail.ended;
                if (exit.folderRefused) run->folderAccessDenied = true;
            }
            // Removed only after the log has been copied into the run, so logSnapshot() always
            // finds the text in one place or the other.
            m_active.remove(id);
            trimHistory();
            emit changed();
        });
}

void LocalProjectTaskRunner::cancel(const QUuid& runID) {
    ProjectTaskRun* run = findRun(runID);
    if (!run || isFinal(run->phase) || m_stopping.contains(runID) || m_finishing.contains(runID)) return;
    const std::shared_ptr<OwnedServer> server = m_active.value(runID);
    if (server) {
        if (!server->isRunning()) return;  // the exit handler completes the run
        run->cancelRequested = true;
        run->phase = ProjectTaskPhase::cancelling;
        // Marks a stop in progress. It keeps a second cancel() from signalling the same tree
        // again, and shutdown() does not let its time limit run while an entry is here.
        m_stopping.insert(runID);
        const std::shared_ptr<ServerControl> control = m_control;
        inBackground(
            this, [control, server] { return stopTree(*control, *server); },
            [this, runID, server](const std::optional<QString>& failure) {
                m_stopping.remove(runID);
                // After a failed stop the run goes back to running, so it can be cancelled again,
                // with the reason as its note. A successful stop changes no phase here, because
                // the process's exit ends the run through finish().
                if (failure && m_active.value(runID) == server) {
                    if (ProjectTaskRun* current = findRun(runID); current && !isFinal(current->phase)) {
                        current->note = *failure;
                        current->phase = ProjectTaskPhase::running;
                        current->cancelRequested = false;
                    }
                }
                emit changed();
            });
        emit changed();
        return;
    }
    run->cancelRequested = true;
    run->phase = ProjectTaskPhase::cancelling;
    // Before the process is being started this keeps it from starting, and ends at once what the
    // launch still waits for (the shell's environment).
    if (const auto gate = m_launches.value(runID)) gate->withdraw();
    emit changed();
}

// Stops the process and its descendants, returning nothing on success or the text of what went
// wrong. A PID can be reused once its process is gone, so signals are sent only while the PID
// still has the identity recorded at launch.
std::optional<QString> LocalProjectTaskRunner::stopTree(const ServerControl& control, const OwnedServer& server) {
    const auto recorded = server.identity();
    if (!recorded) return identityUnknownText();
    QString failure;
    const auto now = control.identity(server.pid(), &failure);
    if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
    if (!now || *now != *recorded) return identityUnknownText();
    QList<ServerControl::Identity> targets = control.descendants(server.pid(), failure);
    if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
    // The descendants were looked up by PID, so the identity is checked again afterwards. If
    // process 500 ended during the lookup and a new one took its number, the list could hold the
    // newcomer's children; the mismatch ends the attempt before any signal.
    const auto again = control.identity(server.pid(), &failure);
    if (!failure.isEmpty()) return ServerControl::lookupFailedText(failure);
    if (!again || *again != *recorded) return identityChangedText();
    targets.prepend(*recorded);
    return control.stop(targets);
}

// While the process is held the text is read live from its tail; after that it comes from the
// finished run. An unknown id gives an empty string.
QString LocalProjectTaskRunner::logSnapshot(const QUuid& runID) const {
    if (const auto server = m_active.value(runID)) return server->tail()->text();
    if (const ProjectTaskRun* run = findRun(runID)) return run->log;
    return {};
}

// Active runs are neither removed nor counted. With a limit of 2, the newest-first list running,
// failed, succeeded, cancelled loses only its last entry, the oldest finished run.
void LocalProjectTaskRunner::trimHistory() {
    int kept = 0;
    m_runs.removeIf([&](const ProjectTaskRun& run) {
        if (!isFinal(run.phase)) return false;
        return ++kept > kHistoryLimit;
    });
}

// Blocks the caller until the launches have settled or timed out and the stops have returned. It
// leaves the phases of the runs as they are and emits no change.
void LocalProjectTaskRunner::stopAllNow() {
    m_shuttingDown = true;
    QList<std::shared_ptr<OwnedServer>> servers = m_active.values();
    // Launches give up (what they started to read the environment ends with them); one whose
    // process was being started hands it over, to be stopped with the rest.
    for (const auto& gate : std::as_const(m_launches)) gate->withdraw();
    // All launches share one deadline. If the limit were 1000 ms and the first launch took 700,
    // the second would have 300 left, and those after the deadline are only asked without waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLaunchSettleMs);
    for (const auto& gate : std::as_const(m_launches)) {
        std::shared_ptr<OwnedServer> started;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!gate->waitForFinish(std::max(left, std::chrono::milliseconds(0)), started))
            qCWarning(lcProjects) << "A task's launch did not end in time at the end";
        // Such a process is not in m_active yet, since launchReturned() both removes the launch
        // and adds the server, so it cannot be listed twice.
        if (started) servers << started;
    }
    // Side by side: each tree that ignores SIGTERM takes its own wait before SIGKILL.
    std::vector<std::thread> stops;
    for (const std::shared_ptr<OwnedServer>& server : std::as_const(servers))
        if (server->isRunning())
            stops.emplace_back([control = m_control, server] {
                if (const auto failure = stopTree(*control, *server))
                    qCWarning(lcProjects).noquote() << "A task's processes were not stopped at the end:" << *failure;
            });
    // Destroying a std::thread that was not joined would terminate the program.
    for (std::thread& stop : stops) stop.join();
}

// Reports true once no run is active, possibly before this call returns, or false when the time
// limit passes. New starts are refused from here on.
void LocalProjectTaskRunner::shutdown(std::function<void(bool)> done) {
    m_shuttingDown = true;
    // A copy is walked because cancel() changes the runs and emits changed() during the loop.
    const QList<ProjectTaskRun> snapshot = m_runs;
    for (const ProjectTaskRun& run : snapshot)
        if (ProjectTaskPhases::isActive(run.phase)) cancel(run.id);
    // A launch withdrawn in time has started nothing and never will: its run is over now, however
    // long the launch takes to notice (a pool thread may not even have taken it up yet).
    for (auto it = m_launches.begin(); it != m_launches.end();) {
        // A gate that did not become withdrawn keeps its entry. Its run stays active with the
        // cancel requested, and launchReturned() stops the process when it arrives.
        ProjectTaskRun* run = it.value()->isWithdrawn() ? findRun(it.key()) : nullptr;
        if (!run) {
            ++it;
            continue;
        }
        run->phase = ProjectTaskPhase::cancelled;
        run->finishedAt = QDateTime::currentDateTimeUtc();
        it = m_launches.erase(it);
    }
    trimHistory();
    emit changed();
    if (!hasActiveTasks()) {
        if (done) done(true);
        return;
    }
    // The time limit is for the processes to end once they are signalled: it starts when no stop
    // is still looking up its processes (on a loaded machine ps alone can take longer than it).
    const auto limit = std::chrono::milliseconds(kShutdownLimitMs);
    auto* poll = new QTimer(this);
    poll->setInterval(kShutdownPollMs);
    // The deadline lives in the handler itself, which is why the lambda is mutable: each tick with
    // a stop still in progress moves it a full limit ahead.
    connect(poll, &QTimer::timeout, this, [this, poll, deadline = m_clock() + limit, limit, done]() mutable {
        if (!hasActiveTasks()) {
            poll->deleteLater();
            poll->stop();
            if (done) done(true);
            return;
        }
        if (!m_stopping.isEmpty()) {
            deadline = m_clock() + limit;
            return;
        }
        if (m_clock() < deadline) return;
        poll->stop();
        poll->deleteLater();
        // The quit is given up, so start() accepts tasks again. Runs that are still active stay
        // listed and can be cancelled once more.
        m_shuttingDown = false;
        m_notice = shutdownIncompleteText();
        emit changed();
        if (done) done(false);
    });
    poll->start();
}
