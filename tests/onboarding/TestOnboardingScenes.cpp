// tolvane-test: display
#include "onboarding/views/OnboardingScenes.h"
#include "support/DemoSceneHost.h"
#include "ui/VaneStyle.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Selection starts at 1 and moves one item per tick. The horizontal layout wraps after four items
// (1, 2, 3, 0), the vertical one after three (1, 2, 0).
TEST(SwitcherScene, SelectionStepsAndKeysDipOnEachTick) {
    // Ticks come only with motion allowed; under reduced motion the scene rests.
    ReducedMotion off(false);
    struct Case {
        WindowSwitcherLayout layout;
        QList<int> selections;  // after each tick
    } cases[] = {
        {WindowSwitcherLayout::horizontal, {2, 3, 0, 1, 2}},
        {WindowSwitcherLayout::vertical, {2, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        // Declared before the host and so destroyed after it, because the scene is handed the
        // clock's address.
        FakeClock clock;
        auto* scene = new SwitcherScene(c.layout, QString::fromUtf8("Super+Tab"), OnboardingDesign::switcherItems(), &clock);
        SceneHost host(SwitcherScene::staged(scene));
        EXPECT_EQ(scene->selected(), 1);
        EXPECT_FALSE(scene->pressed());
        QList<int> seen;
        for (int i = 0; i < c.selections.size(); ++i) {
            // The first tick takes a whole interval. Each later round has already spent kReleaseMs
            // on the checks below, so only the remainder is run to land exactly on the next tick.
            host.run(clock, i == 0 ? SwitcherScene::kIntervalMs : SwitcherScene::kIntervalMs - SwitcherScene::kReleaseMs);
            seen.append(scene->selected());
            EXPECT_TRUE(scene->pressed()) << "keys not down right after a tick";
            // One millisecond short of the release the keys are still down; the next millisecond
            // lets them go.
            host.run(clock, SwitcherScene::kReleaseMs - 1);
            EXPECT_TRUE(scene->pressed());
            host.run(clock, 1);
            EXPECT_FALSE(scene->pressed()) << "keys not released after the dip";
        }
        EXPECT_EQ(seen, c.selections);
        host.save(c.layout == WindowSwitcherLayout::vertical ? "switcher-vertical" : "switcher-horizontal");
    }
}

TEST(SwitcherScene, LayoutChangeKeepsTheSelectionAndItsCycle) {
    ReducedMotion off(false);
    FakeClock clock;
    auto* scene =
        new SwitcherScene(WindowSwitcherLayout::horizontal, QString::fromUtf8("Alt+Tab"), OnboardingDesign::switcherItems(), &clock);
    SceneHost host(SwitcherScene::staged(scene));
    // Two ticks take the selection from 1 to 3, an index that the three-row vertical list does not
    // have.
    host.run(clock, 2 * SwitcherScene::kIntervalMs);
    ASSERT_EQ(scene->selected(), 3);
    // The vertical list shows three rows: none is highlighted until the next tick wraps to 1.
    scene->setLayout(WindowSwitcherLayout::vertical);
    host.run(clock, SwitcherScene::kIntervalMs);
    // The step from 3 gives 4, and 4 modulo 3 is 1, so the cycle goes on from the old index
    // instead of starting again at 0.
    EXPECT_EQ(scene->selected(), 1);
    scene->setShortcut("");  // no keycaps at all
    host.run(clock, SwitcherScene::kIntervalMs);
    EXPECT_EQ(scene->selected(), 2);
}

TEST(WindowsScene, FirstSeenSnappedThenTogglesEveryInterval) {
    ReducedMotion off(false);
    FakeClock clock;
    auto* scene = new WindowsScene(&clock);
    SceneHost host(new OnboardingStage(250, false, scene));
    // The scene begins snapped, so the first interval loosens the windows and the phases start
    // with false.
    EXPECT_TRUE(scene->snapped());
    QList<bool> phases;
    for (int i = 0; i < 4; ++i) {
        host.run(clock, WindowsScene::kIntervalMs);
        phases.append(scene->snapped());
        if (i == 0) host.save("windows-loose");
    }
    EXPECT_EQ(phases, (QList<bool>{false, true, false, true}));
    // The fourth tick snapped the windows again; the extra second gives the move time to play
    // before the picture is taken.
    host.run(clock, 1000);
    host.save("windows-snapped");
}

TEST(WelcomeScene, AssemblesOnceWhenShown) {
    ReducedMotion off(false);
    FakeClock clock;
    auto* scene = new WelcomeScene(&clock);
    // Building the scene starts nothing; it assembles once the host shows it.
    EXPECT_FALSE(scene->assembled());
    SceneHost host(new OnboardingStage(280, true, scene));
    EXPECT_TRUE(scene->assembled());
    EXPECT_TRUE(scene->loop().animating()) << "the assembly is not animated";
    host.run(clock, 300);
    host.save("welcome-assembling");
    host.run(clock, 3000);
    EXPECT_FALSE(scene->loop().animating()) << "frames keep coming after the assembly";
    // No tick was ever counted and no timer is left: the assembly plays once, and a welcome page
    // left open asks for no more frames.
    EXPECT_EQ(scene->loop().ticks(), 0);
    EXPECT_EQ(clock.pending(), 0);
    host.save("welcome");
}

// Every scene rests under reduced motion: no tick for 3 s, no animation frames.
TEST(OnboardingScenes, ReducedMotionNeverTicks) {
    ReducedMotion on(true);
    FakeClock clock;
    // The casts below are unchecked and go by position, so this order has to match them.
    QList<DemoScene*> scenes{
        new WelcomeScene(&clock), new WindowsScene(&clock),
        new SwitcherScene(WindowSwitcherLayout::horizontal, QString::fromUtf8("Super+Tab"), OnboardingDesign::switcherItems(), &clock)};
    QWidget window;
    expectScenesRest(window, scenes, 250, 800, clock);
    // Each scene rests in a state that still tells its story: assembled, snapped, and with the
    // second item selected.
    EXPECT_TRUE(static_cast<WelcomeScene*>(scenes[0])->assembled());
    EXPECT_TRUE(static_cast<WindowsScene*>(scenes[1])->snapped());
    EXPECT_EQ(static_cast<SwitcherScene*>(scenes[2])->selected(), 1);
    EXPECT_EQ(clock.pending(), 0);
}

}  // namespace
