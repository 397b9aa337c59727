// Results handed back from other threads: each exactly once, on the context's thread, however the
// producer's finishing interleaves with the attaching.
#include "core/Background.h"
#include "support/BusyThreads.h"
#include "support/TestEnv.h"

#include <QPromise>
#include <QtConcurrent>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Attaches a delivery to each of `count` futures right after it is made (while its producer may be
// finishing it) and waits for every delivery; returns how many times each one ran.
std::vector<int> deliverAll(int count, const std::function<QFuture<int>(int)>& make) {
    QObject context;
    std::vector<int> runs(count, 0);
    int delivered = 0;
    bool onContextThread = true;
    for (int i = 0; i < count; ++i) {
        whenFinished(make(i), &context, [&, i](int value) {
            onContextThread = onContextThread && QThread::currentThread() == context.thread();
            if (value == i) ++runs[i];
            ++delivered;
        });
        if (i % 512 == 0) QCoreApplication::processEvents();
    }
    // The bound only keeps a lost delivery from hanging the run.
    EXPECT_TRUE(waitUntil([&] { return delivered >= count; }, 120000)) << delivered << " of " << count;
    QCoreApplication::processEvents();
    EXPECT_TRUE(onContextThread);
    return runs;
}

}  // namespace

TEST(Background, EveryResultFinishedOnAnotherThreadIsDeliveredOnceUnderLoad) {
    struct Case {
        const char* producer;
        std::function<QFuture<int>(int)> make;
    };
    const std::vector<Case> cases = {
        {"QtConcurrent::run", [](int i) { return QtConcurrent::run([i] { return i; }); }},
        {"a promise finished on the pool",
         [](int i) {
             auto promise = std::make_shared<QPromise<int>>();
             QFuture<int> future = promise->future();
             promise->start();
             QThreadPool::globalInstance()->start([promise, i] {
                 promise->addResult(i);
                 promise->finish();
             });
             return future;
         }},
    };
    BusyThreads busy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producer);
        const int count = 50000;
        const std::vector<int> runs = deliverAll(count, c.make);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), count);
    }
}

TEST(Background, NothingIsDeliveredForACancelledFutureOrToAContextGone) {
    int delivered = 0;
    {
        QObject context;
        QFuture<int> cancelled;
        {
            QPromise<int> promise;  // dropped unfinished: its future is cancelled
            cancelled = promise.future();
            promise.start();
        }
        whenFinished(cancelled, &context, [&](int) { ++delivered; });

        QPromise<void> finishedLater;
        finishedLater.start();
        auto gone = std::make_unique<QObject>();
        whenFinished(finishedLater.future(), gone.get(), [&] { ++delivered; });
        gone.reset();
        finishedLater.finish();

        whenFinished(QtFuture::makeReadyFuture(7), &context, [&](int v) { delivered += v == 7 ? 100 : 1000; });
        EXPECT_EQ(delivered, 0) << "a finished future is still delivered as a job of its own";
        ASSERT_TRUE(waitUntil([&] { return delivered >= 100; }));
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 100);
}
