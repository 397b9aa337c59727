/*
 * Runs ProcessManager against a made-up process table, from parsing lsof's text to publishing rows
 * and stopping a listener. Most tests fill the fake, scan, change the fake and then scan or stop
 * again, because a stop is judged against the identities kept by the latest scan. Scans and stops
 * work off the test's thread, so Fixture waits for them before anything is read, and Gate holds a
 * tool run when a test needs work in flight. Outcomes are read from the rows, the messages per pid
 * and the list of signals sent.
 */
#include "servers/ProcessManager.h"
#include "support/FakeProcessRunner.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace {

const Tools kManagerTools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}};
// Has to match the scan's command word for word, joined by single spaces. Both the counting in
// listings() and the canned answers go by this string, so a changed flag in the scan must be
// changed here too.
const QString kListing = "/usr/bin/lsof -w -iTCP -sTCP:LISTEN -n -P";

// Everything made here shares one folder, so a launcher and its server look like one project.
// Without ports it is a process that does not listen, such as a shell or npm above the server.
FakeProcess server(qint32 pid, qint32 ppid, const QString& args, QList<int> ports = {}) {
    return fakeProcess(pid, ppid, args, ports, "/home/u/shop");
}

struct Fixture {
    std::shared_ptr<FakeProcessRunner> fake = std::make_shared<FakeProcessRunner>();
    std::unique_ptr<ProcessManager> manager = std::make_unique<ProcessManager>(fake, kManagerTools);
    int completed = 0;

    Fixture() {
        QObject::connect(manager.get(), &ProcessManager::scanCompleted, [this] { ++completed; });
    }
    bool scan() {
        manager->scanActivePorts();
        return waitUntil([&] { return !manager->isScanning(); });
    }
    int listings() {
        int n = 0;
        for (const auto& r : fake->runs()) n += r.join(' ') == kListing;
        return n;
    }
    QString stop(const ActivePortProcess& row) {
        bool done = false;
        manager->stopProcess(row, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        // A finished stop can be followed by a new scan. Waiting for it too means that
        // devProcesses() read after this call is settled.
        waitUntil([&] { return !manager->isScanning(); });
        return manager->processMessages().value(row.pid);
    }
    // Gives the first row of the pid, which is its lowest port as rows go by port. An unlisted pid
    // gives an empty row.
    ActivePortProcess row(qint32 pid) const {
        for (const auto& r : manager->devProcesses())
            if (r.pid == pid) return r;
        return {};
    }
};

// Holds tool runs until opened, to keep work in flight.
struct Gate {
    std::promise<void> release;
    std::shared_future<void> opened = release.get_future().share();
    // Atomic because the thread of the tool run sets it while the test's thread polls it. It is
    // set before the wait, so true means the run has been reached, not that it has finished.
    std::atomic<bool> entered{false};
    void hold() {
        entered = true;
        opened.wait();
    }
    void open() { release.set_value(); }
};

}  // namespace

TEST(PortScanParsing, CapturedListingGivesDevelopmentListenersByPort) {
    const auto rows = ProcessManager::parseLsofOutput(processFixture("lsof-listen.txt"));
    QStringList got;
    for (const auto& r : rows)
        got.append(QString("%1 %2 %3 %4 %5").arg(r.command).arg(r.pid).arg(r.port).arg(r.user, r.ipType));
    const QStringList expected{
        "node 7653 3000 root IPv4",      // IPv4 and IPv6 of one socket: one row, the first TYPE
        "node 7657 4000 nobody IPv4",
        "vite 7654 5173 root IPv4",      // same port keeps lsof's order
        "python3 1029 5173 anna IPv4",
        "nodemon 1023 5174 anna IPv6",   // "node" inside the name; IPv6 NAME in brackets
        "postgres 881 8000 postgres IPv4",  // not a dev command, but a dev port
        "node 7653 8080 root IPv4",
        "java 1030 9001 anna IPv6",
        "gopls 1024 37411 anna IPv4",
    };
    EXPECT_EQ(got, expected);
    for (const auto& r : rows) {
        // The listing alone knows neither the command line nor the folder, so the parser repeats
        // the command and leaves the folder unset. The scan fills both in later.
        EXPECT_EQ(r.fullCommand, r.command);
        EXPECT_FALSE(r.cwd);
    }
}

