// The store's own thread: what happens to its jobs when the executor goes away, and how their results come back.
#include "AgentLogFixtures.h"
#include "agents/AgentLogStoreExecutor.h"
#include "core/Background.h"
#include "support/BusyThreads.h"

#include <QThread>
#include <algorithm>
#include <vector>
#include <atomic>
#include <memory>
#include <gtest/gtest.h>

using namespace AgentLogFixtures;

TEST(AgentLogStoreExecutor, GoingAwayStopsTheScanUnderWayAndRunsNoneOfTheQueuedJobs) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/projects";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const char* name : {"/p/a.jsonl", "/p/b.jsonl"}) {
        writeFile(root + name, R"({"type":"user","message":{"content":"go"}})" "\n");
        setModified(root + name, now.addSecs(-60));
    }
    auto executor = std::make_unique<AgentLogStoreExecutor>(dir.path() + "/.claude.json");
    std::atomic<bool> started{false};
    std::atomic<qsizetype> filesRead{-1};
    std::atomic<bool> queuedRan{false};
    QFuture<void> running = executor->run([&](AgentLogStore& store) {
        started = true;
        // Busy until the executor is going away; bounded, so that a fault fails the test instead of hanging it.
        for (int i = 0; i < 1000 && !QThread::currentThread()->isInterruptionRequested(); ++i) QThread::msleep(5);
        store.scanInitial({{AIAgentKind::Claude, root, "claude:default"}}, {}, now);
        filesRead = store.files().size();
    });
    QFuture<QList<AgentFinishedTurn>> queued = executor->run([&](AgentLogStore&) {
        queuedRan = true;
        return QList<AgentFinishedTurn>{};
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    executor.reset();
    EXPECT_TRUE(running.isFinished());
    EXPECT_EQ(filesRead, 0);
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(queued.isFinished());
    EXPECT_TRUE(queued.isCanceled());
}

TEST(AgentLogStoreExecutor, EveryJobsResultReachesTheMainThreadOnceUnderLoad) {
    QTemporaryDir dir;
    AgentLogStoreExecutor executor(dir.path() + "/.claude.json");
    QObject context;
    BusyThreads busy;
    const int count = 50000;
    std::vector<int> runs(count, 0);
    int delivered = 0;
    for (int i = 0; i < count; ++i) {
        whenFinished(executor.run([i](AgentLogStore&) { return i; }), &context, [&, i](int value) {
            if (value == i) ++runs[i];
            ++delivered;
        });
        if (i % 512 == 0) QCoreApplication::processEvents();
    }
    // The bound only keeps a lost delivery from hanging the run.
    EXPECT_TRUE(waitUntil([&] { return delivered >= count; }, 120000)) << delivered << " of " << count;
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), count);
}
