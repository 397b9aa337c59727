// The switcher panel's size and place for each layout, mode and number of entries.
#include "windows/switcher/SwitcherPanelFrame.h"

#include <gtest/gtest.h>

namespace {

struct FrameCase {
    const char* name;
    WindowSwitcherLayout layout;
    bool search;
    int entries;
    int accounts;
    QRect visible;
    std::optional<int> currentTop;
    QRect expected;
    int radius;
};

class PanelFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PanelFrame, Computes) {
    const FrameCase& c = GetParam();
    const SwitcherPanelFrame f =
        SwitcherPanelFrame::compute(c.layout, c.search, c.entries, c.accounts, c.visible, c.currentTop);
    EXPECT_EQ(f.frame, c.expected);
    EXPECT_EQ(f.cornerRadius, c.radius);
}

const QRect kPanelScreen(0, 0, 1440, 900);
constexpr auto H = WindowSwitcherLayout::horizontal;
constexpr auto V = WindowSwitcherLayout::vertical;

INSTANTIATE_TEST_SUITE_P(
    Table, PanelFrame,
    ::testing::Values(
        FrameCase{"HorizontalFewEntries", H, false, 3, 0, kPanelScreen, {}, QRect(540, 347, 360, 206), 16},
        FrameCase{"HorizontalNoEntries", H, false, 0, 0, kPanelScreen, {}, QRect(540, 347, 360, 206), 16},
        FrameCase{"HorizontalFive", H, false, 5, 0, kPanelScreen, {}, QRect(466, 347, 508, 206), 16},
        FrameCase{"HorizontalNineCapsAtEight", H, false, 9, 0, kPanelScreen, {}, QRect(322, 347, 796, 206), 16},
        FrameCase{"HorizontalSearchWithMatches", H, true, 4, 0, kPanelScreen, {}, QRect(430, 217, 580, 466), 16},
        FrameCase{"HorizontalSearchNothingKeepsTop", H, true, 0, 0, kPanelScreen, 217, QRect(430, 217, 580, 250), 16},
        FrameCase{"VerticalEmpty", V, false, 0, 0, kPanelScreen, {}, QRect(500, 320, 440, 260), 0},
        FrameCase{"VerticalEmptyWithAgents", V, false, 0, 2, kPanelScreen, {}, QRect(500, 289, 440, 322), 0},
        FrameCase{"VerticalThree", V, false, 2, 0, kPanelScreen, {}, QRect(500, 261, 440, 378), 0},
        FrameCase{"VerticalSixWithAgents", V, false, 6, 1, kPanelScreen, {}, QRect(500, 98, 440, 704), 0},
        FrameCase{"SmallScreenClamps", V, false, 20, 1, QRect(0, 0, 400, 700), {}, QRect(14, 28, 372, 644), 0},
        FrameCase{"SecondScreenOffset", H, false, 1, 0, QRect(1440, 30, 1920, 1050), {}, QRect(2220, 452, 360, 206), 16},
        FrameCase{"SearchTopNeverAboveScreen", H, true, 3, 0, kPanelScreen, -50, QRect(430, 0, 580, 466), 16},
        FrameCase{"BottomNeverBelowScreen", H, true, 3, 0, kPanelScreen, 800, QRect(430, 434, 580, 466), 16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
