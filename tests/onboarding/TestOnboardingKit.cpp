// tolvane-test: display
#include "onboarding/views/OnboardingKit.h"
#include "support/DemoSceneHost.h"
#include "support/ImageDifference.h"
#include "support/TestEnv.h"
#include "ui/VaneStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A scene that ticks every 1000 ms of the fake clock and counts the calls of its hooks. The clock
// is held by the caller and must outlive the scene.
class CountingScene : public DemoScene {
public:
    CountingScene(FakeClock& clock) : DemoScene(1000, &clock) { resize(200, 100); }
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
    // The label has a text of its own, which makes the empty accessible name below a real check
    // and not just the lack of a name.
    auto* inner = new QLabel("Tolvane", content);
    auto* stage = new OnboardingStage(250, false, content);
    auto* visible = new QLabel("shown");
    box->addWidget(stage);
    box->addWidget(visible);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, scaledWaitMs(5000)));
    EXPECT_EQ(stage->height(), 250);

    // The stage, its direct content and a widget one level deeper are asked one by one, since a
    // screen reader can reach a widget without going through its parent. The casts give the list a
    // single element type.
    for (QWidget* hidden : {static_cast<QWidget*>(stage), content, static_cast<QWidget*>(inner)}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(hidden);
        ASSERT_TRUE(iface);
        EXPECT_TRUE(iface->state().invisible) << hidden->metaObject()->className();
        EXPECT_EQ(iface->childCount(), 0);
        EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty());
    }
    // The label beside the stage is the control: it shows that an ordinary widget in the same
    // window still reports its name.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(visible);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->state().invisible);
    EXPECT_EQ(shown->text(QAccessible::Name), "shown");
}

TEST(OnboardingKit, WelcomePictureLoadsOnceAndAMissingOneIsEmpty) {
    const QImage& first = OnboardingArtwork::welcome();
    EXPECT_FALSE(first.isNull());
    // Equal addresses mean that both calls hand out the same image, so the picture is not decoded
    // again for each caller.
    EXPECT_EQ(&first, &OnboardingArtwork::welcome());
    EXPECT_TRUE(OnboardingArtwork::load(":/onboarding/no-such-picture.png").isNull());
    // The running test program is a file that exists but is no picture, so this covers failed
    // decoding, where the line above covers a missing file.
    EXPECT_TRUE(OnboardingArtwork::load(QCoreApplication::applicationFilePath()).isNull());
}

TEST(OnboardingKit, ArtworkStageDrawsItsContentDark) {
    QWidget window;
    // The window is made light on purpose: only the stage can then be the reason for the content's
    // dark palette.
    window.setPalette(QPalette(Qt::white));
    auto* box = new QVBoxLayout(&window);
    auto* content = new QWidget;
    box->addWidget(new OnboardingStage(280, true, content));
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, scaledWaitMs(5000)));
    EXPECT_FALSE(OnboardingKit::isDark(window.palette()));
    EXPECT_TRUE(OnboardingKit::isDark(content->palette()));
    // The picture under its veil: the middle of the stage is dark even in a light window.
    const QImage shot = window.grab().toImage();
    // The size of a QImage is in device pixels, so half of it hits the middle on a high density
    // screen too. Lightness runs from 0 to 255, and 128 splits it in half.
    EXPECT_LT(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).lightness(), 128);
}

