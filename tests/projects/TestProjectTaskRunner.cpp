// The task runner on a fake process table: refusals, phases, cancelling, history and shutdown.
#include "core/Project.h"
#include "projects/LocalProjectTaskRunner.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeProjectLauncher.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <poll.h>
#include <atomic>
#include <csignal>
#include <future>

namespace {

const Tools kTools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}};

// Each call makes a new id, so two projects of the same name are still different projects to the
// runner.
Project taskProject(const QString& name, ProjectTaskCommands commands = {"make", "make test", "make lint"}) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.path = "/home/u/" + name;
    p.taskCommands = commands;
    return p;
}

// The runner under test with a fake launcher, a fake process table and a clock moved by hand.
// Launcher and ServerControl share the one table, so a process started by the first can be found
// and signalled by the second. The runner is declared last and so destroyed first, while the
// members its callbacks use still exist.
struct Fixture {
    ScopedLanguage english{"en"};
    std::shared_ptr<FakeProcessRunner> table = std::make_shared<FakeProcessRunner>();
    FakeProjectLauncher launcher{table};
    // Stands still unless a test adds to it, so a time limit passes exactly when the test says so.
    std::chrono::steady_clock::time_point now{};
    // Runs on the launching thread before each launch (to hold it while the test cancels).
    std::function<void()> beforeLaunch;
    // gated() wraps a launch function that knows nothing of the LaunchGate; the test of a launch
    // waiting for the environment passes one that takes the gate itself.
    LocalProjectTaskRunner runner{
        std::make_shared<ServerControl>(table, kTools),
        LocalProjectTaskRunner::gated([this](const ServerControl& c, const Project& p, const QString& command) {
            if (beforeLaunch) beforeLaunch();
            return launcher.launch(c, p, command);
        }),
        [this] { return now; }};
    // A launch still on the pool calls this fixture's launcher: let it end before the members go.
    ~Fixture() { QThreadPool::globalInstance()->waitForDone(); }

    const ProjectTaskRun& run(const QUuid& id) const {
        for (const ProjectTaskRun& r : runner.runs())
            if (r.id == id) return r;
        // Static because a reference to it is returned: an id that is not in the list gives this
        // default run.
        static ProjectTaskRun none;
        return none;
    }
    // Starts and waits until the launch has returned.
    QUuid started(const Project& p, ProjectTaskKind kind = ProjectTaskKind::build) {
        // start() returns before the launch is done, with the new run already at the front of the
        // list, so the id is taken from there at once.
        EXPECT_TRUE(runner.start(p, kind));
        const QUuid id = runner.runs().first().id;
        // A launch that failed has left this phase too, so the run may already be final when
        // started() returns.
        EXPECT_TRUE(waitUntil([&] { return run(id).phase != ProjectTaskPhase::launching; }));
        return id;
    }
    // Turns the event loop until the run is in a final phase. A cancel that failed puts the run
    // back to running, which is still active and does not count.
    bool settled(const QUuid& id) {
        return waitUntil([&] { return !ProjectTaskPhases::isActive(run(id).phase); });
    }
};

}  // namespace

TEST(TaskRunner, RefusesInOrderAndAnAcceptedStartClearsTheNotice) {
    Fixture f;
    const Project a = taskProject("a"), b = taskProject("b"), c = taskProject("c"), d = taskProject("d");
    f.started(a);
    // A second start for a busy project, though fewer than three runs are active.
    EXPECT_FALSE(f.runner.start(a, ProjectTaskKind::test));
    EXPECT_EQ(f.runner.notice(), "This project already has an active task.");
    f.started(b);
    f.started(c);
    // Project d is idle and has its commands, so only the limit of three active runs can refuse
    // it.
    EXPECT_FALSE(f.runner.start(d, ProjectTaskKind::build));
    EXPECT_EQ(f.runner.notice(), "Three tasks are already running. Wait for completion or cancel one.");
    EXPECT_EQ(f.runner.runs().size(), 3);

    // A command of nothing but white space is refused just as an unset one is.
    const Project blank = taskProject("blank", {"make", "  \n ", std::nullopt});
    // The first server belongs to a, since the launches were awaited one by one. Its end frees a
    // place, so the refusals below come from the missing command and not from the limit.
    f.launcher.exit(f.launcher.servers.first()->pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return !f.runner.isBusy(a.id); }));
    EXPECT_FALSE(f.runner.start(blank, ProjectTaskKind::test));
    EXPECT_EQ(f.runner.notice(), "Configure command first: Tests.");
    EXPECT_FALSE(f.runner.start(blank, ProjectTaskKind::lint));
    Project none = taskProject("none");
    none.taskCommands.reset();
    EXPECT_FALSE(f.runner.start(none, ProjectTaskKind::build));
    EXPECT_EQ(f.runner.notice(), "Configure command first: Build.");

    EXPECT_TRUE(f.runner.start(blank, ProjectTaskKind::build));
    EXPECT_EQ(f.runner.notice(), std::nullopt);
}

