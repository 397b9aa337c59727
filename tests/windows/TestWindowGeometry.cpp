// Free space left by other windows, the neighbour that follows a resized window's edge, and a
// window the window manager tiled itself at a drop.
#include "windows/layouts/WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

using WindowGeometry::adjacentFrame;
using WindowGeometry::remainingSpace;

// Runs three pure rectangle functions against tables of cases, with no window or screen involved.
// The first two tables are parameterised: a struct holds one row, an otherwise empty fixture class
// carries it, and one TEST_P body passes the row's inputs to the function and compares the whole
// optional result. The last table is a plain loop over an array inside one test, so a failing row
// is told apart only by the name streamed after the check. The cases share nothing but constant
// rectangles, so their order does not matter.
struct SpaceCase {
    const char* name;
    QRectF area;
    QList<QRectF> occupied;
    // A free rectangle holding this point wins over larger ones that do not; when none holds it,
    // size alone decides.
    QPointF near;
    // Empty when no free rectangle is left that is large enough to use.
    std::optional<QRectF> expected;
};

class RemainingSpace : public ::testing::TestWithParam<SpaceCase> {};

// Comparing the optionals directly checks both whether there is a result and which one, so a row
// expecting nothing fails if any rectangle comes back.
TEST_P(RemainingSpace, FindsTheLargestFreeRectangleNearThePoint) {
    const SpaceCase& c = GetParam();
    EXPECT_EQ(remainingSpace(c.area, c.occupied, c.near), c.expected);
}

const QRectF kGeometryScreen(0, 0, 1000, 800);
// Leaves four overlapping strips of the screen: left and right are 400 x 800 (320000 each), top
// and bottom 1000 x 300 (300000 each). The tie between left and right is what the case with the
// point inside the window relies on.
const QRectF kMiddle(400, 300, 200, 200);