TEST(PortScanParsing, DevPortOrCommandFilter) {
    // Either test is enough: nodemon passes by name on an arbitrary port, postgres passes on 8000
    // by port alone, and with 5432 it fails both.
    EXPECT_TRUE(ProcessManager::isTargetDevPortOrCommand("nodemon", 41234));
    EXPECT_TRUE(ProcessManager::isTargetDevPortOrCommand("postgres", 8000));
    EXPECT_FALSE(ProcessManager::isTargetDevPortOrCommand("postgres", 5432));
    EXPECT_FALSE(ProcessManager::isTargetDevPortOrCommand("java", 7001));
    EXPECT_TRUE(ProcessManager::parseLsofOutput("").isEmpty());
    EXPECT_TRUE(ProcessManager::parseLsofOutput("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n").isEmpty());
}

TEST(PortScan, PublishesEnrichedListenersLookingUpEachToolOnce) {
    Fixture f;
    f.fake->uid = 1000;
    auto shop = server(700, 1, "node /home/u/shop/node_modules/.bin/vite --port 5173", {5173, 8080});
    shop.comm = "node";
    f.fake->add(shop);
    auto hidden = server(701, 1, "node other.js", {3000});
    // A folder that cannot be read must not cost the row: 701 is still expected below, only
    // without a folder.
    hidden.cwd.reset();
    f.fake->add(hidden);
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.completed, 1);
    EXPECT_FALSE(f.manager->scanError());
    // Ordered by port and not by pid, so 701 on 3000 comes first. Process 700 gets one row for
    // each of its two ports, with the same facts in both.
    const QList<ActivePortProcess> expected{
        ActivePortProcess(701, "node", "node other.js", 3000, "user1000", "IPv4"),
        ActivePortProcess(700, "node", "node /home/u/shop/node_modules/.bin/vite --port 5173", 5173,
                          "user1000", "IPv4", "/home/u/shop"),
        ActivePortProcess(700, "node", "node /home/u/shop/node_modules/.bin/vite --port 5173", 8080,
                          "user1000", "IPv4", "/home/u/shop"),
    };
    EXPECT_EQ(f.manager->devProcesses(), expected);
    // One listing, whatever the number of ports and pids; identities come from /proc.
    EXPECT_EQ(f.fake->runs().size(), 1);
}

TEST(PortScan, AnnouncesOnlyScansThatChangedSomething) {
    Fixture f;
    f.fake->add(server(700, 1, "node a.js", {5173}));
    QSignalSpy spy(f.manager.get(), &ProcessManager::changed);
    ASSERT_TRUE(f.scan());
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.completed, 2);  // the hub still syncs after every scan
    // Neither port nor pid changes here, so the folder alone has to count as a change, and this
    // scan has to read it afresh.
    f.fake->update(700, [](FakeProcess& p) { p.cwd = "/home/u/other"; });
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(spy.count(), 2);
}

// ps reads the files of every process of the machine: a scan never runs it, however long it
// repeats, and a new listener or a reused pid is identified from its own /proc files.
TEST(PortScan, RepeatedScansStartNoPs) {
    Fixture f;
    f.fake->add(server(700, 1, "node a.js", {5173}));
    // Many rounds, so that a ps run only now and then would show up as well.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(f.scan());
    f.fake->add(server(701, 1, "node b.js", {5174}));
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.manager->scan().scannedIdentities().value(701).owner, 1000u);
    // The pid now belongs to a new process: the scan's identity is the new one's, so a stop acts
    // on the process the latest scan listed (a stale identity would refuse it as changed).
    const auto old = f.row(700);
    f.fake->update(700, [](FakeProcess& p) { p.started = "Mon Dec 14 07:00:00 2026"; });
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.fake->runsOf("/ps", "-o"), 0);
    EXPECT_EQ(f.stop(old), QString("Zatrzymano."));
    const QList<FakeProcessRunner::Sent> expected{{700, SIGTERM}};
    EXPECT_EQ(f.fake->sent(), expected);
}

