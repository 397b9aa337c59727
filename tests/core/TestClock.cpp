#include "core/Clock.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(Clock, SystemClockHandleKeptPastItsTimerCancelsNothingElse) {
    // Timer ids are reused once a timer fired: dropping the spent handle later must not cancel
    // the timer that now has its id.
    std::shared_ptr<Clock> clock = Clock::system();
    bool firstFired = false, secondFired = false;
    auto first = clock->singleShot(0, [&] { firstFired = true; });
    QElapsedTimer guard;
    guard.start();
    while (!firstFired && guard.elapsed() < scaledWaitMs(5000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(firstFired);
    auto second = clock->singleShot(0, [&] { secondFired = true; });
    first.reset();
    while (!secondFired && guard.elapsed() < scaledWaitMs(10000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(secondFired);
}

TEST(Clock, SystemTimerDroppedInsideItsOwnCallEndsCleanly) {
    // The demo loop drops its tick timer first thing in the tick and queues the next one.
    std::shared_ptr<Clock> clock = Clock::system();
    int fired = 0;
    bool followed = false;
    std::unique_ptr<Clock::Timer> timer, follow;
    timer = clock->singleShot(0, [&] {
        ++fired;
        timer.reset();
        follow = clock->singleShot(0, [&] { followed = true; });
    });
    QElapsedTimer guard;
    guard.start();
    while (!followed && guard.elapsed() < scaledWaitMs(5000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(followed);
    EXPECT_EQ(fired, 1);
}

}  // namespace
