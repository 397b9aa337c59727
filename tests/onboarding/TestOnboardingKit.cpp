// tolvane-test: display
#include "onboarding/OnboardingKit.h"
#include "support/DemoSceneHost.h"
#include "ui/VaneStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class CountingScene : public DemoScene {
public:
    CountingScene(FakeDemoClock& clock) : DemoScene(1000, &clock) { resize(200, 100); }
    int appeared = 0;
    int painted = 0;

protected:
    void appear() override { ++appeared; }
    void paintScene(QPainter&) override { ++painted; }
};

TEST(OnboardingKit, StageAndEverythingInItAreHiddenFromAccessibility) {
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* content = new QWidget;
    auto* inner = new QLabel("Tolvane", content);
    auto* stage = new OnboardingStage(250, false, content);
    auto* visible = new QLabel("shown");
    box->addWidget(stage);
    box->addWidget(visible);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(stage->height(), 250);

    for (QWidget* hidden : {static_cast<QWidget*>(stage), content, static_cast<QWidget*>(inner)}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(hidden);
        ASSERT_TRUE(iface);
        EXPECT_TRUE(iface->state().invisible) << hidden->metaObject()->className();
        EXPECT_EQ(iface->childCount(), 0);
        EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty());
    }
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(visible);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->state().invisible);
    EXPECT_EQ(shown->text(QAccessible::Name), "shown");
}

TEST(OnboardingKit, WelcomePictureLoadsOnceAndAMissingOneIsEmpty) {
    const QImage& first = OnboardingArtwork::welcome();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(&first, &OnboardingArtwork::welcome());
    EXPECT_TRUE(OnboardingArtwork::load(":/onboarding/no-such-picture.png").isNull());
    EXPECT_TRUE(OnboardingArtwork::load(QCoreApplication::applicationFilePath()).isNull());
}

TEST(OnboardingKit, ArtworkStageDrawsItsContentDark) {
    QWidget window;
    window.setPalette(QPalette(Qt::white));
    auto* box = new QVBoxLayout(&window);
    auto* content = new QWidget;
    box->addWidget(new OnboardingStage(280, true, content));
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(OnboardingKit::isDark(window.palette()));
    EXPECT_TRUE(OnboardingKit::isDark(content->palette()));
    // The picture under its veil: the middle of the stage is dark even in a light window.
    const QImage shot = window.grab().toImage();
    EXPECT_LT(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).lightness(), 128);
}

TEST(OnboardingKit, SceneLoopFollowsVisibilityAndReducedMotion) {
    ReducedMotion off(false);
    FakeDemoClock clock;
    auto scene = std::make_unique<CountingScene>(clock);
    clock.advance(5000);
    EXPECT_EQ(scene->loop().ticks(), 0) << "ticks before the scene was shown";
    scene->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.get()));
    EXPECT_EQ(scene->appeared, 1);
    clock.advance(3000);
    EXPECT_EQ(scene->loop().ticks(), 3);
    {
        ReducedMotion on(true);
        clock.advance(3000);
        EXPECT_EQ(scene->loop().ticks(), 3);
    }
    clock.advance(999);
    EXPECT_EQ(scene->loop().ticks(), 3) << "lifting reduced motion must wait a fresh interval";
    clock.advance(1);
    EXPECT_EQ(scene->loop().ticks(), 4);
    scene->hide();
    clock.advance(5000);
    EXPECT_EQ(scene->loop().ticks(), 4);
    scene->show();
    EXPECT_EQ(scene->appeared, 1) << "the appear action runs once per scene";
    scene.reset();
    EXPECT_EQ(clock.pending(), 0) << "a destroyed scene left a timer behind";
}

TEST(OnboardingKit, EdgeColourFollowsContrastAndScheme) {
    QPalette light(Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark = OnboardingKit::darkPalette(light);
    struct Case {
        QPalette palette;
        bool contrast;
        QColor expected;
    } cases[] = {
        {light, false, QColor(0, 0, 0, qRound(0.08 * 255))},
        {dark, false, QColor(255, 255, 255, qRound(0.16 * 255))},
        {dark, true, [&] { QColor c = dark.color(QPalette::WindowText); c.setAlphaF(0.45); return c; }()},
    };
    for (const Case& c : cases) {
        OnboardingKit::Appearance look;
        look.dark = OnboardingKit::isDark(c.palette);
        look.increasedContrast = c.contrast;
        const QColor got = OnboardingKit::edgeColor(c.palette, look);
        EXPECT_EQ(got.rgb(), c.expected.rgb());
        EXPECT_NEAR(got.alphaF(), c.expected.alphaF(), 0.01);
    }
}

}  // namespace