TEST(TaskRunner, ARefusalMadeInOneLanguageReadsInTheOtherAfterASwitch) {
    const struct {
        const char* name;
        std::function<void(Fixture&)> refuse;
        const char* polish;
    } cases[] = {
        {"no command",
         [](Fixture& f) { f.runner.start(taskProject("blank", {"make", std::nullopt, std::nullopt}), ProjectTaskKind::test); },
         "Najpierw skonfiguruj polecenie: Testy."},
        {"busy",
         [](Fixture& f) {
             const Project a = taskProject("a");
             f.started(a);
             f.runner.start(a, ProjectTaskKind::lint);
         },
         "Ten projekt ma już aktywne zadanie."},
        {"shutting down",
         [](Fixture& f) {
             // Nothing is active and no callback is given, yet the runner refuses starts from here
             // on.
             f.runner.shutdown({});
             f.runner.start(taskProject("a"), ProjectTaskKind::build);
         },
         "Aplikacja kończy aktywne zadania przed zamknięciem."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture sets English again after the switch to Polish made by the case before, so
        // each refusal is made in English.
        Fixture f;
        c.refuse(f);
        ASSERT_TRUE(f.runner.notice());
        // The switch comes after the refusal and nothing is refused again, so the notice has to be
        // worded when it is read and not when it is made.
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
        EXPECT_EQ(f.runner.notice(), QString::fromUtf8(c.polish));
    }
}

TEST(TaskRunner, EndsByExitStatusWithTheOutputTail) {
    Fixture f;
    const Project p = taskProject("shop");
    f.launcher.output = "compiled 12 files\n";
    const QUuid build = f.started(p);
    EXPECT_EQ(f.run(build).phase, ProjectTaskPhase::running);
    // The line break that ends the output is not part of the snapshot.
    EXPECT_EQ(f.runner.logSnapshot(build), "compiled 12 files");  // the live tail
    EXPECT_TRUE(f.runner.isBusy(p.id));
    f.launcher.exit(f.launcher.servers.last()->pid(), 0);
    ASSERT_TRUE(f.settled(build));
    const ProjectTaskRun& done = f.run(build);
    EXPECT_EQ(done.phase, ProjectTaskPhase::succeeded);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.outcome(), "Exit code: 0");
    EXPECT_EQ(done.log, "compiled 12 files");
    EXPECT_TRUE(done.logStreamClosed);
    EXPECT_TRUE(done.elapsed.has_value());
    EXPECT_EQ(f.runner.logSnapshot(build), "compiled 12 files");  // the stored log
    // An id the runner does not know gives an empty log rather than an error.
    EXPECT_EQ(f.runner.logSnapshot(QUuid::createUuid()), "");

    // The same project may start again as soon as its earlier run is final.
    const QUuid test = f.started(p, ProjectTaskKind::test);
    f.launcher.exit(f.launcher.servers.last()->pid(), 3);
    ASSERT_TRUE(f.settled(test));
    EXPECT_EQ(f.run(test).phase, ProjectTaskPhase::failed);
    EXPECT_EQ(f.run(test).exitCode, 3);
    EXPECT_EQ(f.runner.runs().first().id, test);  // newest first
}

