// The port scan on the kernel's socket list publishes what the lsof scan publishes.
#include "servers/ProcessManager.h"
#include "support/FakeKernelSockets.h"
#include "support/FakeProcessRunner.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

const Tools kTools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}};

// One machine seen by both scans: the runner's table answers lsof, ps and the process files;
// the fake kernel holds the same sockets.
struct Machine {
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeKernelSockets> kernel = std::make_shared<FakeKernelSockets>();
    // Inodes are handed out in the order of the add() calls and, within one process, of its ports.
    // Tests rely on this: the first socket of a fresh Machine is 5000 and the second 5001, which
    // listenerChanges closes by number.
    quint64 nextInode = 5000;
    QHash<qint32, QList<quint64>> inodes;  // each process's sockets

    // Sockets on descriptors 3, 4, ... in the order of the ports.
    void add(FakeProcess p, quint64 start = 100) {
        runner->add(p);
        QMap<int, quint64> sockets;
        for (int port : p.ports) {
            const quint64 inode = nextInode++;
            // The size is taken before the insert, so the first socket gets descriptor 3. Ports
            // {5173, 8080, 5173} give descriptors 3, 4 and 5 with three inodes: a repeated port is
            // a socket of its own.
            sockets.insert(3 + int(sockets.size()), inode);
            inodes[p.pid] << inode;
            kernel->listen(inode, port, p.ipType == "IPv6", p.uid);
        }
        // Without an explicit comm the name is the last path part of the first word:
        // "/usr/bin/node a.js" gives "node".
        const QString comm = p.comm.isEmpty() ? p.args.section(' ', 0, 0).section('/', -1) : p.comm;
        kernel->addProcess(p.pid, p.ppid, start, comm.toUtf8(), sockets, p.uid);
    }
};

struct Scanner {
    std::unique_ptr<ProcessManager> manager;
    explicit Scanner(std::unique_ptr<ProcessManager> m) : manager(std::move(m)) {}
    // Returns only when the manager is idle again, so the rows can be read straight after it.
    // False means that the wait ran out, which is why callers assert the result.
    bool scan() {
        manager->scanActivePorts();
        return waitUntil([&] { return !manager->isScanning(); });
    }
};

int lsofRuns(FakeProcessRunner& runner) {
    int n = 0;
    for (const auto& r : runner.runs()) n += r.value(0).endsWith("/lsof");
    return n;
}

// One entry per pid, however many ports it has. "?" stands for a folder that could not be read, so
// such a process still shows up in a comparison instead of going missing.
QHash<qint32, QString> folderByPid(const ProcessManager& manager) {
    QHash<qint32, QString> out;
    for (const ActivePortProcess& p : manager.devProcesses()) out.insert(p.pid, p.cwd.value_or("?"));
    return out;
}

struct ListenerChange {
    const char* name;
    std::function<void()> change;
    // The whole picture after this step and the ones before it, not just what the step adds.
    QHash<qint32, QString> expected;
};

// From 700 in /home/u/a (socket 5000) and 701 in /home/u/b (socket 5001): changes each scan
// must show at once.
QList<ListenerChange> listenerChanges(Machine& m) {
    // The steps build on each other and must run in this order, once each: the third still expects
    // the 700 that the second put in /home/u/c. The lambdas hold the Machine by reference, so it
    // has to outlive the list.
    return {
        {"a server stops",
         [&m] {
             m.runner->remove(701);
             m.kernel->removeProcess(701);
             // The process leaves the runner's table and the kernel's, and its socket is closed
             // separately, so that both sources describe the same machine.
             m.kernel->close(5001);
         },
         {{700, "/home/u/a"}}},
        {"its pid now belongs to another server on the same port",
         [&m] {
             m.runner->remove(700);
             m.kernel->removeProcess(700);
             m.kernel->close(5000);
             // Pid and port are the same as before, but the socket is now 5002 and the start 300
             // instead of 100. A scan that compared only pid and port would go on showing
             // /home/u/a.
             m.add(fakeProcess(700, 1, "node a.js", {5173}, "/home/u/c"), 300);
         },
         {{700, "/home/u/c"}}},
        {"a server starts", [&m] { m.add(fakeProcess(702, 1, "vite", {5174}, "/home/u/d"), 310); },
         {{700, "/home/u/c"}, {702, "/home/u/d"}}},
    };
}

}  // namespace

