// The one conversion between y-up and y-down screen coordinates.
#include "support/FakeScreens.h"

#include <gtest/gtest.h>

namespace {

TEST(Screens, FlipsBetweenYUpAndYDownAgainstThePrimaryScreen) {
    FakeScreens screens;
    screens.primary = QRect(0, 0, 1440, 900);
    // A window 100 high whose bottom edge is 50 above the screen's bottom, measured y-up.
    EXPECT_EQ(screens.flipped(QRectF(10, 50, 200, 100)), QRectF(10, 750, 200, 100));
    EXPECT_EQ(screens.flipped(screens.flipped(QRectF(10, 50, 200, 100))), QRectF(10, 50, 200, 100));
    EXPECT_EQ(screens.flipped(QPointF(5, 0)), QPointF(5, 900));
    // A screen above the primary one has negative y-down and y-up beyond the primary's height.
    EXPECT_EQ(screens.flipped(QRectF(0, 900, 1920, 1080)), QRectF(0, -1080, 1920, 1080));
    // The primary screen does not start at the origin of the virtual desktop.
    screens.primary = QRect(0, 200, 1440, 900);
    EXPECT_EQ(screens.flipped(QRectF(0, 0, 100, 100)), QRectF(0, 1000, 100, 100));
}

}  // namespace
