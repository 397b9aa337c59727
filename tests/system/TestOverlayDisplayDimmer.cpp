// The display dimmer's rules over fake screens and fake overlay windows.
#include "support/FakeDefaults.h"
#include "support/FakeDimOverlays.h"
#include "support/FakeDisplayScreens.h"
#include "support/FakeGammaRamps.h"
#include "support/FakeWindowServer.h"
#include "system/dimming/OverlayDisplayDimmer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The third field marks a built-in screen. The frames lie side by side: 1440 + 2560 = 4000 is
// where the third one begins.
const ScreenOutput kBuiltIn{1, "Built-in Retina", true, QRect(0, 0, 1440, 900)};
const ScreenOutput kDell{2, "DELL U2720Q", false, QRect(1440, 0, 2560, 1440)};
const ScreenOutput kLg{3, "LG HDR 4K", false, QRect(4000, 0, 3840, 2160)};

class DimmerTest : public ::testing::Test {
protected:
    // Not part of the constructor, because some tests fill defaults, screens or ramps first. A
    // second call builds the new dimmer before the old one is destroyed, so for a moment both use
    // the same fakes.
    void make(QList<ScreenOutput> connected = {kBuiltIn, kDell}) {
        screens.list = std::move(connected);
        dimmer = std::make_unique<OverlayDisplayDimmer>(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
    }
    // -1 lies outside the range of levels, so a display without an entry can be told from one at
    // 0.
    double level(quint32 id) const { return dimmer->levels().value(id, -1); }
    // False both for an overlay that was not made and for one kept hidden; tests that tell the two
    // apart ask overlays.contains.
    bool shown(quint32 id) const { return overlays.contains(id) && overlays[id].shown; }

    FakeDefaults defaults;
    FakeDisplayScreens screens;
    QHash<quint32, FakeDimOverlays::Overlay> overlays;
    FakeGammaRamps ramps;
    // Declared last and so destroyed first, while the fakes it points to still exist.
    std::unique_ptr<OverlayDisplayDimmer> dimmer;
};

TEST_F(DimmerTest, MasterLevelIsClampedAndNonFiniteLevelsChangeNothing) {
    make();
    const struct { double given, stored; } cases[] = {{0.9, 0.7}, {-0.2, 0.0}, {0.5, 0.5}, {0.7, 0.7}};
    for (const auto& c : cases) {
        dimmer->setDimLevel(c.given);
        EXPECT_DOUBLE_EQ(dimmer->dimLevel(), c.stored) << c.given;
        EXPECT_DOUBLE_EQ(level(kDell.id), c.stored) << c.given;
    }
    // Minus infinity is the telling case: clamping would turn it into 0, yet the 0.7 from the last
    // row above has to stay.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        dimmer->setDimLevel(bad);
        dimmer->setDimLevel(bad, kDell.id);
        EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.7);
        EXPECT_DOUBLE_EQ(level(kDell.id), 0.7);
    }
}

TEST_F(DimmerTest, ExternalOnlyPutsAnOverlayOnlyOverTheExternalScreen) {
    make();
    dimmer->setDimLevel(0.5);
    ASSERT_TRUE(shown(kDell.id));
    EXPECT_DOUBLE_EQ(overlays[kDell.id].level, 0.5);
    EXPECT_EQ(overlays[kDell.id].frame, kDell.frame);
    EXPECT_FALSE(overlays.contains(kBuiltIn.id));
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);  // cleared, not skipped
    EXPECT_TRUE(dimmer->isDimmingActive());
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.5);
}

TEST_F(DimmerTest, AnOverlayShowsOnlyAboveOnePerCentAndIsKeptWhenHidden) {
    make();
    dimmer->setDimLevel(0.011, kDell.id);
    ASSERT_TRUE(shown(kDell.id));
    EXPECT_DOUBLE_EQ(overlays[kDell.id].level, 0.011);
    // The limit itself does not count as visible: 0.011 shows, 0.01 hides.
    dimmer->setDimLevel(0.01, kDell.id);
    EXPECT_TRUE(overlays.contains(kDell.id));
    EXPECT_FALSE(shown(kDell.id));
    EXPECT_FALSE(dimmer->isDimmingActive());
    dimmer->setDimLevel(0.3, kDell.id);
    EXPECT_TRUE(shown(kDell.id));
    // Raised once for each time it was shown, at 0.011 and at 0.3; hiding does not raise it.
    EXPECT_EQ(overlays[kDell.id].raised, 2);
}

