// tolvane-test: display
// The floating capsule on a real X server: its size, place, progress bar, and that showing it
// leaves the focus where it was.
#include "ui/QuitProtectionHUD.h"
#include "support/FakeDisplayScreens.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC);

class Capsule : public ::testing::Test {
protected:
    Capsule() { hud.now = [] { return kNow; }; }
    QuitProtectionHUD hud;
};

TEST_F(Capsule, HideBeforeAnyShowDoesNothing) {
    hud.hide();
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_EQ(hud.size(), QSize(310, 58));
}

TEST_F(Capsule, SizeFollowsTheTextsAndTheBar) {
    hud.show("Quit?", "Hold to quit");
    EXPECT_EQ(hud.size(), QSize(310, 48));
    EXPECT_EQ(hud.panel()->size(), QSize(310, 48));
    EXPECT_FALSE(hud.panel()->showsProgress());

    hud.show("Quit?", "Hold to quit", nullptr, kNow.addSecs(1));
    EXPECT_EQ(hud.size(), QSize(310, 58));
    EXPECT_TRUE(hud.panel()->showsProgress());

    const QString longTitle(60, QChar('W'));
    const double fitting = QFontMetricsF(CapsuleContentView::titleFont()).horizontalAdvance(longTitle);
    ASSERT_GT(fitting, 210);
    hud.show(longTitle, "d");
    EXPECT_EQ(hud.size().width(), int(std::ceil(fitting)) + 100);  // no upper limit
}

TEST_F(Capsule, SitsCentredBelowTheTopOfTheScreensFreeArea) {
    EXPECT_EQ(QuitProtectionHUD::origin(QRect(0, 0, 1440, 900), QSize(310, 48)), QPoint(565, 36));
    EXPECT_EQ(QuitProtectionHUD::origin(QRect(1440, 24, 1921, 1056), QSize(311, 58)), QPoint(2245, 60));
    EXPECT_EQ(QuitProtectionHUD::origin(QRect(0, 0, 1920, 1080), QSize(311, 58)), QPoint(805, 36));  // half rounds up

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    hud.show("Title", "Detail", screen);
    const QRect available = screen->availableGeometry();
    ASSERT_TRUE(waitUntil([&] { return hud.panel()->isVisible(); }));
    EXPECT_EQ(hud.panel()->pos(), QuitProtectionHUD::origin(available, hud.size()));
}

// A point of the capsule's fonts is larger than a pixel: each line is drawn whole, the tail of a
// "g" as far below the line as the font draws it, with and without the bar.
TEST_F(Capsule, LettersAreDrawnWholeWithTheirDescenders) {
    const QString letters = QStringLiteral("Qgjpqy");
    for (const bool bar : {false, true}) {
        for (const bool title : {true, false}) {
            SCOPED_TRACE(std::string(title ? "title" : "detail") + (bar ? " with bar" : ""));
            hud.show(title ? letters : QString(), title ? QString() : letters, nullptr,
                     bar ? std::optional<QDateTime>(kNow.addSecs(60)) : std::nullopt);
            const QImage image = hud.panel()->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            // Text is white (the detail at 65 %) on a dark pill; the bar's rows are left out.
            const int lastRow = int((hud.size().height() - (bar ? 15 : 2)) * ratio);
            int top = -1, bottom = -1;
            for (int y = int(2 * ratio); y < lastRow; ++y)
                for (int x = int(20 * ratio); x < image.width() - int(20 * ratio); ++x)
                    if (image.pixelColor(x, y).lightnessF() > 0.45) {
                        if (top < 0) top = y;
                        bottom = y;
                        break;
                    }
            ASSERT_GE(top, 0);
            QPainterPath drawn;
            drawn.addText(0, 0, title ? CapsuleContentView::titleFont() : CapsuleContentView::detailFont(), letters);
            EXPECT_GE((bottom - top + 1) / ratio, drawn.boundingRect().height() - 1.5);
        }
    }
}

TEST_F(Capsule, TheBarRunsUntilTheDeadlineAndRestartsOnTheNextShow) {
    hud.show("Quit?", "Hold", nullptr, kNow.addMSecs(800));
    const QVariantAnimation* bar = hud.panel()->progressAnimation();
    EXPECT_EQ(bar->state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar->duration(), 800);
    EXPECT_LT(hud.panel()->progress(), 0.5);

    hud.show("Quit?", "Hold", nullptr, kNow.addMSecs(-1));  // already passed: a full bar, no animation
    EXPECT_EQ(bar->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(hud.panel()->progress(), 1.0);
    EXPECT_TRUE(hud.panel()->showsProgress());

    hud.show("Quit?", "Hold", nullptr, kNow.addSecs(2));
    EXPECT_EQ(bar->state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar->duration(), 2000);
    hud.hide();
    EXPECT_EQ(bar->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(hud.isVisible());
}

TEST_F(Capsule, ShowingTakesNoFocusAndLeavesOtherInstancesAlone) {
    QLineEdit editor;
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &editor; }));

    QuitProtectionHUD other;
    other.show("Other", "one");
    hud.show("Agent finished", "api");
    ASSERT_TRUE(waitUntil([&] { return hud.panel()->isVisible() && other.panel()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_TRUE(hud.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hud.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    hud.hide();
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(other.panel()->title(), "Other");
}

// Without a compositor the pill's transparent corners would be black squares: the window is cut
// to the pill instead, and painted solid; the compositor's return brings the blended look back.
TEST(CapsuleWithoutCompositor, IsCutToThePillAndFollowsTheCompositor) {
    FakeDisplayScreens displays;
    QuitProtectionHUD hud(&displays);
    hud.show("Press again to quit", "Hold Ctrl+Q");
    CapsuleContentView* panel = hud.panel();
    ASSERT_TRUE(panel);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    const QPoint corner(1, 1);
    const QPoint middle(panel->width() / 2, panel->height() / 2);
    EXPECT_TRUE(panel->blends());
    EXPECT_TRUE(panel->mask().isEmpty());

    displays.setBlends(false);
    settle();
    EXPECT_FALSE(panel->blends());
    EXPECT_FALSE(panel->mask().contains(corner));
    EXPECT_TRUE(panel->mask().contains(middle));
    EXPECT_EQ(panel->grab().toImage().pixelColor(middle).alpha(), 255);
    // A new size keeps the cut.
    hud.show("A much longer title than the first one to widen the pill", "Hold Ctrl+Q", nullptr, kNow.addSecs(1));
    settle();
    EXPECT_TRUE(panel->mask().contains(QPoint(panel->width() - panel->height() / 2, panel->height() / 2)));
    EXPECT_FALSE(panel->mask().contains(QPoint(panel->width() - 1, 1)));

    displays.setBlends(true);
    settle();
    EXPECT_TRUE(panel->mask().isEmpty());
}

}  // namespace
