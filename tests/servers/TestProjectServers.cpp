// Starting, watching and stopping project servers on a fake process table.
#include "servers/ProcessManager.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeProjectLauncher.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// Drives ProcessManager through starts, exits and stops without touching real processes. One
// FakeProcessRunner is shared by the fake launcher and the manager, so a launched server appears
// in the same table that the manager scans and signals. The fixture's start and stop wait for the
// manager's callback and then for a running scan to finish; drain then delivers reports still
// queued for the main thread. After that the tests compare the message, the error and access
// marks, the commands launched and the signals sent.
const Tools kServerTools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}};
const QString kFolder = "/home/u/shop";

// Each call makes a new id, and the manager keeps its messages and marks by id. A test must
// therefore pass the same Project to start, stop and the checks. An empty port stands for a
// project without one.
Project shop(std::optional<qint64> port = 3000, const QString& command = "npm run dev") {
    Project p;
    p.id = QUuid::createUuid();
    p.name = "shop";
    p.path = kFolder;
    p.port = port;
    p.detectedCommand = command;
    return p;
}

// The order of the members matters. The launcher and the manager are built from fake, so it comes
// before them, and since members are destroyed in reverse, the manager goes before the launcher
// whose function it was given. The language is set first because messages are compared word for
// word in English.
struct ServersFixture {
    ScopedLanguage english{"en"};
    std::shared_ptr<FakeProcessRunner> fake = std::make_shared<FakeProcessRunner>();
    FakeProjectLauncher launcher{fake};
    std::unique_ptr<ProcessManager> manager = std::make_unique<ProcessManager>(fake, kServerTools);

    ServersFixture() { manager->setLauncher(launcher.launcher()); }
    // Lets a running scan finish before the manager is destroyed.
    ~ServersFixture() { waitUntil([&] { return !manager->isScanning(); }); }

    void settle() { waitUntil([&] { return !manager->isScanning(); }); }
    // Runs what is queued for the main thread (reports of exits seen on other threads).
    void drain() {
        // A handled event can queue another one, hence several rounds. There is no condition to
        // wait for, because callers also use this to show that a late report changes nothing.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // True once the manager has called back, false if the wait ran out. A start that is refused
    // because the launched server still runs does not call back, so use startProject directly to
    // test that case. The final settle keeps a scan from changing the state while it is being
    // checked.
    bool start(const Project& p) {
        bool done = false;
        manager->startProject(p, [&] { done = true; });
        const bool settled = waitUntil([&] { return done; });
        settle();
        return settled;
    }
    bool stop(const Project& p) {
        bool done = false;
        manager->stopProject(p, [&] { done = true; });
        const bool settled = waitUntil([&] { return done; });
        settle();
        return settled;
    }
    QString message(const Project& p) const { return manager->projectMessages().value(p.id); }
    bool failed(const Project& p) const { return manager->projectErrors().contains(p.id); }
    bool accessIssue(const Project& p) const { return manager->folderAccessIssues().contains(p.id); }
};

const QString kAccessText =
    "Unable to read project folder. Check the folder's permissions and that its disk is mounted, then select the "
    "folder again.";

}  // namespace

TEST(ProjectStart, LaunchesOnceAndWaitsForTheServerToShowUp) {
    ServersFixture f;
    const Project p = shop();
    f.manager->startProject(p);
    // The busy mark and the message are set before startProject returns, which is what lets the
    // second call be ignored.
    EXPECT_TRUE(f.manager->busyProjects().contains(p.id));
    EXPECT_EQ(f.message(p), "Running the command…");
    f.manager->startProject(p);  // busy: ignored
    ASSERT_TRUE(waitUntil([&] { return f.manager->busyProjects().isEmpty(); }));
    f.settle();
    EXPECT_EQ(f.launcher.commands, QStringList{"npm run dev"});
    EXPECT_EQ(f.message(p), "Command running; waiting for server…");
    EXPECT_TRUE(f.manager->hasLaunchedProject(p.id));
    EXPECT_FALSE(f.failed(p));
    // The pause before the first check goes through the fake runner, which adds up the 250 ms
    // asked for.
    EXPECT_EQ(f.fake->sleptMs(), 250);

    bool called = false;
    f.manager->startProject(p, [&] { called = true; });  // the launched server runs: refused
    EXPECT_FALSE(f.manager->busyProjects().contains(p.id));
    f.drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(f.launcher.commands.size(), 1);
}