TEST(OnboardingKit, SceneLoopFollowsVisibilityAndReducedMotion) {
    // Sets the motion setting for the whole test, so the desktop's own choice cannot stop the
    // loop.
    ReducedMotion off(false);
    FakeClock clock;
    auto scene = std::make_unique<CountingScene>(clock);
    clock.advance(5000);
    EXPECT_EQ(scene->loop().ticks(), 0) << "ticks before the scene was shown";
    scene->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.get(), scaledWaitMs(5000)));
    EXPECT_EQ(scene->appeared, 1);
    clock.advance(3000);
    EXPECT_EQ(scene->loop().ticks(), 3);
    {
        ReducedMotion on(true);
        clock.advance(3000);
        EXPECT_EQ(scene->loop().ticks(), 3);
    }
    // Time spent under reduced motion must not count towards the next tick. 999 ms after it is
    // lifted nothing may have fired, and the 1000th brings tick 4.
    clock.advance(999);
    EXPECT_EQ(scene->loop().ticks(), 3) << "lifting reduced motion must wait a fresh interval";
    clock.advance(1);
    EXPECT_EQ(scene->loop().ticks(), 4);
    scene->hide();
    clock.advance(5000);
    EXPECT_EQ(scene->loop().ticks(), 4);
    scene->show();
    EXPECT_EQ(scene->appeared, 1) << "the appear action runs once per scene";
    // The scene is destroyed while shown, when its loop is still due to run, and the clock is
    // asked afterwards for timers nobody cancelled.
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
        // rgb() leaves the alpha out, so alpha is compared apart and with some room: 0.08 × 255 is
        // 20.4, stored as 20, which reads back as about 0.078.
        EXPECT_EQ(got.rgb(), c.expected.rgb());
        EXPECT_NEAR(got.alphaF(), c.expected.alphaF(), 0.01);
    }
}

// The stage keeps its drawing between frames; after a change it must look exactly like a stage
// drawn afresh in the new state, never like the old one.
TEST(OnboardingKit, StageRedrawsItsKeptBackgroundWhenItsLookChanges) {
    QPalette light(Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    const QPalette dark = OnboardingKit::darkPalette(light);
    const struct {
        const char* what;
        bool artwork;
        QPalette before, after;
        QSize sizeBefore, sizeAfter;
    } cases[] = {
        {"light to dark", false, light, dark, {300, 120}, {300, 120}},
        {"dark to light", false, dark, light, {300, 120}, {300, 120}},
        {"wider and taller", false, light, light, {200, 80}, {320, 140}},
        {"artwork, light to dark", true, light, dark, {300, 120}, {300, 120}},
        {"artwork, resized", true, dark, dark, {300, 120}, {260, 150}},
    };
    // Sets the look, then the size, and renders without showing the window. Converting to one
    // format keeps the comparison to the pixels.
    auto draw = [](OnboardingStage& stage, const QPalette& palette, QSize size) {
        stage.setPalette(palette);
        stage.resize(size);
        return stage.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnboardingStage kept(std::nullopt, c.artwork, new QWidget);
        const QImage first = draw(kept, c.before, c.sizeBefore);
        // The second drawing uses the same stage, which still holds the background from the first.
        // A stage that missed the change would differ from the fresh one below.
        const QImage changed = draw(kept, c.after, c.sizeAfter);
        OnboardingStage fresh(std::nullopt, c.artwork, new QWidget);
        const QImage expected = draw(fresh, c.after, c.sizeAfter);
        EXPECT_EQ(changed, expected);
        // Images of different sizes are unequal anyway, so this check says something only where
        // the size stays. Without it, a stage that ignored its palette would pass, as the kept and
        // the fresh one would be wrong alike.
        if (c.sizeBefore == c.sizeAfter) {
            EXPECT_NE(changed, first);  // the change shows at all
        }
    }
}

}  // namespace

// Kept images must draw what direct painting draws. A shear too small to see makes the kit paint
// directly, which gives the reference.
struct KeptCase {
    const char* name;
    qreal ratio;             // of the image painted on
    QTransform transform;    // the painter's, before the shape
    QRectF rect;             // whole device pixels once transformed
    qreal radius;
    qreal opacity;
    bool glassOver;          // tint and edge (the glass's top layer) instead of one fill
};