TEST(KernelPortScan, PublishesWhatTheLsofScanPublishes) {
    Machine m;
    // Added in pid order, which is lsof's order.
    auto shop = fakeProcess(700, 1, "node /home/u/shop/node_modules/.bin/vite --port 5173", {5173, 8080, 5173});
    shop.comm = "node";
    m.add(shop);
    auto api = fakeProcess(701, 1, "python3 -m uvicorn app:app", {8000, 80, 65535}, "/home/u/api");
    api.ipType = "IPv6";
    m.add(api);
    m.add(fakeProcess(702, 1, "postgres -D /var/lib/pg", {5432, 9000}));
    m.add(fakeProcess(703, 1, "code --type=utility", {3000}));
    auto foreign = fakeProcess(704, 1, "node other.js", {3001});
    foreign.uid = 1001;
    m.add(foreign);
    auto unreadable = fakeProcess(705, 1, "deno run server.ts", {4000});
    unreadable.cwd.reset();
    m.add(unreadable);

    Scanner lsof(std::make_unique<ProcessManager>(m.runner, kTools));
    ASSERT_TRUE(lsof.scan());
    // Counted before the second scan because both managers share one runner. An unchanged count
    // afterwards shows that the kernel scan ran no lsof, whatever the first scan needed.
    const int lsofListings = lsofRuns(*m.runner);
    Scanner kernel(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
    ASSERT_TRUE(kernel.scan());
    EXPECT_EQ(lsofRuns(*m.runner), lsofListings) << "the kernel scan ran lsof";
    EXPECT_FALSE(kernel.manager->scanError());
    // Without a fixed count, two empty lists would compare equal and the next check would prove
    // nothing.
    ASSERT_EQ(lsof.manager->devProcesses().size(), 5);
    EXPECT_EQ(kernel.manager->devProcesses(), lsof.manager->devProcesses());
}

TEST(KernelPortScan, UnchangedScanAnnouncesNothingAndANewListenerIsPublished) {
    Machine m;
    m.add(fakeProcess(700, 1, "node a.js", {5173}));
    Scanner s(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
    QSignalSpy spy(s.manager.get(), &ProcessManager::changed);
    int completed = 0;
    QObject::connect(s.manager.get(), &ProcessManager::scanCompleted, [&] { ++completed; });
    ASSERT_TRUE(s.scan());
    ASSERT_TRUE(s.scan());
    // The first scan changes the empty list and the second finds the same rows, so there is one
    // change but two completions.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(completed, 2);
    // Drops the reads of the first two scans, so that the last check covers only the scan that
    // meets the new listener.
    m.kernel->takeTableReads();
    m.add(fakeProcess(710, 1, "bun dev", {3000}), 200);
    ASSERT_TRUE(s.scan());
    EXPECT_EQ(spy.count(), 2);
    ASSERT_EQ(s.manager->devProcesses().size(), 2);
    // Rows go by port: 3000 comes before 5173 although 710 is the higher pid.
    EXPECT_EQ(s.manager->devProcesses().first().pid, 710);
    EXPECT_FALSE(m.kernel->takeTableReads().contains(700)) << "a known holder was searched again";
}

TEST(KernelPortScan, FallsBackToLsofWhereTheKernelCannotBeAsked) {
    Machine m;
    m.add(fakeProcess(700, 1, "node a.js", {5173}));
    m.kernel->available = false;
    Scanner s(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
    ASSERT_TRUE(s.scan());
    EXPECT_EQ(lsofRuns(*m.runner), 1);
    ASSERT_EQ(s.manager->devProcesses().size(), 1);
    EXPECT_EQ(s.manager->devProcesses().first().pid, 700);
}

TEST(KernelPortScan, ProcessFilesAreReadAgainOnlyWhenTheListenersOrTheirProcessesChange) {
    Machine m;
    m.add(fakeProcess(700, 1, "node a.js", {5173}, "/home/u/a"), 100);  // socket 5000
    m.add(fakeProcess(701, 1, "bun dev", {3000}, "/home/u/b"), 110);    // socket 5001
    Scanner s(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
    ASSERT_TRUE(s.scan());
    ASSERT_EQ(s.manager->devProcesses().size(), 2);
    // Forgets the reads of the first scan, which has to read the files of both processes.
    m.runner->takeFileReads();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.scan());
    EXPECT_EQ(m.runner->takeFileReads(), QStringList()) << "an unchanged scan read process files again";

    auto folders = [&] { return folderByPid(*s.manager); };
    for (const auto& step : listenerChanges(m)) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(s.scan());  // the very next scan shows it
        EXPECT_EQ(folders(), step.expected);
    }

    // A folder changed under a running process is seen when the facts are read again anyway.
    m.runner->update(702, [](FakeProcess& p) { p.cwd = "/home/u/moved"; });
    // Only the folder changed, neither the sockets nor the processes holding them, so this scan
    // still shows the kept facts.
    ASSERT_TRUE(s.scan());
    EXPECT_EQ(folders().value(702), "/home/u/d");
    // Starts at 1 because the scan just above already ran after the move. The cap of 100 ends the
    // loop if the move is never seen, and the check below then fails instead of the test hanging.
    int scans = 1;
    while (folders().value(702) != "/home/u/moved" && scans < 100) {
        ASSERT_TRUE(s.scan());
        ++scans;
    }
    EXPECT_LE(scans, 30);
}

// A stop finds the port's listeners on the kernel's socket list and the processes' descriptors, as
// the scan does: it starts no process, and a socket of another user that takes the port after the
// stop is still seen.
TEST(KernelPortScan, AStopReadsThePortsListenersFromTheKernelAndStartsNoProcess) {
    const struct {
        const char* name;
        bool takenAgain;
        QString outcome;
    } cases[] = {
        {"the port is free after the stop", false, "Zatrzymano."},
        {"another user's server takes the port", true, "Proces zakończony, ale port znów jest zajęty (możliwy watcher)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.add(fakeProcess(700, 1, "node a.js", {5173}, "/home/u/a"));
        m.add(fakeProcess(701, 1, "bun dev", {3000}, "/home/u/b"));
        // The kernel loses a process's sockets with the process.
        m.runner->afterSignal = [&m, &c](qint32 pid, int) {
            // A process that survived the signal keeps its sockets. For 700, which ends, inode
            // 5000 is closed before the stop looks at the port again.
            if (m.runner->exists(pid)) return;
            m.kernel->removeProcess(pid);
            for (const quint64 inode : m.inodes.value(pid)) m.kernel->close(inode);
            if (c.takenAgain) {
                // The new holder exists only in the fake kernel and not in the runner's table, so
                // the second outcome can come only from the kernel's socket list.
                m.kernel->listen(9000, 5173, false, 1001);
                m.kernel->addProcess(800, 1, 120, "node", {{3, 9000}}, 1001);
            }
        };
        Scanner s(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
        ASSERT_TRUE(s.scan());
        ActivePortProcess row;
        for (const ActivePortProcess& p : s.manager->devProcesses())
            if (p.pid == 700) row = p;
        // The row stays default-made if 700 was not listed, and stopping it would then test
        // nothing.
        ASSERT_EQ(row.pid, 700);
        bool done = false;
        s.manager->stopProcess(row, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(s.manager->processMessages().value(700), c.outcome);
        EXPECT_EQ(m.runner->sent(), (QList<FakeProcessRunner::Sent>{{700, SIGTERM}}));
        EXPECT_TRUE(m.runner->exists(701));
        // Covers the scan as well as the stop, since the runs are never cleared in between.
        EXPECT_EQ(m.runner->runs(), QList<QStringList>()) << "a stop started a process";
    }
}

TEST(KernelPortScan, AScanHandedOverOnChangeWakesTheMainThreadOnlyForNewsOrWhenAsked) {
    Machine m;
    m.add(fakeProcess(700, 1, "node a.js", {5173}, "/home/u/a"), 100);  // socket 5000
    m.add(fakeProcess(701, 1, "bun dev", {3000}, "/home/u/b"), 110);    // socket 5001
    Scanner s(std::make_unique<ProcessManager>(m.runner, kTools, m.kernel));
    QSignalSpy spy(s.manager.get(), &ProcessManager::changed);
    int completed = 0;
    QObject::connect(s.manager.get(), &ProcessManager::scanCompleted, [&] { ++completed; });
    auto steady = [&] {
        s.manager->scanActivePorts(PortScan::Handover::WhenChanged);
        const bool done = waitUntil([&] { return !s.manager->isScanning(); });
        // Lets a completion still queued for this thread arrive before the caller counts. Without
        // it, the checks that nothing was handed over could pass too early.
        QCoreApplication::processEvents();
        return done;
    };
    ASSERT_TRUE(s.scan());
    ASSERT_EQ(completed, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(steady());
    EXPECT_EQ(completed, 1) << "a scan that found nothing new was handed to the main thread";
    EXPECT_EQ(spy.count(), 1);

    int expectedCompleted = completed;
    for (const auto& step : listenerChanges(m)) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(steady());
        // Raises the expected count by one and compares in the same step. The second steady scan
        // below sees the same machine and must leave the count alone.
        EXPECT_EQ(completed, ++expectedCompleted) << "news stayed on the scan's thread";
        EXPECT_EQ(folderByPid(*s.manager), step.expected);
        ASSERT_TRUE(steady());
        EXPECT_EQ(completed, expectedCompleted);
    }

    // Someone waiting for every scan gets the steady ones too, until it lets go; a scan asked for
    // outright always completes.
    s.manager->scan().setReportEveryScan(true);
    ASSERT_TRUE(steady());
    ASSERT_TRUE(steady());
    EXPECT_EQ(completed, expectedCompleted + 2);
    s.manager->scan().setReportEveryScan(false);
    ASSERT_TRUE(steady());
    EXPECT_EQ(completed, expectedCompleted + 2);
    ASSERT_TRUE(s.scan());
    EXPECT_EQ(completed, expectedCompleted + 3);

    // An outright scan asked for while a quiet one is in flight is still answered.
    s.manager->scanActivePorts(PortScan::Handover::WhenChanged);
    s.manager->scanActivePorts();
    // The outright scan brings the count from three to four above expectedCompleted. It is a lower
    // bound because the quiet scan in flight may be reported too.
    ASSERT_TRUE(waitUntil([&] { return completed >= expectedCompleted + 4 && !s.manager->isScanning(); }));

    // The periodic scan runs on its own thread until stopped, also by the scan's end.
    s.manager->scan().startPeriodic(60'000);
    EXPECT_EQ(s.manager->scan().periodicIntervalMs(), 60'000);
    s.manager->scan().stopPeriodic();
    EXPECT_EQ(s.manager->scan().periodicIntervalMs(), std::nullopt);
    // Left running on purpose: the test ends here, and the Scanner is destroyed with the periodic
    // scan still set.
    s.manager->scan().startPeriodic(60'000);
}