// An overlay without a compositor is opaque: a screen would go black instead of dim.
TEST_F(DimmerTest, WithoutACompositorNothingIsDimmedAndClearingStillWorks) {
    make();
    dimmer->setDimLevel(0.5);
    ASSERT_TRUE(shown(kDell.id));
    // A plain field write, with no notification, so the dimmer can notice the change only inside
    // its next call.
    screens.blends = false;
    dimmer->setDimLevel(0.6, kDell.id);
    // The refused 0.6 did not reach the overlay, but the level of 0 below must, or the opaque
    // window would stay.
    EXPECT_DOUBLE_EQ(overlays[kDell.id].level, 0.5);
    dimmer->setDimLevel(0.0);
    EXPECT_FALSE(shown(kDell.id));
    EXPECT_FALSE(dimmer->isDimmingActive());
    dimmer->setDimLevel(0.4);
    EXPECT_FALSE(shown(kDell.id));
    EXPECT_FALSE(dimmer->isDimmingActive());
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.0);
}

// Without a compositor a display with a ramp is dimmed through it, from the ramp it had before.
TEST_F(DimmerTest, WithoutACompositorTheRampIsScaledAndPutBackOnEveryWayOut) {
    enum class Out { levelZero, clear, removal, cleanup, compositorBack, destroyed };
    for (Out out : {Out::levelZero, Out::clear, Out::removal, Out::cleanup, Out::compositorBack, Out::destroyed}) {
        SCOPED_TRACE(static_cast<int>(out));
        ramps = FakeGammaRamps();
        ramps.scalable = {kDell.id, kLg.id};
        overlays.clear();
        screens.blends = false;
        make({kBuiltIn, kDell, kLg});
        dimmer->setGammaRamps(&ramps);
        dimmer->setDimLevel(0.3);
        dimmer->setDimLevel(0.5, kDell.id);
        // The factor is 1 - level: 0.5 gives 0.5 and 0.3 gives 0.7. The master call sets both
        // external screens, then the Dell gets its own level.
        EXPECT_DOUBLE_EQ(ramps.factor.value(kDell.id), 0.5);
        EXPECT_DOUBLE_EQ(ramps.factor.value(kLg.id), 0.7);
        EXPECT_FALSE(ramps.factor.contains(kBuiltIn.id));
        EXPECT_TRUE(overlays.isEmpty());
        EXPECT_TRUE(dimmer->isDimmingActive());
        switch (out) {
        // 0.005 is below the visible limit of 0.01, so the ramp goes back for a level too small to
        // see, not only for exactly 0.
        case Out::levelZero: dimmer->setDimLevel(0.005, kDell.id); break;
        case Out::clear: dimmer->setDimLevel(0.0); break;
        case Out::removal:
            screens.set({kBuiltIn, kLg});
            QCoreApplication::processEvents();
            EXPECT_FALSE(dimmer->levels().contains(kDell.id));
            break;
        case Out::cleanup: dimmer->cleanup(); break;
        case Out::compositorBack:
            // Again without a notification: only the Dell gets a new level, so only it moves to an
            // overlay, and the LG stays on its ramp.
            screens.blends = true;
            dimmer->setDimLevel(0.4, kDell.id);
            EXPECT_TRUE(shown(kDell.id));
            break;
        case Out::destroyed: dimmer.reset(); break;
        }
        EXPECT_FALSE(ramps.factor.contains(kDell.id));
        // These three ways out touch the Dell alone; the others clear both displays.
        const bool lgKept = out == Out::levelZero || out == Out::removal || out == Out::compositorBack;
        EXPECT_EQ(ramps.factor.contains(kLg.id), lgKept);
        // After the ways that kept the LG scaled, destroying the dimmer must put its ramp back.
        // Where the dimmer is already gone this does nothing.
        dimmer.reset();
        EXPECT_TRUE(ramps.factor.isEmpty());
    }
}