// Draws one case on a transparent image, through the kit's kept images or, with `reference` set,
// by direct painting. Everything else is the same in both, so a difference between the results
// comes from the way of drawing.
QImage drawKept(const KeptCase& c, bool reference) {
    QImage image((QSizeF(260, 180) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter starts, so that it works in logical units: at ratio 2 the
    // image has 520 × 360 pixels but is still painted on as 260 × 180.
    image.setDevicePixelRatio(c.ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QTransform t = c.transform;
    // The shear stands on the left, so it acts on the shape first and the case's own transform
    // follows. It moves a point at y = 170 sideways by only 0.000017.
    if (reference) t = QTransform(1, 0, 1e-7, 1, 0, 0) * t;
    painter.setTransform(t);
    painter.setOpacity(c.opacity);
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(20, 40, 200));
    if (c.glassOver)
        OnboardingKit::Glass::paintOver(painter, c.rect, c.radius, 1, palette, OnboardingKit::Appearance{});
    else
        OnboardingKit::fillRounded(painter, c.rect, c.radius, QColor(200, 30, 60, 120));
    return image;
}


TEST(OnboardingKit, KeptImagesDrawWhatDirectPaintingDraws) {
    const QTransform none;
    // The order matters: the second card has the size, radius and colour of the first and differs
    // only in its place, so it finds a kept image. The scaled card meets the whole pixel rule: 8,
    // 160 and 96 times 1.25 are 10, 200 and 120. A disc is a square whose radius is half its side.
    const KeptCase cases[] = {
        {"card", 1, none, QRectF(10, 12, 200, 120), 16, 1, false},
        {"card again elsewhere (kept image reused)", 1, none, QRectF(33, 41, 200, 120), 16, 1, false},
        {"tall card", 1, none, QRectF(5, 5, 120, 170), 26, 1, false},
        {"glass top layer: tint and edge", 1, none, QRectF(20, 20, 180, 100), 10, 1, true},
        {"half transparent", 1, none, QRectF(10, 12, 200, 120), 16, 0.5, false},
        {"scaled card", 1, QTransform::fromScale(1.25, 1.25), QRectF(8, 8, 160, 96), 12, 1, false},
        {"double density", 2, none, QRectF(5, 5, 100, 60), 8, 1, true},
        {"disc", 1, none, QRectF(40, 30, 100, 100), 50, 1, false},
        {"moved disc", 1, QTransform::fromTranslate(17, 9), QRectF(40, 30, 100, 100), 50, 1, true},
        {"disc at double density", 2, none, QRectF(20, 20, 60, 60), 30, 1, false},
    };
    for (const KeptCase& c : cases) {
        const QImage kept = drawKept(c, false);
        const QImage direct = drawKept(c, true);
        // Antialiased corners drawn at another place differ by a few levels, no more.
        EXPECT_LE(largestDifference(kept, direct), 8) << c.name;
        // Two empty images would agree perfectly, so the kept drawing must also differ clearly
        // from a blank one.
        QImage blank(kept.size(), kept.format());
        blank.fill(Qt::transparent);
        EXPECT_GT(largestDifference(kept, blank), 10) << c.name << ": nothing drawn";
    }
    const int kept = OnboardingKit::cachedImageCount();
    // This card was already drawn in the loop, so the count taken just before must not move.
    drawKept(cases[1], false);
    EXPECT_EQ(OnboardingKit::cachedImageCount(), kept) << "the same card again makes no new image";
}

// The kept images belong to all stages together: closing one of two leaves them, closing the last
// one empties the store. The target image is never read, so its starting content does not matter.
TEST(OnboardingKit, KeptImagesAreDroppedWhenTheLastStageCloses) {
    auto* first = new OnboardingStage(100, false, new QWidget);
    auto* second = new OnboardingStage(100, false, new QWidget);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    OnboardingKit::fillRounded(painter, QRectF(0, 0, 80, 80), 12, Qt::red);
    painter.end();
    EXPECT_GT(OnboardingKit::cachedImageCount(), 0);
    delete first;
    EXPECT_GT(OnboardingKit::cachedImageCount(), 0) << "a stage is still open";
    delete second;
    EXPECT_EQ(OnboardingKit::cachedImageCount(), 0);
}
