// Each screen's usable part from the docks' struts.
#include "platform/Screens.h"

#include <gtest/gtest.h>

namespace {

// A bar along the top that covers the columns from `from` to `to`, both included: the second
// monitor, 1920 wide from x = 1440, is spanned by 1440 to 3359.
ScreenStrut top(int height, int from, int to) {
    ScreenStrut s;
    s.top = height;
    s.topStartX = from;
    s.topEndX = to;
    return s;
}
// The height counts from the bottom of the whole desktop, not of the screen under the bar. A
// 40-high panel on the 900-high laptop beside the 1080-high monitor therefore reserves 180 + 40 =
// 220, and 1080 - 220 = 860 is left.
ScreenStrut bottom(int height, int from, int to) {
    ScreenStrut s;
    s.bottom = height;
    s.bottomStartX = from;
    s.bottomEndX = to;
    return s;
}
ScreenStrut left(int width, int from, int to) {
    ScreenStrut s;
    s.left = width;
    s.leftStartY = from;
    s.leftEndY = to;
    return s;
}

struct AreaCase {
    const char* name;
    QList<QRect> frames;
    QList<ScreenStrut> struts;
    std::optional<QRect> desktopWorkArea;
    QList<QRect> expected;
};

class WorkAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(WorkAreas, LeaveTheDocksOut) {
    const AreaCase& c = GetParam();
    EXPECT_EQ(Screens::workAreas(c.frames, c.struts, c.desktopWorkArea), c.expected);
}

const QRect kLaptop(0, 0, 1440, 900);
const QRect kMonitor(1440, 0, 1920, 1080);

// A strut affects just the screens it spans: the panel at 1440 to 3359 leaves the laptop whole,
// though the desktop's work area starts at y = 32.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkAreas,
    ::testing::Values(
        AreaCase{"NothingReserved", {kLaptop}, {}, std::nullopt, {kLaptop}},
        AreaCase{"OneScreenTakesTheDesktopWorkArea", {kLaptop}, {}, QRect(0, 30, 1440, 870), {QRect(0, 30, 1440, 870)}},
        AreaCase{"PanelOnTheSecondMonitorOnly", {kLaptop, kMonitor}, {top(32, 1440, 3359)}, QRect(0, 32, 3360, 868),
                 {kLaptop, QRect(1440, 32, 1920, 1048)}},
        AreaCase{"BottomPanelOnTheShorterScreen", {kLaptop, kMonitor}, {bottom(180 + 40, 0, 1439)}, std::nullopt,
                 {QRect(0, 0, 1440, 860), kMonitor}},
        AreaCase{"LeftDockAndTopBar", {kLaptop}, {left(64, 0, 899), top(28, 0, 1439)}, std::nullopt,
                 {QRect(64, 28, 1376, 872)}},
        AreaCase{"StrutsBeatTheDesktopWorkArea", {kLaptop}, {top(28, 0, 1439)}, QRect(0, 0, 1440, 900),
                 {QRect(0, 28, 1440, 872)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