// The compositor going while dimmed: the overlays (opaque now) make way for the ramps, and come
// back with the compositor; a display whose ramp cannot be scaled is left undimmed, never black.
TEST_F(DimmerTest, TheCompositorGoingAndComingHandsTheLevelsBetweenOverlaysAndRamps) {
    // In the second round scaling fails, so while the compositor is away neither way of dimming is
    // left.
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        ramps = FakeGammaRamps();
        ramps.scalable = {kDell.id, kLg.id};
        ramps.refuse = refuse;
        overlays.clear();
        screens.blends = true;
        make({kBuiltIn, kDell, kLg});
        dimmer->setGammaRamps(&ramps);
        dimmer->setDimLevel(0.3);
        dimmer->setDimLevel(0.5, kDell.id);
        ASSERT_TRUE(shown(kDell.id) && shown(kLg.id));

        // Unlike a write to blends, this call tells the dimmer of the change, so the levels move
        // without a new setDimLevel. The work waits for the event pass.
        screens.setBlends(false);
        QCoreApplication::processEvents();
        // Checked in both rounds: the overlays must go even where no ramp can take over.
        EXPECT_FALSE(shown(kDell.id));
        EXPECT_FALSE(shown(kLg.id));
        if (!refuse) {
            EXPECT_DOUBLE_EQ(ramps.factor.value(kDell.id), 0.5);
            EXPECT_DOUBLE_EQ(ramps.factor.value(kLg.id), 0.7);
        }
        EXPECT_FALSE(ramps.factor.contains(kBuiltIn.id));

        screens.setBlends(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(kDell.id));
        // Both levels outlast the time without a compositor, even in the round where nothing was
        // dimmed, so each overlay returns at its own level.
        EXPECT_DOUBLE_EQ(overlays[kDell.id].level, 0.5);
        EXPECT_TRUE(shown(kLg.id));
        EXPECT_DOUBLE_EQ(overlays[kLg.id].level, 0.3);
        EXPECT_FALSE(overlays.contains(kBuiltIn.id));
        // A ramp left scaled under a returned overlay would dim the display twice.
        EXPECT_TRUE(ramps.factor.isEmpty());
        EXPECT_DOUBLE_EQ(level(kDell.id), 0.5);
    }
}

TEST_F(DimmerTest, WithoutACompositorAScaleThatFailsOrADisplayWithoutARampDimsNothing) {
    ramps.scalable = {kDell.id};
    screens.blends = false;
    make();
    dimmer->setGammaRamps(&ramps);
    // With this mode the built-in screen is targeted too, so it is the missing ramp that keeps it
    // undimmed.
    dimmer->setTargetMode(DimmingTargetMode::all);
    dimmer->setDimLevel(0.4);
    EXPECT_FALSE(dimmer->levels().value(kBuiltIn.id) > OverlayDisplayDimmer::kVisibleLevel);  // made by hand: no CRTC, no ramp
    EXPECT_FALSE(dimmer->rampScaled(kBuiltIn.id));
    EXPECT_DOUBLE_EQ(level(kDell.id), 0.4);
    dimmer->setDimLevel(0.0);
    ramps.refuse = true;
    dimmer->setDimLevel(0.4);
    EXPECT_FALSE(dimmer->isDimmingActive());
    EXPECT_TRUE(ramps.factor.isEmpty());
    EXPECT_FALSE(dimmer->rampScaled(kDell.id));
}

// An overlay left from a compositor that went away is hidden once the ramp takes over.
TEST_F(DimmerTest, WhenTheCompositorGoesTheRampTakesOverFromTheOverlay) {
    ramps.scalable = {kDell.id};
    make();
    dimmer->setGammaRamps(&ramps);
    dimmer->setDimLevel(0.5);
    ASSERT_TRUE(shown(kDell.id));
    EXPECT_TRUE(ramps.factor.isEmpty());
    screens.blends = false;
    dimmer->setDimLevel(0.6);
    EXPECT_FALSE(shown(kDell.id));
    EXPECT_NEAR(ramps.factor.value(kDell.id), 0.4, 1e-12);
}