TEST(TaskRunner, ALaunchWithoutTheShellEnvironmentSaysSoOnItsRun) {
    Fixture f;
    const Project p = taskProject("shop");
    f.launcher.note = "Your shell's start-up files did not finish in 10 s: started with the basic PATH.";
    const QUuid first = f.started(p);
    EXPECT_EQ(f.run(first).note, f.launcher.note);
    // 127 is the shell's status for a command it did not find, which is what a start with only the
    // basic PATH can lead to.
    f.launcher.exit(f.launcher.servers.last()->pid(), 127);
    ASSERT_TRUE(f.settled(first));
    EXPECT_EQ(f.run(first).note, f.launcher.note);  // kept next to the failure it explains

    // An empty note from the launcher must read as no note on the run, and the first run's note
    // must not carry over.
    f.launcher.note.clear();
    const QUuid second = f.started(p, ProjectTaskKind::test);
    EXPECT_EQ(f.run(second).note, std::nullopt);
}

TEST(TaskRunner, CancelStopsTheTreeAfterCheckingTheIdentity) {
    Fixture f;
    const Project p = taskProject("shop");
    const QUuid id = f.started(p, ProjectTaskKind::lint);
    const qint32 shell = f.launcher.servers.last()->pid();
    // The second process is a child of the first and only a grandchild of the shell, so the stop
    // has to follow the tree all the way down and not just take the shell's own children.
    f.table->add(fakeProcess(shell + 50, shell, "node eslint --watch", {}, p.path));
    f.table->add(fakeProcess(shell + 51, shell + 50, "node worker", {}, p.path));

    f.runner.cancel(id);
    EXPECT_EQ(f.run(id).phase, ProjectTaskPhase::cancelling);
    EXPECT_TRUE(f.run(id).cancelRequested);
    f.runner.cancel(id);  // a second cancel while stopping does nothing
    ASSERT_TRUE(f.settled(id));
    EXPECT_EQ(f.run(id).phase, ProjectTaskPhase::cancelled);
    EXPECT_EQ(f.run(id).signal, SIGTERM);
    EXPECT_FALSE(f.table->exists(shell));
    EXPECT_FALSE(f.table->exists(shell + 50));
    EXPECT_FALSE(f.table->exists(shell + 51));
    // Counts the SIGTERMs sent to the shell alone: a second cancel that started another stop would
    // make it two.
    int terms = 0;
    for (const auto& sent : f.table->sent()) terms += sent.pid == shell && sent.signal == SIGTERM;
    EXPECT_EQ(terms, 1);

    const auto before = f.table->sent().size();
    f.runner.cancel(id);  // final: nothing more
    EXPECT_EQ(f.table->sent().size(), before);
}

TEST(TaskRunner, AReusedPidIsNeverSignalled) {
    Fixture f;
    const Project p = taskProject("shop");
    const QUuid id = f.started(p);
    const qint32 pid = f.launcher.servers.last()->pid();
    // The process the runner launched is gone; another took its pid.
    f.table->update(pid, [](FakeProcess& process) { process.started = "Mon Dec 14 06:00:00 2026"; });
    // The pid still exists and only its start time differs, so a check that the pid is alive would
    // not be enough to keep the signal from the wrong process.
    f.runner.cancel(id);
    // cancel() sets the phase to cancelling before it returns, so running here means that the stop
    // has come back without doing anything.
    ASSERT_TRUE(waitUntil([&] { return f.run(id).phase == ProjectTaskPhase::running; }));
    EXPECT_EQ(f.run(id).note, "Cannot verify process identity. No signal sent to unknown PID.");
    EXPECT_FALSE(f.run(id).cancelRequested);
    EXPECT_TRUE(f.table->sent().isEmpty());
}

