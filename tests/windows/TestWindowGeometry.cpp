// Free space left by other windows, and the neighbour that follows a resized window's edge.
#include "windows/layouts/WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

using WindowGeometry::adjacentFrame;
using WindowGeometry::remainingSpace;

struct SpaceCase {
    const char* name;
    QRectF area;
    QList<QRectF> occupied;
    QPointF near;
    std::optional<QRectF> expected;
};

class RemainingSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(RemainingSpace, FindsTheLargestFreeRectangleNearThePoint) {
    const SpaceCase& c = GetParam();
    EXPECT_EQ(remainingSpace(c.area, c.occupied, c.near), c.expected);
}

const QRectF kGeometryScreen(0, 0, 1000, 800);
const QRectF kMiddle(400, 300, 200, 200);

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
    for (int i = 0; i < 30; ++i) occupied << QRectF(150 + i * 30, 150 + (i % 5) * 110, 5, 5);
    const std::optional<QRectF> free = remainingSpace(QRectF(0, 0, 2000, 1000), occupied, QPointF(-1, -1));
    ASSERT_TRUE(free);
    // The strip right of the last window runs to the far edge at full height.
    EXPECT_EQ(*free, QRectF(1025, 0, 975, 1000));
}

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

}  // namespace