TEST(PortScan, FailuresKeepThePreviousList) {
    const struct {
        const char* name;
        ProcessRun answer;
        QString error;
    } cases[] = {
        {"cannot start", [] { ProcessRun r; r.error = "No such file or directory"; return r; }(),
         "Nie można odświeżyć serwerów: No such file or directory"},
        {"exit 2", FakeProcessRunner::exited(2, "lsof: WARNING\n"),
         "Odczyt serwerów nie powiódł się (lsof: 2). Wyświetlany stan może być nieaktualny."},
        {"exit 1 with text", FakeProcessRunner::exited(1, "lsof: unknown protocol\n"),
         "Odczyt serwerów nie powiódł się (lsof: 1). Wyświetlany stan może być nieaktualny."},
        {"timed out", [] { ProcessRun r; r.outcome = ProcessRun::Outcome::TimedOut; return r; }(),
         "Odczyt serwerów nie powiódł się (lsof: przekroczono limit czasu). Wyświetlany stan może być "
         "nieaktualny."},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.fake->add(server(700, 1, "node a.js", {5173}));
        ASSERT_TRUE(f.scan());
        const auto before = f.manager->devProcesses();
        ASSERT_EQ(before.size(), 1);
        // Replaces the listing's answer only after one good scan, so there is a list to keep.
        f.fake->can(kListing, c.answer);
        ASSERT_TRUE(f.scan());
        EXPECT_EQ(f.manager->scanError(), c.error) << c.name;
        EXPECT_EQ(f.manager->devProcesses(), before) << c.name;
        // Still the one from the first scan: a failed scan ends without reporting completion.
        EXPECT_EQ(f.completed, 1) << c.name;
    }
}

TEST(PortScan, EmptyResultsClearAnEarlierError) {
    // Exit 1 with only blanks is how lsof says that nothing matched, so it counts as an empty
    // list. The same code with text is a failure, as the cases above show.
    for (const ProcessRun& empty : {FakeProcessRunner::exited(1, "  \n"),
                                    FakeProcessRunner::exited(0, "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n")}) {
        Fixture f;
        f.fake->add(server(700, 1, "node a.js", {5173}));
        f.fake->can(kListing, FakeProcessRunner::exited(3, ""));
        ASSERT_TRUE(f.scan());
        ASSERT_TRUE(f.manager->scanError());
        f.fake->can(kListing, empty);
        ASSERT_TRUE(f.scan());
        EXPECT_FALSE(f.manager->scanError());
        EXPECT_TRUE(f.manager->devProcesses().isEmpty());
        // Only the second scan counts, since the first one failed with exit 3.
        EXPECT_EQ(f.completed, 1);
    }
}

TEST(PortScan, RowsAreNamedByTheKernelNotByLsofsCutColumn) {
    Fixture f;
    auto uvicorn = server(700, 1, "/home/u/.venv/bin/uvicorn-dev-server app:app", {8000});
    // The kernel keeps 15 characters of a name, so even its own form is cut here. The full 18
    // characters expected below have to come from the command line.
    uvicorn.comm = "uvicorn-dev-server";  // lsof shows "uvicorn-d", the kernel "uvicorn-dev-ser"
    f.fake->add(uvicorn);
    auto spaced = server(701, 1, "next server", {3000});
    spaced.comm = "next server";  // lsof shows "next\x20s"
    f.fake->add(spaced);
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.row(700).command, "uvicorn-dev-server");
    EXPECT_EQ(f.row(701).command, "next server");
}

TEST(PortScan, AHangingPsDoesNotHoldTheScan) {
    Fixture f;
    f.fake->add(server(700, 1, "node a.js", {5173}));
    ProcessRun hung;
    hung.outcome = ProcessRun::Outcome::TimedOut;
    // This answer is met only if the scan asks ps about 700. The folder and the identity are
    // expected all the same, and no error.
    f.fake->can("/usr/bin/ps -o pid=,uid=,stat= -p 700", hung);
    ASSERT_TRUE(f.scan());
    ASSERT_EQ(f.manager->devProcesses().size(), 1);
    EXPECT_EQ(f.manager->devProcesses()[0].cwd, "/home/u/shop");
    EXPECT_TRUE(f.manager->scan().scannedIdentities().contains(700));
    EXPECT_FALSE(f.manager->scanError());
    EXPECT_EQ(f.completed, 1);
}

