// The placement observer over fakes: one report per settled placement, after the button is up
// and the window has been quiet, and none for a frame already known.
#include "support/FakePointerWatch.h"
#include "support/FakeWindowServer.h"
#include "windows/layouts/WindowPlacementObserver.h"

#include <gtest/gtest.h>

namespace {

// Drives a WindowPlacementObserver by hand, on a fake clock. A test binds the observer to an
// application, changes a window's frame on the fake server and signals it through the fake pointer
// watch, then moves the clock on and ticks the observer. Once the window has settled, a tick
// starts a read through the background service, and the delivered result lands in the list of
// reports that the tests check. The read and its delivery are separate calls, so a test can hold a
// result back and change the focus or the frame in between.
constexpr qint32 kObserverPid = 999;

class PlacementObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowFacts a = FakeWindowServer::window(1, 100, "A");
        a.frame = QRect(10, 10, 400, 300);
        // Windows 1 and 2 share process 100, so the focus can pass between them while the observed
        // application stays the same.
        WindowFacts b = FakeWindowServer::window(2, 100, "B");
        b.frame = QRect(500, 10, 400, 300);
        WindowFacts other = FakeWindowServer::window(3, 200, "Other");
        server.list = {a, b, other};
        server.active = 1;
        WindowPlacementObserver::Services s;
        s.windows = &server;
        s.pointer = &pointer;
        s.ownPid = kObserverPid;
        s.now = [this] { return clock; };
        // The work comes in two halves: calling it reads, and calling what it returns delivers.
        // With holdReads off, both run before this function returns.
        s.background = [this](std::function<std::function<void()>()> work) {
            // The read runs at once; only its result waits for the test.
            if (holdReads) held.append(work());
            else work()();
        };
        observer = std::make_unique<WindowPlacementObserver>(
            std::move(s), [this](WindowElement w, const SnapWindowMetadata& m) { reports.append({w, *m.frame}); });
    }

    // The frame is stored before the signal goes out, so a handler that reads it at once gets the
    // new one.
    void move(quint64 window, const QRect& frame) {
        server.setFrame(window, frame);
        emit pointer.windowChanged(window);
    }
    // The loop wakes `times` times, `step` milliseconds apart.
    void wake(int times = 1, int step = WindowPlacementObserver::kWakeMs) {
        for (int i = 0; i < times; ++i) {
            clock += step;
            observer->settleTick();
        }
    }

    FakeWindowServer server;
    FakePointerWatch pointer;
    qint64 clock = 1000;
    bool holdReads = false;
    QList<std::function<void()>> held;
    QList<QPair<WindowElement, QRect>> reports;
    // Declared last so that it is destroyed first, while the server and the pointer watch it was
    // given by address still exist.
    std::unique_ptr<WindowPlacementObserver> observer;
};

TEST_F(PlacementObserverTest, ReportsOnceAfterTheButtonIsUpAndTheWindowIsQuiet) {
    observer->observe(ApplicationKey::ofProcess(100));
    ASSERT_EQ(observer->boundWindow(), 1u);
    EXPECT_EQ(pointer.watched, QList<quint64>{1});
    pointer.buttons = true;
    for (int x = 20; x <= 200; x += 20) {
        move(1, QRect(x, 10, 400, 300));
        wake();
    }
    EXPECT_TRUE(reports.isEmpty());
    pointer.buttons = false;
    pointer.play(PointerEvent::Kind::Release, QPoint());
    wake();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], qMakePair(WindowElement(1), QRect(200, 10, 400, 300)));
    wake(3);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(PlacementObserverTest, KeyboardResizeWaitsForTheNotificationsToStop) {
    observer->observe(ApplicationKey::ofProcess(100));
    move(1, QRect(10, 10, 500, 300));
    wake(1, 10);  // 10 ms after the change: too soon
    EXPECT_TRUE(reports.isEmpty());
    move(1, QRect(10, 10, 600, 300));
    // The second change came at 1010, so this tick at 1034 is 24 ms after it, though 34 ms after
    // the first. The next tick, at 1059, is 49 ms after it and reports.
    wake(1, 24);
    EXPECT_TRUE(reports.isEmpty());
    wake(1, 25);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(PlacementObserverTest, ALateActivationOfTheSameApplicationKeepsAMoveMadeMeanwhile) {
    observer->observe(ApplicationKey::ofProcess(100));
    move(1, QRect(0, 0, 720, 875));
    // The activation that led here is heard only now; the move must still be reported.
    observer->observe(ApplicationKey::ofProcess(100));
    wake(2);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], qMakePair(WindowElement(1), QRect(0, 0, 720, 875)));
}

TEST_F(PlacementObserverTest, PuttingTheWindowBackReportsNothing) {
    observer->observe(ApplicationKey::ofProcess(100));
    move(1, QRect(300, 300, 400, 300));
    // This is window 1's frame from SetUp again, restored before any tick has run.
    move(1, QRect(10, 10, 400, 300));
    wake(2);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlacementObserverTest, FocusChangeInsideTheApplicationRebindsWithoutAReport) {
    observer->observe(ApplicationKey::ofProcess(100));
    holdReads = true;
    move(1, QRect(50, 50, 400, 300));
    wake(2);
    ASSERT_EQ(held.size(), 1);
    server.active = 2;
    emit server.activeWindowChanged();
    EXPECT_EQ(observer->boundWindow(), 2u);
    held.takeFirst()();  // the stale read comes back
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(pointer.watched, QList<quint64>{2});
}

TEST_F(PlacementObserverTest, AMoveDuringTheReadSettlesAgain) {
    observer->observe(ApplicationKey::ofProcess(100));
    holdReads = true;
    move(1, QRect(50, 50, 400, 300));
    wake(2);
    // The first read has already run and cannot contain this frame. The change has to stay pending
    // while the old result is delivered, or the second wake would start no read and held would be
    // empty.
    move(1, QRect(60, 60, 400, 300));
    held.takeFirst()();
    EXPECT_EQ(reports.size(), 1);
    wake(2);
    held.takeFirst()();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].second, QRect(60, 60, 400, 300));
}

TEST_F(PlacementObserverTest, OwnProcessAndStopLeaveNothingWatched) {
    observer->observe(ApplicationKey::ofProcess(kObserverPid));
    EXPECT_FALSE(observer->boundWindow());
    observer->observe(ApplicationKey::ofProcess(100));
    observer->stop();
    EXPECT_TRUE(pointer.watched.isEmpty());
    move(1, QRect(50, 50, 400, 300));
    wake(3);
    EXPECT_TRUE(reports.isEmpty());
}

}  // namespace