TEST(TaskRunner, ACancelWhoseProcessLookFailsSaysWhyAndKeepsRunning) {
    // /proc stops answering: the tree is unknown, so nothing is signalled and the task runs on.
    Fixture f;
    const Project p = taskProject("shop");
    const QUuid id = f.started(p);
    const qint32 pid = f.launcher.servers.last()->pid();
    // Set only after the start, so the launch is not affected and the failure falls on the
    // cancel's look at the process tree.
    f.table->unreadable = [](const QString& path) { return path.startsWith("/proc/"); };
    f.runner.cancel(id);
    ASSERT_TRUE(waitUntil([&] { return f.run(id).phase == ProjectTaskPhase::running; }));
    EXPECT_EQ(f.run(id).note, "Unable to read process state (/proc cannot be read). Nothing was stopped.");
    EXPECT_TRUE(f.table->sent().isEmpty());
    EXPECT_TRUE(f.table->exists(pid));
}

// Holds the next launch on its thread until released; `entered` tells that it is held.
struct HeldLaunch {
    // One hold per object: a promise can be set only once, so a second launch through the same
    // hook would throw. Tests that start another launch therefore clear beforeLaunch once the
    // first has entered. The shared future is taken when the object is built, because get_future()
    // may also be called only once.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::function<void()> hook() {
        return [this] {
            entered.set_value();
            released.wait();
        };
    }
};

TEST(TaskRunner, ACancelBeforeTheProcessStartsKeepsItFromStarting) {
    Fixture f;
    // One pool thread, held by the first launch: the second has not begun when its cancel lands.
    QThreadPool* pool = QThreadPool::globalInstance();
    // The global pool serves the whole process, so its size is noted here and put back by the last
    // line of the test.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    HeldLaunch held;
    f.beforeLaunch = held.hook();
    const Project p = taskProject("shop");
    ASSERT_TRUE(f.runner.start(p, ProjectTaskKind::build));
    const QUuid first = f.runner.runs().first().id;
    // Blocking the main thread is fine here, as the launch signals from its pool thread and needs
    // no event loop.
    held.entered.get_future().wait();
    f.beforeLaunch = nullptr;
    f.runner.cancel(first);  // under way: it can no longer be held back
    ASSERT_TRUE(f.runner.start(taskProject("other"), ProjectTaskKind::build));
    const QUuid second = f.runner.runs().first().id;
    f.runner.cancel(second);
    EXPECT_EQ(f.run(second).phase, ProjectTaskPhase::cancelling);
    // Lets the first launch finish. Its process starts although its run is already cancelling, so
    // the runner has to stop it; the second launch then gets the thread and finds itself
    // withdrawn.
    held.release.set_value();
    ASSERT_TRUE(f.settled(first));
    ASSERT_TRUE(f.settled(second));
    EXPECT_EQ(f.run(second).phase, ProjectTaskPhase::cancelled);
    EXPECT_EQ(f.run(second).log, "");
    EXPECT_EQ(f.launcher.commands.size(), 1);  // only the first started a process...
    EXPECT_EQ(f.run(first).phase, ProjectTaskPhase::cancelled);
    EXPECT_FALSE(f.table->exists(f.launcher.servers.first()->pid()));  // ...which was stopped
    EXPECT_EQ(f.run(first).signal, SIGTERM);
    pool->setMaxThreadCount(threads);
}