TEST(PortScan, RequestsDuringAScanCollapseIntoOne) {
    Fixture f;
    Gate gate;
    f.fake->beforeRun = [&](const QStringList& run) {
        // Holds only the first listing. By the second one entered is already true, so it runs
        // straight through.
        if (run.join(' ') == kListing && !gate.entered) gate.hold();
    };
    f.manager->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    // The five requests arrive while the first listing is held and are answered by one further
    // scan, which gives two listings and two completions instead of six.
    for (int i = 0; i < 5; ++i) f.manager->scanActivePorts();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return f.completed == 2 && !f.manager->isScanning(); }));
    // Delivers whatever is still queued, so that a surplus completion would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.listings(), 2);
    EXPECT_EQ(f.completed, 2);
}

TEST(PortScan, NothingIsPublishedAfterTheManagerIsGone) {
    Fixture f;
    Gate gate;
    f.fake->beforeRun = [&](const QStringList&) { gate.hold(); };
    f.fake->add(server(700, 1, "node a.js", {5173}));
    f.manager->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    // The manager goes while its tool run is still held. The gate must open before the wait for
    // the thread pool, or that wait would never end. Fixture itself lives on, so a late completion
    // could still be counted.
    f.manager.reset();
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.completed, 0);
}

TEST(ListenerStop, StopsTheLauncherTreeAndReportsStopped) {
    Fixture f;
    f.fake->add(server(600, 1, "sh -c npm run dev"));
    f.fake->add(server(601, 600, "npm run dev"));
    f.fake->add(server(602, 601, "node server.js", {3000}));
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.stop(f.row(602)), QString("Zatrzymano."));
    // The stop climbs from the listener 602 over its parents to 600, whose parent is pid 1, and
    // signals from the top down, so the launcher is told before the server it started.
    const QList<FakeProcessRunner::Sent> expected{{600, SIGTERM}, {601, SIGTERM}, {602, SIGTERM}};
    EXPECT_EQ(f.fake->sent(), expected);
    EXPECT_TRUE(f.manager->busyPIDs().isEmpty());
    EXPECT_TRUE(f.manager->devProcesses().isEmpty());  // rescanned
}

TEST(ListenerStop, SignalsNothingWhenTheProcessChangedSinceTheScan) {
    const struct {
        const char* name;
        std::function<void(FakeProcessRunner&)> change;
    } cases[] = {
        {"pid reused", [](FakeProcessRunner& m) {
             m.update(602, [](FakeProcess& p) { p.started = "Mon Dec 14 07:00:00 2026"; });
         }},
        {"pid reused within the same second", [](FakeProcessRunner& m) {
             // The start time as text stays the same here, so only the finer tick count tells the
             // new process from the old one.
             m.update(602, [](FakeProcess& p) { p.startTicks = 81234537; });
         }},
        {"moved to another port", [](FakeProcessRunner& m) {
             // The same process with the same identity, but the row's port 3000 is no longer its
             // own, which is reason enough to refuse.
             m.update(602, [](FakeProcess& p) { p.ports = {3001}; });
         }},
        {"gone", [](FakeProcessRunner& m) { m.remove(602); }},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.fake->add(server(602, 1, "node server.js", {3000}));
        ASSERT_TRUE(f.scan());
        const auto row = f.row(602);
        c.change(*f.fake);
        EXPECT_EQ(f.stop(row), QString("Proces zmienił się od ostatniego skanu. Odświeżono stan.")) << c.name;
        EXPECT_TRUE(f.fake->sent().isEmpty()) << c.name;
    }
}