TEST(ProjectStart, AListenerInTheFolderMeansAlreadyRunning) {
    ServersFixture f;
    // A process working in a subfolder of the project counts as the project's. The sibling's path
    // also begins with /home/u/shop, so a plain comparison of prefixes would match it as well.
    f.fake->add(fakeProcess(500, 1, "node server.js", {3000}, kFolder + "/web"));
    f.fake->add(fakeProcess(501, 1, "node other.js", {3000}, "/home/u/shop2"));  // a sibling, not ours
    const Project p = shop();
    ASSERT_TRUE(f.start(p));
    EXPECT_EQ(f.message(p), "Server for this project is already running.");
    EXPECT_TRUE(f.launcher.commands.isEmpty());
    EXPECT_FALSE(f.failed(p));
    EXPECT_FALSE(f.manager->hasLaunchedProject(p.id));
}

TEST(ProjectStart, LaunchFailuresAreMarkedAndAccessFailuresExplained) {
    ServersFixture f;
    const Project p = shop();
    f.launcher.failure = "Could not open folder /home/u/shop: Permission denied.";
    f.launcher.failureKind = ProjectCommandLauncher::Failure::folderUnreadable;
    ASSERT_TRUE(f.start(p));
    EXPECT_TRUE(f.failed(p));
    EXPECT_TRUE(f.accessIssue(p));
    EXPECT_EQ(f.message(p), kAccessText + "\nCould not launch command: " + f.launcher.failure);

    // The kind decides, whatever the text says.
    f.launcher.failure = "VANE_PROJECT_ACCESS_DENIED: spawn failed";
    f.launcher.failureKind = ProjectCommandLauncher::Failure::spawn;
    ASSERT_TRUE(f.start(p));  // a new start clears both marks first
    EXPECT_TRUE(f.failed(p));
    EXPECT_FALSE(f.accessIssue(p));
    EXPECT_EQ(f.message(p), "Could not launch command: VANE_PROJECT_ACCESS_DENIED: spawn failed");
    EXPECT_TRUE(f.manager->busyProjects().isEmpty());
}

// A folder that is gone is said so, whole: no permissions to check, no error text after it.
TEST(ProjectStart, AMissingFolderIsSaidToBeGone) {
    ServersFixture f;
    const Project p = shop();
    f.launcher.failure = "Could not open folder /home/u/shop: No such file or directory.";
    f.launcher.failureKind = ProjectCommandLauncher::Failure::folderMissing;
    ASSERT_TRUE(f.start(p));
    EXPECT_TRUE(f.failed(p));
    EXPECT_TRUE(f.accessIssue(p)) << "the row offers to choose the folder again";
    EXPECT_EQ(f.message(p), "The project folder is gone (moved, deleted or its disk unmounted). Choose the folder again.");
}