// A launch still waiting for the shell's environment (a login shell that takes seconds, or never
// answers) has started nothing: a cancel wakes the launch, which gives up; a quit ends the run at
// once and its wait counts no such run. Either way nothing starts afterwards.
TEST(TaskRunner, ALaunchWaitingForTheEnvironmentGivesUpAndNeverStarts) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "cancel");
        ScopedLanguage english{"en"};
        auto table = std::make_shared<FakeProcessRunner>();
        FakeProjectLauncher launcher{table};
        // Both flags are written on the pool thread and read on the main thread, hence atomic.
        std::atomic<bool> reading{false};
        std::atomic<bool> returned{false};
        LocalProjectTaskRunner runner{
            std::make_shared<ServerControl>(table, kTools),
            [&](const ServerControl& c, const Project& p, const QString& command, LaunchGate& gate) {
                // The read that never answers: only a withdrawal ends it.
                reading = true;
                // The gate's descriptor becomes readable when the launch is withdrawn. With no
                // timeout, poll() sleeps until then; it returns below zero when a signal
                // interrupts it, and the loop just waits again.
                pollfd woken{gate.descriptor(), POLLIN, 0};
                while (::poll(&woken, 1, -1) < 0) {}
                // The result says withdrawn from the outset. admit() must not run its function
                // after a withdrawal, so this value is what the launch returns and the launcher
                // records no command.
                ProjectCommandLauncher::Result result{nullptr, {}, {}, ProjectCommandLauncher::Failure::withdrawn};
                gate.admit([&] { result = launcher.launch(c, p, command); });
                returned = true;
                return result;
            },
            [] { return std::chrono::steady_clock::time_point{}; }};  // never moves
        // Declared after the runner and so run before it is destroyed: the launch uses this pass's
        // local variables by reference and must have ended before they go.
        const auto joinLaunch = qScopeGuard([] { QThreadPool::globalInstance()->waitForDone(); });
        ASSERT_TRUE(runner.start(taskProject("shop"), ProjectTaskKind::lint));
        const QUuid id = runner.runs().first().id;
        ASSERT_TRUE(waitUntil([&] { return reading.load(); }));
        std::optional<bool> done;
        if (quit) runner.shutdown([&](bool ok) { done = ok; });
        else runner.cancel(id);
        // The two ways differ here: a quit makes the run final within the call, while a cancel
        // stays cancelling until the launch has returned.
        EXPECT_EQ(runner.runs().first().phase, quit ? ProjectTaskPhase::cancelled : ProjectTaskPhase::cancelling);
        EXPECT_EQ(runner.hasActiveTasks(), !quit);
        if (quit) EXPECT_EQ(done, std::optional<bool>(true));
        ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
        EXPECT_TRUE(waitUntil([&] { return runner.runs().first().phase == ProjectTaskPhase::cancelled; }));
        // The launch has to leave the pool and its queued result has to be delivered before the
        // checks; a start that came late would otherwise go unseen.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(launcher.commands.isEmpty()) << "it started after all";
        EXPECT_FALSE(runner.hasActiveTasks());
        EXPECT_EQ(runner.runs().first().log, "");
        EXPECT_FALSE(runner.runs().first().note.has_value());
    }
}

// The end without the event loop: a launch waiting for the environment has given up when
// stopAllNow() returns, and one whose process was being started hands it over to be stopped with
// the rest, though its start has not reached the main thread.
TEST(TaskRunner, StopAllNowEndsLaunchesAndStopsAProcessStillBeingStarted) {
    Fixture f;
    HeldLaunch held;
    f.beforeLaunch = held.hook();
    ASSERT_TRUE(f.runner.start(taskProject("shop"), ProjectTaskKind::lint));
    // From here the launch is past the point where it could be held back, so its process will
    // start.
    held.entered.get_future().wait();
    f.beforeLaunch = nullptr;
    held.release.set_value();
    // No event loop runs between the release and this call, so the runner cannot have heard of the
    // process yet: stopAllNow() itself has to wait for the launch and take the process over.
    f.runner.stopAllNow();
    ASSERT_EQ(f.launcher.servers.size(), 1);
    EXPECT_FALSE(f.table->exists(f.launcher.servers.first()->pid())) << "the process being started is left";
}

TEST(TaskRunner, ALaunchFailingAfterACancelEndsCancelledWithoutItsError) {
    Fixture f;
    HeldLaunch held;
    f.beforeLaunch = held.hook();
    // The failure is set before the start but comes out only on release, after the cancel. The
    // cancel then decides the phase, and neither the text nor the folder's state reaches the run.
    f.launcher.failure = "gone";
    f.launcher.failureKind = ProjectCommandLauncher::Failure::folderMissing;
    const Project p = taskProject("shop");
    ASSERT_TRUE(f.runner.start(p, ProjectTaskKind::build));
    const QUuid id = f.runner.runs().first().id;
    held.entered.get_future().wait();
    f.runner.cancel(id);
    held.release.set_value();
    ASSERT_TRUE(f.settled(id));
    EXPECT_EQ(f.run(id).phase, ProjectTaskPhase::cancelled);
    EXPECT_EQ(f.run(id).log, "");
    EXPECT_FALSE(f.run(id).folderAccessDenied);
}