TEST(ListenerStop, UnreadableIdentityAtScanMeansChanged) {
    Fixture f;
    f.fake->add(server(602, 1, "node server.js", {3000}));
    f.fake->unreadable = [](const QString& path) { return path == "/proc/602/status"; };
    ASSERT_TRUE(f.scan());
    ASSERT_EQ(f.manager->devProcesses().size(), 1);
    ASSERT_FALSE(f.manager->scan().scannedIdentities().contains(602));
    // Readable again before the stop, so the refusal comes from the identity missing at scan time
    // and not from a read that fails now.
    f.fake->unreadable = nullptr;
    EXPECT_EQ(f.stop(f.row(602)), QString("Proces zmienił się od ostatniego skanu. Odświeżono stan."));
    EXPECT_TRUE(f.fake->sent().isEmpty());
}

TEST(ListenerStop, AFailedLookUpIsReportedWithItsCauseNotAsAChange) {
    Fixture f;
    f.fake->add(server(601, 1, "npm run dev"));
    f.fake->add(server(602, 601, "node server.js", {3000}));
    ASSERT_TRUE(f.scan());
    // /proc stops answering after the scan.
    f.fake->unreadable = [](const QString& path) { return path.startsWith("/proc/"); };
    EXPECT_EQ(f.stop(f.row(602)),
              QString("Nie można odczytać stanu procesów (nie można odczytać /proc). Niczego nie zatrzymano."));
    EXPECT_TRUE(f.fake->sent().isEmpty());
}

// A Stop of a server that ignores SIGTERM reads identities, parents and descendants from /proc:
// a ps run for each took seconds on a loaded machine. The identity rule still holds: a process
// that took a target's pid is never signalled.
TEST(ListenerStop, AStopOfAServerThatIgnoresTermStartsNoPs) {
    Fixture f;
    f.fake->add(server(600, 1, "sh -c npm run dev"));
    f.fake->add(server(601, 600, "npm run dev"));
    auto stubborn = server(602, 601, "node server.js", {3000});
    stubborn.ignoresTerm = true;
    f.fake->add(stubborn);
    auto worker = server(603, 602, "node worker.js");
    worker.ignoresTerm = true;
    f.fake->add(worker);
    ASSERT_TRUE(f.scan());
    // The scan's own runs are left out, so the loop at the end looks only at what the stop
    // started.
    const qsizetype before = f.fake->runs().size();
    // The launcher's shell ended at the TERM and its pid went to another program of the user's
    // before the KILL.
    f.fake->afterSignal = [&](qint32 pid, int signal) {
        // Acts once, on the TERM to 600. The pid comes back at once with another start tick count,
        // so it exists when the KILL round begins but is no longer the process that was a target.
        if (pid != 600 || signal != SIGTERM) return;
        auto other = server(600, 1, "vim notes.txt");
        other.startTicks = 99999999;
        f.fake->add(other);
    };
    EXPECT_EQ(f.stop(f.row(602)), QString("Zatrzymano."));
    // The KILL round reaches only 602 and 603, which ignored the TERM. 601 has ended, and 600 now
    // belongs to another program, which must survive.
    const QList<FakeProcessRunner::Sent> expected{{600, SIGTERM}, {601, SIGTERM}, {602, SIGTERM}, {603, SIGTERM},
                                                  {602, SIGKILL}, {603, SIGKILL}};
    EXPECT_EQ(f.fake->sent(), expected);
    EXPECT_TRUE(f.fake->exists(600));
    for (const QStringList& run : f.fake->runs().mid(before))
        EXPECT_FALSE(run.value(0).endsWith("/ps")) << run.join(' ').toStdString();
}

TEST(ListenerStop, AnotherUsersListenerIsNeverSignalled) {
    // The program runs as root here only to see the other user's socket; its own user is 1000.
    for (bool folderReadable : {true, false}) {
        Fixture f;
        f.fake->uid = 0;
        auto foreign = server(602, 1, "node server.js", {3000});
        foreign.uid = 1001;
        if (!folderReadable) foreign.cwd.reset();
        f.fake->add(foreign);
        ASSERT_TRUE(f.scan());
        const auto row = f.row(602);
        ASSERT_EQ(row.pid, 602);
        // Back to the normal user before the stop, so that the other user's uid 1001 differs from
        // the program's own and the program is not root either.
        f.fake->uid = 1000;
        f.fake->update(602, [](FakeProcess& p) { p.uid = 1001; });
        // Still visible to the stop's port look-up.
        f.fake->can("/usr/bin/lsof -w -nP -a -iTCP:3000 -sTCP:LISTEN -t", FakeProcessRunner::exited(0, "602\n"));
        EXPECT_EQ(f.stop(row), QString("Proces należy do innego użytkownika (uid 1001). Nie został zatrzymany."))
            << folderReadable;
        EXPECT_TRUE(f.fake->sent().isEmpty());
        EXPECT_TRUE(f.fake->exists(602));
    }
}