TEST(ProjectStart, ExitsAreReportedOnceByStatus) {
    const struct {
        const char* name;
        int status;
        QByteArray output;
        bool refused;  // the launch script said it could not enter the folder
        bool error;
        bool access;
        // Null when the row shows the output alone, as for the single line "boom", which would
        // otherwise appear twice.
        const char* cause = nullptr;  // put before the output, where the row shows it
    } cases[] = {
        {"clean exit", 0, "containers up", false, false, false},
        {"failure", 1, "boom", false, true, false},
        {"failure after an access denial", 72, "VANE_PROJECT_ACCESS_DENIED", true, true, true},
        // What a server prints is its own, even the launch script's marker or a tool's cwd error.
        {"the marker in the server's own output", 72, "VANE_PROJECT_ACCESS_DENIED", false, true, false},
        {"a tool's cwd error", 1, "Error: EPERM: operation not permitted, uv_cwd", false, true, false},
        {"a traceback ends with its cause", 1,
         "Traceback (most recent call last):\n  File \"/home/u/shop/app.py\", line 9, in <module>\n"
         "    server.bind((\"127.0.0.1\", 3000))\n    ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\n"
         "OSError: [Errno 98] Address already in use\n\n",
         false, true, false, "OSError: [Errno 98] Address already in use"},
        {"coloured lines and a closing brace", 1,
         "\x1b[31merror\x1b[39m Command failed.\n\x1b[1m\x1b[31mError: listen EADDRINUSE: address already in use "
         ":::3000\x1b[0m\n}\n",
         false, true, false, "Error: listen EADDRINUSE: address already in use :::3000"},
    };
    for (const auto& c : cases) {
        ServersFixture f;
        const Project p = shop();
        f.launcher.output = c.output;
        ASSERT_TRUE(f.start(p)) << c.name;
        const qint32 pid = f.launcher.servers.first()->pid();
        int changes = 0;
        // Connected after the start, so the changes made by the launch are not counted and the
        // wait below reacts to the exit.
        QObject::connect(f.manager.get(), &ProcessManager::changed, [&] { ++changes; });
        f.launcher.exit(pid, c.status, c.refused);
        ASSERT_TRUE(waitUntil([&] { return !f.manager->hasLaunchedProject(p.id) && changes > 0; })) << c.name;
        f.settle();
        EXPECT_EQ(f.failed(p), c.error) << c.name;
        EXPECT_EQ(f.accessIssue(p), c.access) << c.name;
        // For the traceback this gives "Command exited with code 1. ", the OSError line, a line
        // break and then the whole trimmed output. In the coloured case the cause has lost its
        // colour codes and skips the closing brace, while the output after it keeps its codes.
        const QString exitText = "Command exited with code " + QString::number(c.status) + ". " +
                                 (c.cause ? QString(c.cause) + "\n" : QString()) + QString::fromUtf8(c.output).trimmed();
        const QString expected = c.status == 0 ? "Command finished; checking server…"
                                               : (c.access ? kAccessText + "\n" + exitText : exitText);
        EXPECT_EQ(f.message(p), expected) << c.name;
    }
}

TEST(ProjectStart, AnExitWithinTheFirstCheckIsHandledOnce) {
    ServersFixture f;
    const Project p = shop();
    f.launcher.exitAtOnce = 1;
    // The output has 1503 characters and the message keeps the last 1200 of them: 1197 times x and
    // END.
    f.launcher.output = QByteArray(1500, 'x') + "END";
    ASSERT_TRUE(f.start(p));
    // The same exit can be noticed twice, by the check that belongs to the start and by the queued
    // report. The second must leave the message and the marks as they are.
    f.drain();  // the receiver's queued report arrives too
    EXPECT_TRUE(f.failed(p));
    EXPECT_EQ(f.message(p), "Command exited with code 1. " + QString(1197, 'x') + "END");
    EXPECT_FALSE(f.manager->hasLaunchedProject(p.id));
    EXPECT_TRUE(f.manager->busyProjects().isEmpty());
}

TEST(ProjectStop, StopsTheLaunchedServerTreeQuietlyAndFreesThePort) {
    ServersFixture f;
    const Project p = shop();
    f.launcher.ports = {3000};
    ASSERT_TRUE(f.start(p));
    const qint32 shell = f.launcher.servers.first()->pid();
    // The child is added after the start and holds no port itself, so the stop has to find it
    // through its parent.
    f.fake->add(fakeProcess(710, shell, "node server.js", {}, kFolder));
    f.manager->stopProject(p);
    EXPECT_EQ(f.message(p), "Stopping the server…");
    f.manager->stopProject(p);  // busy: ignored
    ASSERT_TRUE(waitUntil([&] { return f.manager->busyProjects().isEmpty(); }));
    f.settle();
    f.drain();  // the server's exit report, if any, arrives
    EXPECT_EQ(f.message(p), "Server stopped.");  // the exit during the stop adds nothing
    EXPECT_FALSE(f.failed(p));
    EXPECT_FALSE(f.manager->hasLaunchedProject(p.id));
    // The comparison covers the order and the signal too: the parent comes before its child, and
    // neither needs a SIGKILL.
    const QList<FakeProcessRunner::Sent> expected{{shell, SIGTERM}, {710, SIGTERM}};
    EXPECT_EQ(f.fake->sent(), expected);
}