TEST(TaskRunner, AFolderThatCannotBeReadIsReportedOnTheRun) {
    Fixture f;
    f.launcher.failure = "Could not open folder /home/u/shop: Permission denied.";
    f.launcher.failureKind = ProjectCommandLauncher::Failure::folderUnreadable;
    const Project p = taskProject("shop");
    const QUuid id = f.started(p);
    ASSERT_TRUE(f.settled(id));
    const ProjectTaskRun& run = f.run(id);
    EXPECT_EQ(run.phase, ProjectTaskPhase::failed);
    EXPECT_TRUE(run.folderAccessDenied);
    EXPECT_EQ(run.log, "Could not open folder /home/u/shop: Permission denied.");
    EXPECT_EQ(run.note, std::nullopt) << "worded where it is shown";
    EXPECT_EQ(run.outcome(), "No command exit code");
    EXPECT_EQ(f.runner.notice(), std::nullopt);

    // Any other launch failure is not the folder's, whatever its text says.
    f.launcher.failure = "VANE_PROJECT_ACCESS_DENIED: no such file";
    // The text holds the launch script's marker on purpose: the failure's kind decides, and the
    // text only ends up in the note.
    f.launcher.failureKind = ProjectCommandLauncher::Failure::spawn;
    const QUuid spawned = f.started(p);
    ASSERT_TRUE(f.settled(spawned));
    EXPECT_FALSE(f.run(spawned).folderAccessDenied);
    EXPECT_EQ(f.run(spawned).note, "VANE_PROJECT_ACCESS_DENIED: no such file");

    // After a start, the launch script's word decides; what the command printed never does.
    const struct {
        const char* name;
        QByteArray output;
        int status;
        bool refused;
    } exits[] = {
        {"the script could not enter the folder", "VANE_PROJECT_ACCESS_DENIED", 72, true},
        {"the command printed the marker", "VANE_PROJECT_ACCESS_DENIED", 72, false},
        {"the command printed a cwd error", "Error: EPERM: operation not permitted, uv_cwd", 0, false},
    };
    // With no failure text the fake launches again, so these runs have a process that can exit.
    f.launcher.failure.clear();
    for (const auto& e : exits) {
        f.launcher.output = e.output;
        const QUuid started = f.started(p);
        f.launcher.exit(f.launcher.servers.last()->pid(), e.status, e.refused);
        ASSERT_TRUE(f.settled(started)) << e.name;
        EXPECT_EQ(f.run(started).folderAccessDenied, e.refused) << e.name;
        EXPECT_EQ(f.run(started).exitCode, e.status) << e.name;
    }
}

TEST(TaskRunner, KeepsTheFortyNewestFinishedRunsAndEveryActiveOne) {
    Fixture f;
    const Project busy = taskProject("busy");
    const QUuid active = f.started(busy);
    const Project p = taskProject("shop");
    QList<QUuid> finished;
    // Set after the busy project's start, so that one keeps running while each later process ends
    // at once with status 0.
    f.launcher.exitAtOnce = 0;
    // One more than the forty finished runs that are kept, so exactly the first of them has to go.
    for (int i = 0; i < 41; ++i) {
        const QUuid id = f.started(p);
        // Each run has to be final before the next start, which would otherwise be refused because
        // the project is busy.
        ASSERT_TRUE(f.settled(id));
        finished.prepend(id);
    }
    // Forty finished runs and the active one: active runs do not count towards the forty.
    EXPECT_EQ(f.runner.runs().size(), 41);
    QList<QUuid> kept;
    for (const ProjectTaskRun& r : f.runner.runs())
        if (r.id != active) kept << r.id;
    EXPECT_EQ(kept, finished.mid(0, 40));
    EXPECT_EQ(f.runner.runs().last().id, active);  // the oldest, still there
}

