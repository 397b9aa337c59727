/*
 * Drives the list's motion through lists, highlights and times the tests choose, so no test waits
 * or reads a clock. A call to follow() gives the new list, the highlighted card, the time in
 * milliseconds and whether motion is reduced; at() then gives a card's look at whichever time is
 * asked. Because at() is asked about later times without disturbing what follows, one change can
 * be sampled at its start, midway and at restsAt(). Removed cards stay in rows() until
 * dropDeparted() is called late enough, while settle() and reduced motion skip the movement.
 */
#include "clipboard/ClipboardListMotion.h"

#include <gtest/gtest.h>

namespace {

// Each test builds its own rig, so its motion has followed nothing yet. Nothing advances now:
// later moments are written as offsets from it.
struct ListRig {
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    ClipboardListMotion motion;
    qint64 now = 1000;
};

}  // namespace

// With no earlier list to move from, the first follow() must leave nothing running: restsAt() is
// not after now, and the highlighted card already has its raised scale.
TEST(ClipboardListMotion, TheFirstListStandsStillWithItsHighlightRaised) {
    ListRig rig;
    rig.motion.follow({rig.a, rig.b}, rig.a, rig.now, false);
    EXPECT_LE(rig.motion.restsAt(), rig.now);
    EXPECT_EQ(rig.motion.at(rig.a, rig.now), (ClipboardListMotion::Look{1, ClipboardListMotion::kRaisedScale, 1, 1}));
    EXPECT_EQ(rig.motion.at(rig.b, rig.now), (ClipboardListMotion::Look{0, 1, 0, 1}));
}

TEST(ClipboardListMotion, TheHighlightFadesInQuicklyOutSlowlyAndTheCardRisesOnASpring) {
    ListRig rig;
    rig.motion.follow({rig.a, rig.b}, rig.a, rig.now, false);
    rig.motion.follow({rig.a, rig.b}, rig.b, rig.now, false);
    // Read at the very time of the change, both cards still show their old highlight; a jump at
    // the start would fail here.
    EXPECT_EQ(rig.motion.at(rig.b, rig.now).highlight, 0);
    EXPECT_EQ(rig.motion.at(rig.a, rig.now).highlight, 1);

    const auto early = rig.now + 35;
    EXPECT_GT(rig.motion.at(rig.b, early).highlight, 0);
    EXPECT_LT(rig.motion.at(rig.b, early).highlight, 1);
    // 0.07 s in, the new frame is whole while the old one is still fading.
    EXPECT_EQ(rig.motion.at(rig.b, rig.now + 70).highlight, 1);
    EXPECT_GT(rig.motion.at(rig.a, rig.now + 70).highlight, 0);
    EXPECT_EQ(rig.motion.at(rig.a, rig.now + 200).highlight, 0);

    // The lively spring passes the raised size on its way and comes to rest on it.
    double largest = 1;
    // The spring climbs from scale 1, so only a sample above kRaisedScale proves the overshoot.
    // Steps of 10 ms are fine enough to meet it; checking the resting value alone would not show
    // it.
    for (qint64 t = rig.now; t < rig.motion.restsAt(); t += 10) largest = std::max(largest, rig.motion.at(rig.b, t).scale);
    EXPECT_GT(largest, ClipboardListMotion::kRaisedScale);
    const qint64 rest = rig.motion.restsAt();
    // Rest has to wait for the slowest part: the old highlight is gone by 200 ms, but the spring
    // is still moving then.
    EXPECT_GT(rest, rig.now + 200);
    EXPECT_EQ(rig.motion.at(rig.b, rest), (ClipboardListMotion::Look{1, ClipboardListMotion::kRaisedScale, 1, 1}));
    EXPECT_EQ(rig.motion.at(rig.a, rest), (ClipboardListMotion::Look{0, 1, 0, 1}));

    // A move back mid-way starts from where the values stand.
    rig.motion.follow({rig.a, rig.b}, rig.b, rest, false);
    rig.motion.follow({rig.a, rig.b}, rig.a, rest, false);
    const qint64 mid = rest + 20;
    // Card b began fading out at rest, 20 ms earlier, and is highlighted again before that fade
    // ends, so its highlight must still be above 0.
    rig.motion.follow({rig.a, rig.b}, rig.b, mid, false);
    EXPECT_GT(rig.motion.at(rig.b, mid).highlight, 0) << "the fading frame does not jump back to nothing";
}