TEST_F(DimmerTest, ShowingOverlaysAreRaisedAgainWhenTheWindowsAreRestacked) {
    FakeWindowServer windows;
    make({kBuiltIn, kDell, kLg});
    dimmer->setStackingSource(&windows);
    dimmer->setDimLevel(0.5, kDell.id);
    dimmer->setDimLevel(0.5, kLg.id);
    dimmer->setDimLevel(0.0, kLg.id);  // kept, hidden
    emit windows.stackingChanged(0);         // managed windows restacked
    emit windows.stackingChanged(0x600001);  // someone else's unmanaged window
    // One raise when it was shown and one for each of the two signals; the hidden LG keeps its
    // single raise.
    EXPECT_EQ(overlays[kDell.id].raised, 3);
    EXPECT_EQ(overlays[kLg.id].raised, 1);
    EXPECT_FALSE(overlays.contains(kBuiltIn.id));
    // The overlays' own restacking is not answered.
    emit windows.stackingChanged(1000 + kDell.id);
    emit windows.stackingChanged(1000 + kLg.id);
    // A raise is itself a restacking, so answering the overlays' own windows would lead to raise
    // after raise without end.
    EXPECT_EQ(overlays[kDell.id].raised, 3);
    // After this call the dimmer no longer follows windows, a local that is destroyed before the
    // fixture's dimmer.
    dimmer->setStackingSource(nullptr);
    emit windows.stackingChanged(0);
    EXPECT_EQ(overlays[kDell.id].raised, 3);
}

TEST_F(DimmerTest, ALevelForADisplayThatIsNotConnectedIsIgnored) {
    make();
    dimmer->setDimLevel(0.5, 99);
    EXPECT_FALSE(dimmer->levels().contains(99));
    EXPECT_TRUE(overlays.isEmpty());
}

TEST_F(DimmerTest, BuiltInScreenAloneInExternalOnlyModeOffersNoDimming) {
    make({kBuiltIn});
    EXPECT_FALSE(dimmer->hasExternalDisplay());
    EXPECT_FALSE(dimmer->allowsBuiltInDimming());
    EXPECT_FALSE(dimmer->shouldShowInMiniMenu());
    dimmer->setDimLevel(0.3, kBuiltIn.id);
    dimmer->setDimLevel(0.6);  // targets nothing: the built-in screen is cleared
    EXPECT_FALSE(shown(kBuiltIn.id));
    dimmer->setDimLevel(0.2, kBuiltIn.id);
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.2);  // the mean of the connected screens' own levels
}

TEST_F(DimmerTest, ExternalDisplayIsReportedForAnyScreenNotBuiltInOrForTwoScreens) {
    // Two screens count as having an external display even when both are marked built-in, and an
    // empty list does not.
    const struct { QList<ScreenOutput> screens; bool external; } cases[] = {
        {{kBuiltIn}, false},
        {{kDell}, true},
        {{kBuiltIn, ScreenOutput{9, "Second panel", true, QRect(1440, 0, 800, 600)}}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        make(c.screens);
        EXPECT_EQ(dimmer->hasExternalDisplay(), c.external) << c.screens.size();
    }
}

TEST_F(DimmerTest, LeavingAllForExternalOnlyClearsTheBuiltInScreenAndKeepsTheOthers) {
    make({kBuiltIn, kDell, kLg});
    dimmer->setTargetMode(DimmingTargetMode::all);
    dimmer->setDimLevel(0.5);
    ASSERT_TRUE(shown(kBuiltIn.id));
    dimmer->setTargetMode(DimmingTargetMode::externalOnly);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);
    EXPECT_FALSE(shown(kBuiltIn.id));
    EXPECT_DOUBLE_EQ(level(kDell.id), 0.5);
    EXPECT_DOUBLE_EQ(level(kLg.id), 0.5);
    // The cleared screen does not pull the master down: a mean over all three would be 1.0 / 3,
    // about 0.33.
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.5);
    EXPECT_EQ(defaults.string(OverlayDisplayDimmer::kTargetModeKey), QString("externalOnly"));
}

