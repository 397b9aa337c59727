// tolvane-test: display
#include "agents/views/AgentQuotaRing.h"
#include "onboarding/views/FeatureScenes.h"
#include "support/DemoSceneHost.h"
#include "support/ScopedLanguage.h"
#include "ui/VaneStyle.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

namespace {

TEST(FeatureScenes, EachSceneRunsOnItsIntervalAndSavesAFrame) {
    ScopedLanguage language("en");
    struct Row {
        const char* name;
        std::function<DemoScene*(FakeClock&)> make;
        std::function<OnboardingStage*(DemoScene*)> stage;
        qint64 interval;
        // What the demo shows after `interval` × 2 + a little.
        std::function<void(DemoScene*)> afterTwoTicks;
    };
    const QList<Row> table{
        {"clipboard", [](FakeClock& c) -> DemoScene* { return new ClipboardScene(false, &c); },
         [](DemoScene* s) { return ClipboardScene::staged(static_cast<ClipboardScene*>(s)); },
         ClipboardDemo::intervalMs,
         [](DemoScene* s) {
             const auto cards = static_cast<ClipboardScene*>(s)->demo().cards();
             EXPECT_EQ(cards[0].entry.symbol, "chevron.left.forwardslash.chevron.right");
             EXPECT_FALSE(cards[2].cleanLabel);
         }},
        {"agents", [](FakeClock& c) -> DemoScene* { return new AgentsScene({}, &c); },
         [](DemoScene* s) { return AgentsScene::staged(static_cast<AgentsScene*>(s)); }, AgentsDemo::intervalMs,
         [](DemoScene* s) {
             const auto* scene = static_cast<AgentsScene*>(s);
             EXPECT_FALSE(scene->demo().banner());
             EXPECT_EQ(scene->demo().workingIndex(), 1);
             // The rings show the sample usage and the badge on the second agent (Codex).
             const QList<AgentQuotaRing*> rings = scene->rings();
             ASSERT_EQ(rings.size(), 3);
             EXPECT_DOUBLE_EQ(rings[1]->limits()[0].usedPercent, 12);
             EXPECT_FALSE(rings[0]->working());
             EXPECT_TRUE(rings[1]->working());
         }},
        {"awake", [](FakeClock& c) -> DemoScene* { return new AwakeScene(&c); },
         [](DemoScene* s) { return new OnboardingStage(250, false, s); }, AwakeDemo::intervalMs,
         [](DemoScene* s) { EXPECT_TRUE(static_cast<AwakeScene*>(s)->demo().awake()); }},
        {"developer", [](FakeClock& c) -> DemoScene* { return new DeveloperScene(&c); },
         [](DemoScene* s) { return new OnboardingStage(250, false, s); }, DeveloperDemo::intervalMs,
         [](DemoScene* s) { EXPECT_FALSE(static_cast<DeveloperScene*>(s)->demo().live()); }},
        {"cleanup", [](FakeClock& c) -> DemoScene* { return new CleanupScene(&c); },
         [](DemoScene* s) { return new OnboardingStage(250, false, s); }, CleanupDemo::intervalMs,
         [](DemoScene* s) { EXPECT_EQ(static_cast<CleanupScene*>(s)->demo().phase(), 1); }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        DemoScene* scene = row.make(clock);
        SceneHost host(row.stage(scene));
        host.run(clock, row.interval - 1);
        EXPECT_EQ(scene->loop().ticks(), 0) << "the first tick comes one interval after the scene is shown";
        host.run(clock, row.interval + 50);
        EXPECT_EQ(scene->loop().ticks(), 2);
        row.afterTwoTicks(scene);
        // A few seconds more; the frame is saved half way through a change.
        host.run(clock, 4000 - 2 * row.interval - 49);
        EXPECT_GE(scene->loop().ticks(), 2);
        host.run(clock, row.interval - (clock.nowMs() - 1000) % row.interval + 120);
        EXPECT_TRUE(scene->loop().animating());
        host.save(row.name);
    }
}

TEST(FeatureScenes, ReducedMotionLeavesEachSceneInItsAppearState) {
    ScopedLanguage language("en");
    ReducedMotion on(true);
    FakeClock clock;
    auto* clipboard = new ClipboardScene(true, &clock);
    auto* agents = new AgentsScene({AIAgentKind::Codex}, &clock);
    auto* awake = new AwakeScene(&clock);
    auto* developer = new DeveloperScene(&clock);
    auto* cleanup = new CleanupScene(&clock);
    auto* ready = new ReadyScene(&clock);
    const QList<DemoScene*> scenes{clipboard, agents, awake, developer, cleanup, ready};
    // The appear actions that still animate (rings, gauges) have come to rest long before.
    QWidget window;
    expectScenesRest(window, scenes, 200, 1300, clock);
    EXPECT_EQ(clipboard->demo().ticks(), 0);
    EXPECT_EQ(clipboard->demo().cards()[0].entry.symbol, "link");
    EXPECT_TRUE(agents->demo().filled());
    EXPECT_FALSE(agents->demo().banner());
    EXPECT_DOUBLE_EQ(agents->demo().bannerShown(clock.nowMs()), 0);
    EXPECT_TRUE(agents->rings().value(0)->working());
    EXPECT_DOUBLE_EQ(agents->rings().value(0)->limits()[0].usedPercent, 12);
    EXPECT_TRUE(awake->demo().awake());
    EXPECT_DOUBLE_EQ(developer->demo().gauge(1, clock.nowMs()), 0.62);
    EXPECT_DOUBLE_EQ(developer->demo().dot(clock.nowMs()), DeveloperDemo::restingDot);
    EXPECT_EQ(cleanup->demo().phase(), 2);
    EXPECT_DOUBLE_EQ(ready->demo().trim(clock.nowMs() - 3000), 1) << "complete from the first frame";
    EXPECT_EQ(clock.pending(), 0);
    SceneHost::saveFrame(window, "reduced-motion");
}

TEST(FeatureScenes, ReadyDrawsOnceAndAgentsFollowANewSelection) {
    ScopedLanguage language("pl");
    FakeClock clock;
    auto* ready = new ReadyScene(&clock);
    auto* agents = new AgentsScene({}, &clock);
    QWidget* both = new QWidget;
    auto* box = new QVBoxLayout(both);
    box->addWidget(new OnboardingStage(200, false, ready));
    box->addWidget(AgentsScene::staged(agents));
    SceneHost host(both);
    host.window.resize(720, 520);
    host.run(clock, 10);
    EXPECT_TRUE(ready->demo().drawn());
    EXPECT_LT(ready->demo().trim(clock.nowMs()), 1);
    host.run(clock, 3000);
    EXPECT_DOUBLE_EQ(ready->demo().trim(clock.nowMs()), 1);
    EXPECT_FALSE(ready->loop().animating());
    EXPECT_EQ(ready->loop().ticks(), 0);
    host.save("ready");

    host.run(clock, AgentsDemo::intervalMs * 5 - 3010 + 10);  // working: Gemini, banner down
    ASSERT_EQ(agents->demo().workingIndex(), 2);
    agents->setKinds({AIAgentKind::Claude});
    ASSERT_EQ(agents->rings().size(), 1);
    EXPECT_EQ(agents->rings()[0]->kind(), AIAgentKind::Claude);
    EXPECT_TRUE(agents->rings()[0]->working());
    EXPECT_EQ(agents->demo().bannerText(), QString::fromUtf8("Claude Code skończył pracę · 4 min 12 s"));
    host.run(clock, AgentsDemo::intervalMs * 3);
    EXPECT_EQ(agents->demo().workingIndex(), 0);
}

}  // namespace