// Three changes at the same instant each land whole, including the arrival of c. The highlighted
// card differs from an unhighlighted one in its first and third values, but its scale stays 1.
TEST(ClipboardListMotion, ReducedMotionChangesAtOnceAndNeverRaisesTheCard) {
    ListRig rig;
    rig.motion.follow({rig.a, rig.b}, rig.a, rig.now, true);
    rig.motion.follow({rig.a, rig.b}, rig.b, rig.now, true);
    rig.motion.follow({rig.c, rig.a, rig.b}, rig.b, rig.now, true);
    EXPECT_LE(rig.motion.restsAt(), rig.now);
    EXPECT_EQ(rig.motion.at(rig.b, rig.now), (ClipboardListMotion::Look{1, 1, 1, 1}));
    EXPECT_EQ(rig.motion.at(rig.a, rig.now), (ClipboardListMotion::Look{0, 1, 0, 1}));
    EXPECT_EQ(rig.motion.at(rig.c, rig.now).opacity, 1);
}

TEST(ClipboardListMotion, ArrivingCardsFadeInAndANewOpeningStartsStill) {
    ListRig rig;
    rig.motion.follow({rig.a}, rig.a, rig.now, false);
    rig.motion.follow({rig.b, rig.a}, rig.a, rig.now, false);
    EXPECT_EQ(rig.motion.at(rig.b, rig.now).opacity, 0);
    EXPECT_EQ(rig.motion.at(rig.a, rig.now).opacity, 1);
    // Seconds times 500 is half the duration in milliseconds: a duration of 0.2 s would give 100
    // ms.
    const qint64 half = rig.now + qint64(ClipboardListMotion::kArrivalSeconds * 500);
    EXPECT_GT(rig.motion.at(rig.b, half).opacity, 0);
    EXPECT_LT(rig.motion.at(rig.b, half).opacity, 1);
    EXPECT_EQ(rig.motion.at(rig.b, rig.motion.restsAt()).opacity, 1);

    // An opening shows its list at rest, the first card highlighted.
    rig.motion.follow({rig.c, rig.b, rig.a}, rig.b, rig.now, false);
    // The follow() just before leaves c arriving and the highlight moving to b, so settle() has
    // running motion to cut short. It takes no time, yet the motion must be at rest by now.
    rig.motion.settle({rig.c, rig.b, rig.a}, rig.c, false);
    EXPECT_LE(rig.motion.restsAt(), rig.now);
    EXPECT_EQ(rig.motion.at(rig.c, rig.now).opacity, 1);
    EXPECT_EQ(rig.motion.at(rig.c, rig.now).highlight, 1);
    EXPECT_EQ(rig.motion.at(rig.b, rig.now).highlight, 0);
}