TEST(ProjectStop, SignalsOnlyTheProjectsOwnListenersAndReportsWhatIsLeft) {
    const struct {
        const char* name;
        QList<FakeProcess> table;
        // The port changes the meaning of finding nothing. With port 3000 known to be free the
        // stop counts as done, but without a port the manager cannot tell and reports an error.
        std::optional<qint64> port;
        QString command;
        QString message;
        bool error;
        QList<qint32> signalled;
    } cases[] = {
        {"nothing at all", {}, std::nullopt, "npm run dev",
         "No process belonging to this project was found. Foreign process on the same port was not stopped.", true,
         {}},
        {"free port: nothing was running", {}, 3000, "npm run dev", "Server stopped.", false, {}},
        {"foreign folder on the port",
         {fakeProcess(500, 1, "node x.js", {3000}, "/home/u/other")}, 3000, "npm run dev",
         "No process belonging to this project was found. Foreign process on the same port was not stopped.", true,
         {}},
        {"another user's listener in the folder",
         {[] {
             auto p = fakeProcess(500, 1, "node x.js", {3000}, kFolder);
             // The folder and the port both match here, so the different user is the one thing
             // that keeps this process from being signalled.
             p.uid = 1001;
             return p;
         }()},
         3000, "npm run dev",
         "No process belonging to this project was found. Foreign process on the same port was not stopped.", true,
         {}},
        {"own listener with its launcher",
         {fakeProcess(400, 1, "npm run dev", {}, kFolder), fakeProcess(401, 400, "node server.js", {3000}, kFolder)},
         3000, "npm run dev", "Server stopped.", false, {400, 401}},
        {"a listener whose folder is unknown keeps the port taken",
         {fakeProcess(401, 1, "node server.js", {3000}, kFolder), [] {
              auto p = fakeProcess(402, 1, "node hidden.js", {3000});
              // Without a working folder the process cannot be tied to the project, so it gets no
              // signal. It still holds port 3000 after 401 has ended, and that turns the stop into
              // an error.
              p.cwd.reset();
              return p;
          }()},
         3000, "npm run dev",
         "Port 3000 is still in use. Server may have been restarted by a watcher or another process.", true, {401}},
        {"compose",
         {fakeProcess(401, 1, "docker compose up", {3000}, kFolder)}, 3000, "docker compose up -d",
         "Local Docker Compose command completed. Containers may still be running; stop them in Docker or run "
         "docker compose down.",
         false, {401}},
    };
    for (const auto& c : cases) {
        ServersFixture f;
        for (const FakeProcess& p : c.table) f.fake->add(p);
        const Project p = shop(c.port, c.command);
        ASSERT_TRUE(f.stop(p)) << c.name;
        EXPECT_EQ(f.message(p), c.message) << c.name;
        EXPECT_EQ(f.failed(p), c.error) << c.name;
        QList<qint32> signalled;
        for (const auto& s : f.fake->sent()) signalled << s.pid;
        EXPECT_EQ(signalled, c.signalled) << c.name;
        EXPECT_TRUE(f.manager->busyProjects().isEmpty()) << c.name;
    }
}