TEST(ListenerStop, RootFolderIsNeverAProject) {
    Fixture f;
    auto p = server(602, 1, "node server.js", {3000});
    // Every path lies below "/", so taking it as a project folder would make unrelated processes
    // look like part of the server. The stop refuses to signal at all.
    p.cwd = "/";
    f.fake->add(p);
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(f.stop(f.row(602)), QString("Nie udało się potwierdzić właściciela procesu. Odśwież stan."));
    EXPECT_TRUE(f.fake->sent().isEmpty());
}

TEST(ListenerStop, ReportsWhatHoldsThePortAfterwards) {
    // A supervisor restarts the server on the same port at once.
    {
        Fixture f;
        f.fake->add(server(602, 1, "node server.js", {3000}));
        ASSERT_TRUE(f.scan());
        // The port is held by a new pid, 603, so the old process did end and the message speaks of
        // the port being taken again.
        f.fake->afterSignal = [&](qint32, int) { f.fake->add(server(603, 1, "node server.js", {3000})); };
        EXPECT_EQ(f.stop(f.row(602)), QString("Proces zakończony, ale port znów jest zajęty (możliwy watcher)."));
    }
    // The socket stays open after the process tree was signalled (held by a process lsof cannot see).
    {
        Fixture f;
        f.fake->add(server(602, 1, "node server.js", {3000}));
        ASSERT_TRUE(f.scan());
        // The port stays taken although no listed process holds it, so the stop must not conclude
        // from an empty listing that it is free.
        f.fake->hiddenPorts = {3000};
        EXPECT_EQ(f.stop(f.row(602)), QString("Proces zakończony, ale port znów jest zajęty (możliwy watcher)."));
    }
    // The pid keeps listening after the stop.
    {
        Fixture f;
        f.fake->add(server(602, 1, "node server.js", {3000}));
        ASSERT_TRUE(f.scan());
        const auto row = f.row(602);
        f.fake->afterSignal = [&](qint32 pid, int) {
            // The pid that was stopped is itself listening again, which gives a different message
            // from a port taken by some other pid.
            f.fake->add(server(pid, 1, "node server.js", {3000}));  // same pid, new start
            f.fake->update(pid, [](FakeProcess& p) { p.started = "Mon Dec 14 07:00:00 2026"; });
        };
        EXPECT_EQ(f.stop(row), QString("Proces nadal nasłuchuje. Sprawdź uprawnienia i proces nadzorujący."));
        // All the waits of this stop together: it gives the process 800 ms before reporting that
        // it still listens.
        EXPECT_EQ(f.fake->sleptMs(), 800);
    }
}

TEST(ListenerStop, ASecondStopOfTheSamePidIsIgnored) {
    Fixture f;
    f.fake->add(server(602, 1, "node server.js", {3000}));
    ASSERT_TRUE(f.scan());
    Gate gate;
    // Set after the scan, so only the tool runs of the stop are held.
    f.fake->beforeRun = [&](const QStringList&) { gate.hold(); };
    int doneCount = 0;
    f.manager->stopProcess(f.row(602), [&] { ++doneCount; });
    // Busy state and message are there as soon as stopProcess returns, before any work is done.
    // This is what turns the second call away.
    EXPECT_TRUE(f.manager->busyPIDs().contains(602));
    EXPECT_EQ(f.manager->processMessages().value(602), QString("Zatrzymywanie…"));
    f.manager->stopProcess(f.row(602), [&] { ++doneCount; });
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return doneCount == 1; }));
    // Lets all remaining work and queued calls finish first. The second stop's callback is never
    // called, and a late one would raise the count here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(f.fake->sent().size(), 1);
}