TEST(TaskRunner, ShutdownCancelsEverythingAndRefusesNewStarts) {
    Fixture f;
    std::optional<bool> result;
    f.runner.shutdown([&](bool ok) { result = ok; });
    // Read straight after the call with no event loop in between, so the callback ran inside
    // shutdown().
    EXPECT_EQ(result, true);  // nothing active: at once
    EXPECT_FALSE(f.runner.start(taskProject("shop"), ProjectTaskKind::build));
    EXPECT_EQ(f.runner.notice(), "Application is terminating active tasks before quitting.");

    // The first runner goes on refusing starts after its shutdown, so the case with active runs
    // needs another one.
    Fixture g;
    const QUuid a = g.started(taskProject("a"));
    const QUuid b = g.started(taskProject("b"), ProjectTaskKind::lint);
    std::optional<bool> done;
    g.runner.shutdown([&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, true);
    EXPECT_EQ(g.run(a).phase, ProjectTaskPhase::cancelled);
    EXPECT_EQ(g.run(b).phase, ProjectTaskPhase::cancelled);
    EXPECT_TRUE(g.runner.isShuttingDown());
}

// On a loaded machine the stop's process look-ups alone can outlast the time limit: the limit is
// for the processes to end once signalled, so the program still quits after they are gone.
TEST(TaskRunner, AShutdownWaitsForAStopStillLookingUpItsProcesses) {
    Fixture f;
    const QUuid id = f.started(taskProject("shop"));
    std::atomic<bool> held{true};
    std::atomic<bool> looking{false};
    // Held in the stop's first look at /proc.
    f.table->unreadable = [&](const QString& path) {
        // Other paths pass at once; only a look at /proc is reported and held.
        if (!path.startsWith("/proc/")) return false;
        looking = true;
        while (held) QThread::yieldCurrentThread();
        // Once released, the path counts as readable, so the stop goes on as usual instead of
        // failing.
        return false;
    };
    // Also lets the stop go when an assertion ends the test early. It is declared after the
    // fixture and so runs first, before the fixture's destructor waits for the pool.
    const auto release = qScopeGuard([&] { held = false; });
    std::optional<bool> done;
    f.runner.shutdown([&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return looking.load(); }));
    // Twice the limit passes at one stroke while no signal has been sent yet, so a limit counted
    // from the call to shutdown() would have run out.
    f.now += std::chrono::milliseconds(2 * LocalProjectTaskRunner::kShutdownLimitMs);
    // These 300 ms are real time, given to the event loop so that a runner about to give up would
    // do so here.
    EXPECT_FALSE(waitUntil([&] { return done.has_value(); }, 300)) << "gave up while the stop was still looking";
    held = false;
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, true);
    EXPECT_EQ(f.run(id).phase, ProjectTaskPhase::cancelled);
}

TEST(TaskRunner, AShutdownThatCannotEndARunGivesUpAfterThreeSeconds) {
    Fixture f;
    const Project p = taskProject("shop");
    const QUuid id = f.started(p);
    // Withstands the polite signal and the forced one, so the stop comes back with the process
    // still there.
    f.table->update(f.launcher.servers.last()->pid(), [](FakeProcess& process) {
        process.ignoresTerm = true;
        process.unkillable = true;
    });
    std::optional<bool> done;
    f.runner.shutdown([&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return f.run(id).note.has_value(); }));  // the stop has failed
    EXPECT_EQ(f.run(id).phase, ProjectTaskPhase::running);
    EXPECT_FALSE(done.has_value());  // the clock has not moved: still waiting
    // The clock has stood still since the shutdown began, so this brings it exactly to the limit:
    // reaching it is enough to give up.
    f.now += std::chrono::milliseconds(LocalProjectTaskRunner::kShutdownLimitMs);
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, false);
    EXPECT_EQ(f.runner.notice(), "Not all tasks have finished. Check their status before quitting the application.");
    // Giving up takes the shutdown back, so the program goes on working and the run that would not
    // end still counts as active.
    EXPECT_FALSE(f.runner.isShuttingDown());
    EXPECT_FALSE(f.runner.start(p, ProjectTaskKind::test));  // refused as busy, no longer as shutting down
    EXPECT_EQ(f.runner.notice(), "This project already has an active task.");
}
