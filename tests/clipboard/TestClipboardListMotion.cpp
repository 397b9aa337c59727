#include "clipboard/ClipboardListMotion.h"

#include <gtest/gtest.h>

namespace {

struct ListRig {
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    ClipboardListMotion motion;
    qint64 now = 1000;
};

}  // namespace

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
    for (qint64 t = rig.now; t < rig.motion.restsAt(); t += 10) largest = std::max(largest, rig.motion.at(rig.b, t).scale);
    EXPECT_GT(largest, ClipboardListMotion::kRaisedScale);
    const qint64 rest = rig.motion.restsAt();
    EXPECT_GT(rest, rig.now + 200);
    EXPECT_EQ(rig.motion.at(rig.b, rest), (ClipboardListMotion::Look{1, ClipboardListMotion::kRaisedScale, 1, 1}));
    EXPECT_EQ(rig.motion.at(rig.a, rest), (ClipboardListMotion::Look{0, 1, 0, 1}));

    // A move back mid-way starts from where the values stand.
    rig.motion.follow({rig.a, rig.b}, rig.b, rest, false);
    rig.motion.follow({rig.a, rig.b}, rig.a, rest, false);
    const qint64 mid = rest + 20;
    rig.motion.follow({rig.a, rig.b}, rig.b, mid, false);
    EXPECT_GT(rig.motion.at(rig.b, mid).highlight, 0) << "the fading frame does not jump back to nothing";
}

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
    const qint64 half = rig.now + qint64(ClipboardListMotion::kArrivalSeconds * 500);
    EXPECT_GT(rig.motion.at(rig.b, half).opacity, 0);
    EXPECT_LT(rig.motion.at(rig.b, half).opacity, 1);
    EXPECT_EQ(rig.motion.at(rig.b, rig.motion.restsAt()).opacity, 1);

    // An opening shows its list at rest, the first card highlighted.
    rig.motion.follow({rig.c, rig.b, rig.a}, rig.b, rig.now, false);
    rig.motion.settle({rig.c, rig.b, rig.a}, rig.c, false);
    EXPECT_LE(rig.motion.restsAt(), rig.now);
    EXPECT_EQ(rig.motion.at(rig.c, rig.now).opacity, 1);
    EXPECT_EQ(rig.motion.at(rig.c, rig.now).highlight, 1);
    EXPECT_EQ(rig.motion.at(rig.b, rig.now).highlight, 0);
}