// The point (700, 100) lies in both the right and the top strip, and the larger right one wins;
// (500, 100) lies in the top strip alone, so that smaller one is taken. A 50 px sliver beside a
// window is refused, yet a whole area of 50 x 40 is returned when nothing occupies it. The
// rectangle at (500, 800) sized -500 x -800 covers the left half once normalised. The lambda turns
// each name into a test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RemainingSpace,
    ::testing::Values(
        SpaceCase{"NothingOccupiedGivesTheAreaEvenWhenSmall", QRectF(0, 0, 50, 40), {}, QPointF(), QRectF(0, 0, 50, 40)},
        SpaceCase{"TouchingAlongAnEdgeLeavesItWhole", kGeometryScreen, {QRectF(1000, 0, 300, 800)}, QPointF(), kGeometryScreen},
        SpaceCase{"LeftHalfTaken", kGeometryScreen, {QRectF(0, 0, 500, 800)}, QPointF(), QRectF(500, 0, 500, 800)},
        SpaceCase{"SliverTooNarrow", kGeometryScreen, {QRectF(0, 0, 950, 800)}, QPointF(), std::nullopt},
        SpaceCase{"MiddleTakenNearRight", kGeometryScreen, {kMiddle}, QPointF(700, 100), QRectF(600, 0, 400, 800)},
        SpaceCase{"MiddleTakenNearTopStrip", kGeometryScreen, {kMiddle}, QPointF(500, 100), QRectF(0, 0, 1000, 300)},
        SpaceCase{"MiddleTakenPointInsideTakesFirstLargest", kGeometryScreen, {kMiddle}, QPointF(500, 400),
                  QRectF(0, 0, 400, 800)},
        SpaceCase{"PointOnMaximumEdgeIsOutside", kGeometryScreen, {QRectF(0, 0, 500, 800)}, QPointF(1000, 10),
                  QRectF(500, 0, 500, 800)},
        SpaceCase{"CoveredStaysCovered", kGeometryScreen, {kGeometryScreen, QRectF(0, 0, 10, 10)}, QPointF(), std::nullopt},
        SpaceCase{"NegativeSizesCountBySize", kGeometryScreen, {QRectF(500, 800, -500, -800)}, QPointF(),
                  QRectF(500, 0, 500, 800)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemainingSpaceMany, ManySmallWindowsLeaveTheLargestStrip) {
    // Thirty small windows split the screen into well over 128 free rectangles; the working list is cut
    // after each one, and the largest free rectangle must survive the cuts.
    QList<QRectF> occupied;
    // The columns start at 150 and step by 30, so the last window spans 1020 to 1025; the tops
    // cycle through 150 to 590, so the lowest ends at 595. The right strip has 975 x 1000 =
    // 975000, more than the 2000 x 405 = 810000 below the windows.
    for (int i = 0; i < 30; ++i) occupied << QRectF(150 + i * 30, 150 + (i % 5) * 110, 5, 5);
    // The point lies outside the area, so no free rectangle can hold it and only size decides.
    const std::optional<QRectF> free = remainingSpace(QRectF(0, 0, 2000, 1000), occupied, QPointF(-1, -1));
    ASSERT_TRUE(free);
    // The strip right of the last window runs to the far edge at full height.
    EXPECT_EQ(*free, QRectF(1025, 0, 975, 1000));
}

// One resize: the window before and after it, and the window beside it before it is adjusted. An
// empty expectation means either that the two were not neighbours or that the neighbour would have
// no acceptable frame.
struct AdjacentCase {
    const char* name;
    QRectF original, resized, neighbor;
    std::optional<QRectF> expected;
};

class Adjacent : public ::testing::TestWithParam<AdjacentCase> {};

TEST_P(Adjacent, MovesTheNearEdgeAndKeepsTheFarOne) {
    const AdjacentCase& c = GetParam();
    EXPECT_EQ(adjacentFrame(c.original, c.resized, c.neighbor), c.expected);
}

// With the right neighbour, the shared edge goes from 500 to 600 while the far edge stays at 1000,
// so the width becomes 400. A gap of 9.9 still counts as touching and 10 does not. Growing to 901
// would leave 99 px, which is refused, and growing to 1200 passes the far edge altogether. A
// neighbour 5 px lower keeps its own top and height even though the resized window also grew
// downwards.
INSTANTIATE_TEST_SUITE_P(
    Table, Adjacent,
    ::testing::Values(
        AdjacentCase{"RightNeighbour", QRectF(0, 0, 500, 800), QRectF(0, 0, 600, 800), QRectF(500, 0, 500, 800),
                     QRectF(600, 0, 400, 800)},
        AdjacentCase{"LeftNeighbour", QRectF(500, 0, 500, 800), QRectF(400, 0, 600, 800), QRectF(0, 0, 500, 800),
                     QRectF(0, 0, 400, 800)},
        AdjacentCase{"BelowNeighbour", QRectF(0, 0, 1000, 400), QRectF(0, 0, 1000, 300), QRectF(0, 400, 1000, 400),
                     QRectF(0, 300, 1000, 500)},
        AdjacentCase{"AboveNeighbour", QRectF(0, 400, 1000, 400), QRectF(0, 500, 1000, 300), QRectF(0, 0, 1000, 400),
                     QRectF(0, 0, 1000, 500)},
        AdjacentCase{"GapJustUnderTolerance", QRectF(0, 0, 500, 800), QRectF(0, 0, 600, 800),
                     QRectF(509.9, 0, 490.1, 800), QRectF(600, 0, 400, 800)},
        AdjacentCase{"GapAtToleranceIsNoNeighbour", QRectF(0, 0, 500, 800), QRectF(0, 0, 600, 800),
                     QRectF(510, 0, 490, 800), std::nullopt},
        AdjacentCase{"LeftTooNarrowStays", QRectF(0, 0, 500, 800), QRectF(0, 0, 901, 800), QRectF(500, 0, 500, 800),
                     std::nullopt},
        AdjacentCase{"ResizePastFarEdgeIsNoFrame", QRectF(0, 0, 500, 800), QRectF(0, 0, 1200, 800),
                     QRectF(500, 0, 500, 800), std::nullopt},
        AdjacentCase{"DifferentHeightIsNoNeighbour", QRectF(0, 0, 500, 800), QRectF(0, 0, 600, 800),
                     QRectF(500, 0, 500, 400), std::nullopt},
        AdjacentCase{"SlightlyLowerRightNeighbourKeepsItsTop", QRectF(0, 0, 500, 500), QRectF(0, 0, 600, 600),
                     QRectF(500, 5, 500, 500), QRectF(600, 5, 400, 500)},
        AdjacentCase{"CornerOnlyIsNoNeighbour", QRectF(0, 0, 500, 500), QRectF(0, 0, 600, 600),
                     QRectF(500, 500, 500, 500), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The left half of a 1280 x 800 screen with a 32 px panel on top, and of the manager's own work area
// that differs from ours (no panel in it).
const QRect kPlacedStart(300, 200, 500, 350);
const QRect kOurHalf(0, 32, 640, 768);
const QRect kManagersHalf(0, 0, 640, 800);

// One matching zone in the list is enough. The frame 628 x 800 ends 12 px short of the manager's
// half, within the 24 px tolerance, but its top is 32 px off our half, so our half alone matches
// only when the rows are skipped.
TEST(PlacedByManager, ATiledFrameCoversTheZoneInEitherArea) {
    const struct {
        const char* name;
        QRect start;  // at the press
        QRect now;
        bool maximizedVertically;
        QList<QRect> zones;
        // Rows are skipped only when this and the vertically maximised state are both true; for a
        // quarter it is false, so a full-height frame does not pass for one.
        bool fullHeight;
        bool placed;
    } cases[] = {
        {"metacity's half, cells short", kPlacedStart, QRect(0, 0, 628, 800), true, {kOurHalf, kManagersHalf}, true, true},
        {"its half, no state", kPlacedStart, QRect(0, 0, 628, 800), false, {kOurHalf, kManagersHalf}, true, true},
        {"its half, our area only", kPlacedStart, QRect(0, 0, 628, 800), false, {kOurHalf}, true, false},
        {"maximised: rows not compared", kPlacedStart, QRect(0, 0, 628, 800), true, {kOurHalf}, true, true},
        {"24 px off counts", kPlacedStart, QRect(24, 32, 616, 768), false, {kOurHalf}, true, true},
        {"25 px off does not", kPlacedStart, QRect(25, 32, 615, 768), false, {kOurHalf}, true, false},
        // A drag never resizes: a window the user dropped near the half is no tiling.
        {"dropped near it, same size", QRect(300, 200, 630, 768), QRect(4, 32, 630, 768), false, {kOurHalf}, true, false},
        {"the other half", kPlacedStart, QRect(640, 0, 640, 800), true, {kOurHalf, kManagersHalf}, true, false},
        {"maximised beside a quarter", kPlacedStart, QRect(0, 0, 640, 800), true, {QRect(0, 32, 640, 384)}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowGeometry::placedByManager(c.start, c.now, c.maximizedVertically, c.zones, c.fullHeight), c.placed)
            << c.name;
}

}  // namespace
