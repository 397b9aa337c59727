/*
 * Checks the timing of a demo animation loop, and of the curves and values used for motion,
 * against exact times. Time passes through advance() on a fake clock, which runs the callbacks
 * that fall due on the way. The loop tests cover three kinds of work: repeating ticks, which need
 * the loop shown and motion not reduced, one-off steps from after(), and frames requested by
 * animateUntil(). The curve and value tests need no clock and pass times in directly.
 */
#include "core/DemoLoop.h"
#include "support/FakeClock.h"

#include <QList>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct LoopRig {
    FakeClock clock;
    QList<qint64> tickTimes;
    // Declared last so that it is destroyed first, while the clock and the list its callback uses
    // still exist. The clock starts at 1000, so the subtraction gives times since the rig was
    // made.
    std::unique_ptr<DemoLoop> loop =
        std::make_unique<DemoLoop>(1100, [this] { tickTimes.append(clock.nowMs() - 1000); }, clock);
};

TEST(DemoLoop, TicksOneIntervalAfterShownAndStopsWhenHidden) {
    LoopRig rig;
    rig.clock.advance(5000);
    EXPECT_TRUE(rig.tickTimes.isEmpty()) << "a loop that was never shown ticks";
    rig.loop->setShown(true);
    // Shown at 5000, so ticks fall at 6100, 7200 and 8300; this ends at 8400, short of the one due
    // at 9400.
    rig.clock.advance(3400);
    EXPECT_EQ(rig.tickTimes, (QList<qint64>{6100, 7200, 8300}));
    rig.loop->setShown(false);
    rig.clock.advance(10000);
    EXPECT_EQ(rig.loop->ticks(), 3);
    // Hiding has to withdraw the queued deadline, not merely ignore it when it fires.
    EXPECT_EQ(rig.clock.pending(), 0);
}

TEST(DemoLoop, ReducedMotionNeverTicksAndLiftingItStartsAFreshInterval) {
    LoopRig rig;
    rig.loop->setReduceMotion(true);
    rig.loop->setShown(true);
    rig.clock.advance(3000);
    EXPECT_EQ(rig.loop->ticks(), 0);
    EXPECT_FALSE(rig.loop->running());

    rig.loop->setReduceMotion(false);  // at 3000
    rig.clock.advance(1099);
    EXPECT_EQ(rig.loop->ticks(), 0);
    // 3000 + 1100 = 4100: time spent under reduced motion does not count towards the interval.
    rig.clock.advance(1);
    EXPECT_EQ(rig.tickTimes, (QList<qint64>{4100}));

    // Switching it on mid-interval cancels the pending tick.
    rig.clock.advance(500);
    rig.loop->setReduceMotion(true);
    rig.clock.advance(5000);
    EXPECT_EQ(rig.loop->ticks(), 1);
}

TEST(DemoLoop, DeadlinesFollowTheTickWithoutCatchingUp) {
    FakeClock clock;
    QList<qint64> times;
    DemoLoop loop(
        1000,
        [&] {
            times.append(clock.nowMs());
            // A slow tick: the next deadline counts from here.
            if (times.size() == 1) clock.advance(400);
        },
        clock);
    loop.setShown(true);
    clock.advance(2500);
    // Ends the test if a tick is missing, because the next lines index the list. The first tick
    // lasts from 2000 to 2400, which puts the second at 3400 instead of 3000.
    ASSERT_GE(times.size(), 2);
    EXPECT_EQ(times[0], 2000);
    EXPECT_EQ(times[1], 3400);
}

TEST(DemoLoop, DeferredStepsAndFramesEndWithTheLoop) {
    FakeClock clock;
    int steps = 0, frames = 0;
    {
        auto loop = std::make_unique<DemoLoop>(1000, [] {}, clock);
        QObject::connect(loop.get(), &DemoLoop::frame, [&] { ++frames; });
        loop->after(160, [&] { ++steps; });
        loop->after(500, [&] { ++steps; });
        loop->animateUntil(clock.nowMs() + 100);
        // Reaches the step at 160 but not the one at 500, which is still queued when the block
        // destroys the loop.
        clock.advance(200);
        EXPECT_EQ(steps, 1);
        // Frames every kFrameMs until the animation has run, the last one at or past its end.
        EXPECT_EQ(frames, (100 + DemoLoop::kFrameMs - 1) / DemoLoop::kFrameMs);
        EXPECT_FALSE(loop->animating());
    }
    clock.advance(1000);
    EXPECT_EQ(steps, 1) << "a step outlived its loop";
    EXPECT_EQ(clock.pending(), 0);
}