// The launched command daemonised: its launcher ended and the server, now working in /, listens
// on the project's port. A listener started there since the launch is the project's; one from
// before the launch, or another user's, stays foreign.
TEST(ProjectStop, AServerThatDaemonisedIsTheProjectsWhenItStartedOnItsPortSinceTheLaunch) {
    const struct {
        const char* name;
        qint64 startedAfterLaunch;  // ticks, negative: before
        quint32 uid;
        bool stopped;
    } cases[] = {
        {"started since the launch", 10, 1000, true},
        {"listening from before the launch", -10, 1000, false},
        {"another user's", 10, 1001, false},
    };
    for (const auto& c : cases) {
        ServersFixture f;
        const Project p = shop();
        ASSERT_TRUE(f.start(p)) << c.name;
        // Kept for its identity: the start time of the launched process is the reference for the
        // daemon's start time below.
        const auto launched = f.launcher.servers.first();
        ASSERT_TRUE(launched->identity()) << c.name;
        f.launcher.exit(launched->pid(), 0);
        // The manager must have handled the end of the launcher before the stop, as it would with
        // a command that has gone to the background.
        f.drain();
        // With parent 1 and folder / neither the process tree nor the working folder leads to the
        // project. What remains is the port, the user and the start time.
        auto daemon = fakeProcess(900, 1, "node server.js", {3000}, "/");
        daemon.startTicks = launched->identity()->started + c.startedAfterLaunch;
        daemon.uid = c.uid;
        f.fake->add(daemon);
        ASSERT_TRUE(f.stop(p)) << c.name;
        QList<qint32> signalled;
        for (const auto& s : f.fake->sent()) signalled << s.pid;
        EXPECT_EQ(signalled, c.stopped ? QList<qint32>{900} : QList<qint32>{}) << c.name;
        EXPECT_EQ(f.message(p), c.stopped ? "Server stopped."
                                          : "No process belonging to this project was found. Foreign process on the "
                                            "same port was not stopped.")
            << c.name;
    }
}

TEST(ProjectStop, AMatchedListenerIsStoppedThroughItsLauncherTreeWhileItIsTheScannedProcess) {
    const struct {
        const char* name;
        std::function<void(FakeProcessRunner&)> change;  // between the scan and the stop
        // The launcher 400 is signalled along with the listener 401. When 401 turns out to be
        // another process, the list is empty: 400 is left alone too, although it still works in
        // the project folder.
        QList<FakeProcessRunner::Sent> sent;
    } cases[] = {
        {"unchanged", [](FakeProcessRunner&) {}, {{400, SIGTERM}, {401, SIGTERM}}},
        // The server ended and a new process of the user got its pid within the same second.
        {"pid reused", [](FakeProcessRunner& m) { m.update(401, [](FakeProcess& p) { p.startTicks = 424242; }); }, {}},
    };
    for (const auto& c : cases) {
        ServersFixture f;
        f.fake->add(fakeProcess(400, 1, "pnpm dev", {}, kFolder));
        f.fake->add(fakeProcess(401, 400, "node vite.js", {5999}, kFolder));
        // The scan records the listener as it is now. The stop can then notice that pid 401 has a
        // different start time and is no longer the process that was matched.
        f.manager->scanActivePorts();
        f.settle();
        // One entry for two processes: 401 listens on a port, 400 does not.
        ASSERT_EQ(f.manager->devProcesses().size(), 1) << c.name;
        c.change(*f.fake);
        Project p = shop(std::nullopt);
        // The project has no port here, so this pid is its link to the scanned listener.
        p.activePid = 401;
        ASSERT_TRUE(f.stop(p)) << c.name;
        EXPECT_EQ(f.fake->sent(), c.sent) << c.name;
        EXPECT_EQ(f.message(p), c.sent.isEmpty() ? "No process belonging to this project was found. Foreign process "
                                                   "on the same port was not stopped."
                                                 : "Server stopped.")
            << c.name;
    }
}