TEST_F(DimmerTest, ModeChangeAtZeroMasterClearsOnlyTheScreensNoLongerTargeted) {
    make({kBuiltIn, kDell});
    dimmer->setTargetMode(DimmingTargetMode::custom);
    dimmer->setDisplayEnabled(kDell.id, true);
    // Own levels set while the master stays at 0: the built-in one is not targeted, so the mean
    // of the targeted (the Dell) decides the master.
    dimmer->setDimLevel(0.0);
    dimmer->setDimLevel(0.005, kDell.id);
    dimmer->setDimLevel(0.6, kBuiltIn.id);
    // The Dell alone gives 0.005; a mean over both screens would be 0.3025, and the test would
    // miss the case it is for.
    ASSERT_LE(dimmer->dimLevel(), 0.01);
    // With a master this low the mode change does not push it over the screens, which would turn
    // the built-in screen's 0.6 into 0.005.
    dimmer->setTargetMode(DimmingTargetMode::all);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.6);  // targeted again, left at its own level
    EXPECT_TRUE(shown(kBuiltIn.id));
    dimmer->setTargetMode(DimmingTargetMode::externalOnly);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);  // no longer targeted: cleared
    EXPECT_FALSE(shown(kBuiltIn.id));
}

TEST_F(DimmerTest, CustomModeFollowsTheSelectionAndAnEmptySelectionDimsNothing) {
    make({kBuiltIn, kDell, kLg});
    dimmer->setTargetMode(DimmingTargetMode::custom);
    dimmer->setDimLevel(0.5);
    EXPECT_TRUE(overlays.isEmpty());
    dimmer->setDimLevel(0.2, kLg.id);
    // With nothing selected the mean is taken over the connected screens, so 0.2 on one of three
    // gives about 0.067.
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), (0.0 + 0.0 + 0.2) / 3);

    dimmer->setDimLevel(0.0, kLg.id);
    dimmer->setDisplayEnabled(kBuiltIn.id, true);
    EXPECT_TRUE(dimmer->allowsBuiltInDimming());
    EXPECT_TRUE(dimmer->isDisplayEnabled(kBuiltIn.id));
    EXPECT_FALSE(dimmer->isDisplayEnabled(kDell.id));
    dimmer->setDimLevel(0.4);
    EXPECT_TRUE(shown(kBuiltIn.id));
    EXPECT_FALSE(shown(kDell.id));
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.4);
}

TEST_F(DimmerTest, ChangingTheSelectionOutsideCustomModeOnlyStoresIt) {
    make({kBuiltIn, kDell});
    dimmer->setDimLevel(0.5);
    dimmer->setDisplayEnabled(kBuiltIn.id, true);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);
    EXPECT_FALSE(shown(kBuiltIn.id));
    EXPECT_DOUBLE_EQ(level(kDell.id), 0.5);
    EXPECT_EQ(defaults.value(OverlayDisplayDimmer::kEnabledIdsKey), QJsonValue(QJsonArray{1}));
}

TEST_F(DimmerTest, ADisconnectedScreenLosesOverlayAndLevelAndComesBackUndimmed) {
    make({kBuiltIn, kDell});
    dimmer->setDimLevel(0.5);
    ASSERT_TRUE(shown(kDell.id));
    screens.set({kBuiltIn});
    EXPECT_EQ(dimmer->displays().size(), 2) << "the refresh runs in a later turn, not inside the notification";
    QCoreApplication::processEvents();
    EXPECT_EQ(dimmer->displays().size(), 1);
    EXPECT_FALSE(overlays.contains(kDell.id));
    EXPECT_FALSE(dimmer->levels().contains(kDell.id));
    EXPECT_FALSE(dimmer->isDimmingActive());

    screens.set({kBuiltIn, kDell});
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlays.contains(kDell.id));
    EXPECT_FALSE(dimmer->levels().contains(kDell.id));
}