// A frame that takes longer to draw than the motion has left (a loaded machine, a long list laid
// out) still gets a frame after it, begun at or after the end: the views come to rest.
TEST(DemoLoop, ASlowFrameStillGetsAFrameAtTheEnd) {
    for (const qint64 slowMs : {1, 30, 59, 200}) {
        SCOPED_TRACE(slowMs);
        FakeClock clock;
        // This loop is never shown, so it needs no tick callback; frames run without one.
        DemoLoop loop(0, {}, clock);
        QList<qint64> began;
        QObject::connect(&loop, &DemoLoop::frame, [&] {
            began << clock.nowMs();
            if (began.size() == 1) clock.advance(slowMs);  // drawn slowly
        });
        const qint64 end = clock.nowMs() + 60;
        loop.animateUntil(end);
        clock.advance(1000);
        ASSERT_FALSE(began.isEmpty());
        EXPECT_GE(began.last(), end);
        EXPECT_LT(began.value(began.size() - 2), end) << "one frame past the end, not more";
        EXPECT_FALSE(loop.animating());
    }
}

TEST(DemoLoop, DeferredStepKeepsRunningWhileHidden) {
    // The keycaps must come up again even when the scene stops ticking meanwhile.
    FakeClock clock;
    bool pressed = true;
    DemoLoop loop(1000, [] {}, clock);
    loop.setShown(true);
    loop.after(160, [&] { pressed = false; });
    loop.setReduceMotion(true);
    clock.advance(200);
    EXPECT_FALSE(pressed);
}

TEST(DemoCurve, ProgressRunsFromZeroToRest) {
    struct Case {
        DemoCurve curve;
        double settleMin, settleMax;
    } cases[] = {
        {DemoCurve::easeOut(0.5), 0.5, 0.5},
        {DemoCurve::spring(0.65, 0.72), 0.2, 1.2},
        {DemoCurve::spring(0.28, 0.6), 0.2, 0.8},
        {DemoCurve::none(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve.seconds);
        const double settle = c.curve.settleSeconds();
        EXPECT_GE(settle, c.settleMin);
        EXPECT_LE(settle, c.settleMax);
        EXPECT_DOUBLE_EQ(c.curve.progress(settle), 1.0);
        EXPECT_DOUBLE_EQ(c.curve.progress(settle + 5), 1.0);
        // A curve of kind none settles at 0 seconds, where its progress is already 1, so it has no
        // start or middle to check.
        if (c.curve.kind != DemoCurve::Kind::none) {
            EXPECT_DOUBLE_EQ(c.curve.progress(0), 0.0);
            const double mid = c.curve.progress(settle / 3);
            EXPECT_GT(mid, 0.3);
            // The limit lies above 1 to leave room for a spring that overshoots.
            EXPECT_LT(mid, 1.3);
            EXPECT_NEAR(c.curve.progress(settle * 0.999), 1.0, 0.02) << "the value jumps at rest";
        }
    }
}

TEST(DemoValue, RetargetingStartsFromWhereTheValueStands) {
    DemoValue value(0);
    value.set(100, 1000, DemoCurve::easeOut(1.0));
    const double halfway = value.at(1500);
    EXPECT_GT(halfway, 50);
    EXPECT_LT(halfway, 100);
    value.set(0, 1500, DemoCurve::easeOut(1.0));
    EXPECT_DOUBLE_EQ(value.at(1500), halfway);
    EXPECT_DOUBLE_EQ(value.at(2500), 0);
    // A delayed move holds still until its start.
    value.set(10, 3000, DemoCurve::easeOut(0.2), 0.4);
    EXPECT_DOUBLE_EQ(value.at(3399), 0);
    // Times are in milliseconds but delay and duration in seconds: 3000 + 400 + 200 = 3600.
    EXPECT_EQ(value.restsAt(), 3600);
    EXPECT_DOUBLE_EQ(value.at(3600), 10);
}

}  // namespace