TEST(ProjectStop, AWatcherThatRestartsTheServerKeepsTheLaunchedEntryAndTheError) {
    ServersFixture f;
    const Project p = shop();
    f.launcher.ports = {3000};
    ASSERT_TRUE(f.start(p));
    const qint32 shell = f.launcher.servers.first()->pid();
    // The launched process withstands the stop and goes on holding port 3000. The stop must still
    // call back, and the launched entry has to stay so that the manager does not lose track of a
    // server that is running.
    f.fake->update(shell, [](FakeProcess& proc) { proc.ignoresTerm = true; proc.unkillable = true; });
    ASSERT_TRUE(f.stop(p));
    EXPECT_TRUE(f.failed(p));
    EXPECT_TRUE(f.manager->hasLaunchedProject(p.id));
}

TEST(ProjectStop, ALaunchWhoseIdentityWasNotReadIsStillStoppedOrKept) {
    // /proc gave no answer right after the launch; the server is not listening yet.
    for (const bool procFailsAgain : {false, true}) {
        ServersFixture f;
        f.manager->setLauncher([&](const ServerControl& control, const Project& project, const QString& command) {
            // The fake launches as usual, and its server is then wrapped in a new one with the
            // same pid, output tail and lifecycle but no identity. The exit is still reported
            // through the shared lifecycle, while the stop has no recorded start time to compare
            // with.
            const auto s = f.launcher.launch(control, project, command).server;
            return ProjectCommandLauncher::Result{
                std::make_shared<OwnedServer>(s->pid(), s->tail(), std::nullopt, nullptr, s->lifecycle()), {}};
        });
        const Project p = shop();
        ASSERT_TRUE(f.start(p));
        const qint32 shell = f.launcher.servers.first()->pid();
        // Set after the start, so the launch itself goes through and the failure first shows
        // during the stop.
        if (procFailsAgain) f.fake->unreadable = [](const QString& path) { return path.startsWith("/proc/"); };
        ASSERT_TRUE(f.stop(p));
        f.drain();
        if (procFailsAgain) {
            EXPECT_EQ(f.message(p), "Unable to read process state (/proc cannot be read). Nothing was stopped.");
            EXPECT_TRUE(f.failed(p));
            EXPECT_TRUE(f.manager->hasLaunchedProject(p.id));
            // An unreadable process table must not pass for an empty one: the process is still
            // there, so its entry is kept as well.
            EXPECT_TRUE(f.fake->exists(shell));
        } else {
            EXPECT_EQ(f.message(p), "Server stopped.");
            EXPECT_FALSE(f.failed(p));
            EXPECT_FALSE(f.fake->exists(shell));
            // Once /proc answers again, the missing identity does not block the stop, and a single
            // SIGTERM is enough.
            EXPECT_EQ(f.fake->sent(), (QList<FakeProcessRunner::Sent>{{shell, SIGTERM}}));
        }
    }
}

TEST(ProjectStop, AFailingProcessLookUpIsReportedNeverAsStopped) {
    // /proc stops answering before the stop's looks: the project keeps its server and the
    // message says why, with or without a port.
    for (const std::optional<qint64> port : {std::optional<qint64>(), std::optional<qint64>(3000)}) {
        ServersFixture f;
        const Project p = shop(port, "npm run dev");
        f.launcher.ports = {3000};
        ASSERT_TRUE(f.start(p));
        const qint32 shell = f.launcher.servers.first()->pid();
        // Gives the launched shell a child, so the check for sent signals below covers a whole
        // tree and not just one process.
        f.fake->add(fakeProcess(710, shell, "node server.js", {}, kFolder));
        f.fake->unreadable = [](const QString& path) { return path.startsWith("/proc/"); };
        // The callback has to come even when nothing can be read; otherwise the project would stay
        // busy and this wait would run out.
        ASSERT_TRUE(f.stop(p));
        f.drain();
        EXPECT_EQ(f.message(p), "Unable to read process state (/proc cannot be read). Nothing was stopped.");
        EXPECT_TRUE(f.failed(p));
        EXPECT_TRUE(f.manager->hasLaunchedProject(p.id));
        EXPECT_TRUE(f.fake->sent().isEmpty());
    }
}