TEST_F(DimmerTest, AnOverlayFollowsItsScreensNewFrame) {
    make({kBuiltIn, kDell});
    dimmer->setDimLevel(0.5);
    // The id stays, so this is the same screen in a new place and size, not a removal and an
    // arrival.
    ScreenOutput moved = kDell;
    moved.frame = QRect(0, 900, 1920, 1080);
    screens.set({kBuiltIn, moved});
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays[kDell.id].frame, moved.frame);
}

TEST_F(DimmerTest, CleanupClearsEverythingAndDimmingCanStartAgain) {
    make({kBuiltIn, kDell});
    dimmer->cleanup();
    EXPECT_TRUE(dimmer->levels().isEmpty());
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.0);
    EXPECT_FALSE(dimmer->isDimmingActive());

    dimmer->setDimLevel(0.5);
    dimmer->cleanup();
    // Unlike a level of 0, which hides an overlay and keeps it, cleanup removes it.
    EXPECT_TRUE(overlays.isEmpty());
    EXPECT_TRUE(dimmer->levels().isEmpty());
    EXPECT_FALSE(dimmer->isDimmingActive());
    dimmer->setDimLevel(0.3);
    EXPECT_TRUE(shown(kDell.id));
}

TEST_F(DimmerTest, ToggleDimsTheTargetsOrClearsEveryScreen) {
    make({kBuiltIn, kDell});
    dimmer->setDimLevel(0.3, kBuiltIn.id);  // not targeted, but dimming
    // Dimming on one screen is enough, even outside the targets, for the toggle to clear them all.
    // The second call finds nothing dimmed and so sets 0.5 on the targets alone.
    dimmer->toggleDimming(0.5);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);
    EXPECT_DOUBLE_EQ(level(kDell.id), 0.0);
    EXPECT_FALSE(dimmer->isDimmingActive());
    dimmer->toggleDimming(0.5);
    EXPECT_DOUBLE_EQ(level(kDell.id), 0.5);
    EXPECT_DOUBLE_EQ(level(kBuiltIn.id), 0.0);
}

TEST_F(DimmerTest, StoredModeAndSelectionAreReadOnceAndStartUpWritesAndDimsNothing) {
    // A wrong type or a fraction rejects the whole array, so {1, "2"} gives no ids at all, while a
    // whole number out of range costs only itself. -1 is too low and 5000000000 is above
    // 4294967295, the largest quint32, so 2 remains.
    const struct { QJsonValue stored; QSet<quint32> ids; } selections[] = {
        {QJsonArray{1, 2}, {1, 2}},
        {QJsonValue("1,2"), {}},
        {QJsonArray{1, "2"}, {}},
        {QJsonArray{1.5}, {}},
        {QJsonArray{-1, 2, 5000000000.0}, {2}},  // ids that cannot be display ids are dropped
        {QJsonValue(QJsonValue::Undefined), {}},
    };
    for (const auto& c : selections) {
        defaults.values = {};
        if (!c.stored.isUndefined()) defaults.values.insert(OverlayDisplayDimmer::kEnabledIdsKey, c.stored);
        defaults.writes = 0;
        make();
        EXPECT_EQ(dimmer->customEnabledDisplayIds(), c.ids);
        // Reading must not write the filtered selection back.
        EXPECT_EQ(defaults.writes, 0);
    }
    // A string that names no mode and a value of another type both fall back to externalOnly.
    const struct { QJsonValue stored; DimmingTargetMode mode; } modes[] = {
        {QJsonValue("all"), DimmingTargetMode::all},
        {QJsonValue("custom"), DimmingTargetMode::custom},
        {QJsonValue("sideways"), DimmingTargetMode::externalOnly},
        {QJsonValue(3), DimmingTargetMode::externalOnly},
    };
    for (const auto& c : modes) {
        defaults.values = {{OverlayDisplayDimmer::kTargetModeKey, c.stored}};
        make();
        EXPECT_EQ(dimmer->targetMode(), c.mode);
        EXPECT_FALSE(dimmer->isDimmingActive());
        EXPECT_TRUE(overlays.isEmpty());
    }
}

}  // namespace