TEST(ClipboardListMotion, LeavingCardsFadeAndCloseTheirRowWhereTheyStoodAndThenGo) {
    using Look = ClipboardListMotion::Look;
    const QUuid d = QUuid::createUuid();
    struct Case {
        const char* name;
        QList<int> before;  // indices into the cards a, b, c, d
        QList<int> after;
        QList<int> rows;  // what the list draws meanwhile
    };
    // The rows keep a leaving card beside its old neighbours. In the third case c leaves {a, b, c}
    // as d arrives, so d, a, b, c are drawn until c is dropped.
    const QList<Case> cases{
        {"a card in the middle", {0, 1, 2}, {0, 2}, {0, 1, 2}},
        {"the first card", {0, 1, 2}, {1, 2}, {0, 1, 2}},
        {"the last card while one arrives on top", {0, 1, 2}, {3, 0, 1}, {3, 0, 1, 2}},
        {"every card", {0, 1, 2}, {}, {0, 1, 2}},
        {"two apart", {0, 1, 2, 3}, {1, 3}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRig rig;
        const QList<QUuid> cards{rig.a, rig.b, rig.c, d};
        const auto ids = [&](const QList<int>& indices) {
            QList<QUuid> out;
            for (int i : indices) out << cards[i];
            return out;
        };
        const QList<QUuid> before = ids(c.before);
        const QList<QUuid> after = ids(c.after);
        QList<QUuid> gone;
        for (const QUuid& id : before)
            if (!after.contains(id)) gone << id;

        // With no card highlighted, highlight and scale stay at 0 and 1, so a leaving card's look
        // changes only in opacity and height.
        rig.motion.follow(before, std::nullopt, rig.now, false);
        rig.motion.follow(after, std::nullopt, rig.now, false);
        EXPECT_EQ(rig.motion.rows(), ids(c.rows));
        for (const QUuid& id : gone) {
            EXPECT_TRUE(rig.motion.isLeaving(id));
            EXPECT_EQ(rig.motion.at(id, rig.now), (Look{0, 1, 0, 1, 1})) << "it starts where it stood";
            const Look half = rig.motion.at(id, rig.now + qint64(ClipboardListMotion::kDepartureSeconds * 500));
            EXPECT_GT(half.opacity, 0);
            EXPECT_LT(half.opacity, 1);
            EXPECT_GT(half.height, 0);
            EXPECT_LT(half.height, 1);
        }
        EXPECT_EQ(rig.motion.anyLeaving(), !gone.isEmpty());
        EXPECT_FALSE(rig.motion.dropDeparted(rig.now + 100)) << "nothing goes before its fade has ended";
        const qint64 rest = rig.motion.restsAt();
        for (const QUuid& id : gone) EXPECT_EQ(rig.motion.at(id, rest).height, 0);
        // The result tells whether a card was dropped: false 100 ms in, true once the motion
        // rests. Only then does rows() match the new list, which is empty in the case where every
        // card goes.
        EXPECT_TRUE(rig.motion.dropDeparted(rest));
        EXPECT_EQ(rig.motion.rows(), after);
        EXPECT_FALSE(rig.motion.anyLeaving());
        for (const QUuid& id : after) EXPECT_EQ(rig.motion.at(id, rest).height, 1);
    }
}

TEST(ClipboardListMotion, ACardShownAgainComesBackFromWhereItStandsAndReducedMotionDropsAtOnce) {
    ListRig rig;
    rig.motion.follow({rig.a, rig.b, rig.c}, rig.a, rig.now, false);
    rig.motion.follow({rig.a, rig.c}, rig.a, rig.now, false);
    const qint64 mid = rig.now + 100;
    const double faded = rig.motion.at(rig.b, mid).opacity;
    // The card must already be partly faded, or the later comparison with this opacity would also
    // pass for a card that jumped back to whole.
    ASSERT_LT(faded, 1);
    rig.motion.follow({rig.a, rig.b, rig.c}, rig.a, mid, false);
    EXPECT_FALSE(rig.motion.isLeaving(rig.b));
    EXPECT_EQ(rig.motion.rows(), (QList<QUuid>{rig.a, rig.b, rig.c})) << "shown once, in its place";
    EXPECT_DOUBLE_EQ(rig.motion.at(rig.b, mid).opacity, faded) << "no jump back to whole";
    EXPECT_EQ(rig.motion.at(rig.b, rig.motion.restsAt()), (ClipboardListMotion::Look{0, 1, 0, 1, 1}));
    // Coming back cancels the departure, so even at the resting time there is nothing to drop.
    EXPECT_FALSE(rig.motion.dropDeparted(rig.motion.restsAt()));

    // Under reduced motion a card that goes is gone at once, and so are those still leaving.
    rig.motion.follow({rig.a, rig.c}, rig.a, mid, false);
    // Here b is still leaving from the call before and c goes now; the reduced call removes both
    // without dropDeparted().
    rig.motion.follow({rig.a}, rig.a, mid, true);
    EXPECT_EQ(rig.motion.rows(), (QList<QUuid>{rig.a}));
    EXPECT_FALSE(rig.motion.anyLeaving());
    // A new opening starts with the shown cards only.
    rig.motion.follow({rig.a, rig.b}, rig.a, mid, false);
    rig.motion.follow({rig.b}, rig.b, mid, false);
    // Card a is still leaving at this point, and settle() must discard it along with its row.
    rig.motion.settle({rig.b}, rig.b, false);
    EXPECT_EQ(rig.motion.rows(), (QList<QUuid>{rig.b}));
    EXPECT_FALSE(rig.motion.anyLeaving());
}
