/*
 * Checks the rules behind the tray menu without building the menu: gauge colours and texts, the
 * height estimate that picks the compact layout, the choice of SSH rows, the dimming slider and
 * the panel's place on the screen. Most cases are tables of plain inputs and results, set on the
 * limits where an answer changes. The slider test goes further and sends its positions through a
 * real dimmer with fake screens, where levels are stored and averaged. Localised texts depend on
 * one language setting shared by the whole process.
 */
#include "core/Localization.h"
#include "tray/MiniMenuRules.h"
#include "tray/StatusPanelGeometry.h"

#include "support/FakeDefaults.h"
#include "support/FakeDimOverlays.h"
#include "support/FakeDisplayScreens.h"
#include "support/FakeSSHManager.h"
#include "system/dimming/DimmingLevel.h"
#include "system/dimming/OverlayDisplayDimmer.h"

#include <gtest/gtest.h>

using namespace MiniMenuRules;

namespace {

// Sets English before each test, since the language lives in a shared object and one of the tests
// leaves it on Polish.
class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setSelectedLanguage(AppLanguage::English); }
};

// The base for the smallest menu. A new section needs its switch here as well, or the height of
// the empty menu would count it.
MiniMenuConfiguration allOff() {
    MiniMenuConfiguration m;
    m.systemMonitoring = m.windowManagement = m.clipboardHistory = m.keyboardCleaning = m.quitProtection =
        m.keepAwake = m.screenDimming = m.localhost = m.sshServers = false;
    return m;
}

SSHServer server(const QString& name, bool pinned = false) { return fakeSSHServer(name, pinned); }

}  // namespace

TEST(Gauges, ToneFractionAndTexts) {
    struct Case {
        int value;
        GaugeTone tone;
        double fraction;
        const char* text;
    };
    // Yellow starts at exactly 75 and red at exactly 90. The drawn fraction is held between 0 and
    // 1, but the text is not: 130 fills the gauge and still reads "130%", and -5 empties it and
    // reads "-5%".
    for (const Case& c : {Case{74, GaugeTone::green, 0.74, "74%"}, Case{75, GaugeTone::yellow, 0.75, "75%"},
                          Case{89, GaugeTone::yellow, 0.89, "89%"}, Case{90, GaugeTone::red, 0.90, "90%"},
                          Case{130, GaugeTone::red, 1.0, "130%"}, Case{-5, GaugeTone::green, 0.0, "-5%"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(gaugeTone(c.value), c.tone);
        EXPECT_DOUBLE_EQ(gaugeFraction(c.value), c.fraction);
        EXPECT_EQ(gaugeValueText(c.value), c.text);
    }
    EXPECT_EQ(gaugeValueText(std::nullopt), "-");
}

TEST_F(EnglishTexts, GaugeAccessibleValuesInBothLanguages) {
    EXPECT_EQ(gaugeAccessibleValue(42, true), "42 percent");
    // The flag decides what a missing value means: with monitoring on the reading failed, with it
    // off there was none to make.
    EXPECT_EQ(gaugeAccessibleValue(std::nullopt, true), "No read");
    EXPECT_EQ(gaugeAccessibleValue(std::nullopt, false), "Monitoring disabled");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(gaugeAccessibleValue(42, true), "42 procent");
    EXPECT_EQ(gaugeAccessibleValue(std::nullopt, true), "Brak odczytu");
    EXPECT_EQ(gaugeAccessibleValue(std::nullopt, false), "Monitorowanie wyłączone");
    // Without metrics the gauges are still returned with their titles, so the row keeps its shape.
    const QList<GaugeReading> polish = gauges(std::nullopt, RAMDisplayMode::physical);
    EXPECT_EQ(polish[0].title, "CPU");
    EXPECT_EQ(polish[1].title, "PAMIĘĆ");
    EXPECT_EQ(polish[2].title, "DYSK");
}

TEST_F(EnglishTexts, GaugesReadTheMetricsByMemoryMode) {
    // All four figures differ, so a gauge that took the wrong field would show up at once.
    SystemMetrics m;
    m.cpuPercent = 12;
    m.ramPhysicalPercent = 60;
    m.ramPressurePercent = 40;
    m.diskPercent = 91;
    const QList<GaugeReading> physical = gauges(m, RAMDisplayMode::physical);
    ASSERT_EQ(physical.size(), 3);
    EXPECT_EQ(physical[0].title, "CPU");
    EXPECT_EQ(physical[0].value, 12);
    EXPECT_EQ(physical[1].title, "MEM");
    EXPECT_EQ(physical[1].value, 60);
    EXPECT_EQ(physical[2].title, "DISK");
    EXPECT_EQ(physical[2].value, 91);
    EXPECT_EQ(gauges(m, RAMDisplayMode::pressure)[1].value, 40);
    // Missing metrics must give an empty value in each gauge and not a zero.
    for (const GaugeReading& g : gauges(std::nullopt, RAMDisplayMode::physical)) EXPECT_FALSE(g.value) << g.title.toStdString();
}

TEST(MenuHeight, EstimateAndCompactLayout) {
    HeightInputs none{allOff()};
    // With no sections left, 89 is the fixed part that any menu has.
    EXPECT_DOUBLE_EQ(estimatedMenuHeight(none), 89);
    EXPECT_FALSE(useCompactLayout(120, none));

    HeightInputs full;  // all nine sections on
    full.showSystemStats = true;
    full.dimmingAvailable = true;
    full.sshServerCount = 5;
    EXPECT_DOUBLE_EQ(estimatedMenuHeight(full), 599);
    // Compact is chosen only if the estimate is greater than the room: half a pixel short is
    // enough, an exact fit keeps the full layout.
    EXPECT_TRUE(useCompactLayout(598.5, full));
    EXPECT_FALSE(useCompactLayout(599, full));

    struct Case {
        const char* name;
        std::function<void(HeightInputs&)> change;
        double delta;
    };
    // Each delta is what one change takes from the full 599. Five unpinned servers count as three
    // rows, so a single pinned one removes two rows of 30, or 60. With no servers the three rows
    // and a gap of 8 go, 98 in all.
    const QList<Case> cases = {
        {"one pinned of five counts one row", [](HeightInputs& in) { in.pinnedSshServerCount = 1; }, -60},
        {"no servers: no rows and no gap", [](HeightInputs& in) { in.sshServerCount = 0; }, -98},
        {"gauges need the stats setting", [](HeightInputs& in) { in.showSystemStats = false; }, -97},
        {"no dimmable display", [](HeightInputs& in) { in.dimmingAvailable = false; }, -81},
        {"localhost row off", [](HeightInputs& in) { in.miniMenu.localhost = false; }, -42},
        {"one switch row off", [](HeightInputs& in) { in.miniMenu.keepAwake = false; }, -32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the changes do not add up.
        HeightInputs in = full;
        c.change(in);
        EXPECT_DOUBLE_EQ(estimatedMenuHeight(in), 599 + c.delta);
    }
}

TEST(SshRows, PinnedServersWinElseTheFirstThree) {
    const QList<SSHServer> five = {server("a"), server("b"), server("c"), server("d"), server("e")};
    const auto names = [](const QList<SSHServer>& rows) {
        QStringList n;
        for (const SSHServer& s : rows) n << s.name;
        return n.join(',');
    };
    EXPECT_EQ(names(sshMenuRows(five)), "a,b,c");
    // Pinned servers replace the default choice and are not topped up: two pins give two rows,
    // although three would be shown without any.
    EXPECT_EQ(names(sshMenuRows({server("a"), server("b", true), server("c"), server("d", true), server("e")})), "b,d");
    // The limit of three holds only for the unpinned fallback, so four pins give four rows.
    EXPECT_EQ(names(sshMenuRows({server("a", true), server("b", true), server("c", true), server("d", true)})), "a,b,c,d");
    EXPECT_EQ(names(sshMenuRows({server("a")})), "a");
    EXPECT_TRUE(sshMenuRows({}).isEmpty());
}

TEST(SshRows, PinnedRowsStopWhereAPanelEnds) {
    // An import pins every host it adds; a config of thousands of hosts must not become as many rows.
    QList<SSHServer> imported;
    // Number 3 is the single unpinned entry. It shifts the later names by one against their row:
    // row 3 holds "4", and the last row, kMaxSshMenuRows - 1, holds the name kMaxSshMenuRows.
    for (int i = 0; i < 20000; ++i) imported << server(QString::number(i), i != 3);
    const QList<SSHServer> rows = sshMenuRows(imported);
    ASSERT_EQ(rows.size(), kMaxSshMenuRows);
    EXPECT_GE(kMaxSshMenuRows, 4);  // a few pinned servers are all shown
    EXPECT_EQ(rows.first().name, "0");
    EXPECT_EQ(rows[3].name, "4");  // in list order, the unpinned one left out
    EXPECT_EQ(rows.last().name, QString::number(kMaxSshMenuRows));
}

TEST_F(EnglishTexts, DimmingTextsAndSlider) {
    EXPECT_EQ(dimmingTitle(true), "External Screen Dimming");
    EXPECT_EQ(dimmingTitle(false), "Screen Dimming");
    // The count appears only from two displays upwards; for one the text is empty.
    EXPECT_EQ(dimmingCount(1), "");
    EXPECT_EQ(dimmingCount(2), "(2)");
    struct Case {
        double level;
        int slider;
        const char* text;
    };
    // 0.29 reads 29: a level is read through its nearest thousandth, never cut from 28.999…;
    // only a part of a percent is cut.
    for (const Case& c : {Case{0.35, 350, "Dimming 35 percent"}, Case{0.29, 410, "Dimming 29 percent"},
                          Case{0.57, 130, "Dimming 57 percent"}, Case{0.255, 445, "Dimming 25 percent"},
                          Case{0, 700, "Dimming 0 percent"}, Case{0.7, 0, "Dimming 70 percent"}}) {
        SCOPED_TRACE(c.level);
        // The slider runs against the level: position 0 is the darkest, 0.7, and 700 is no
        // dimming. A level of 0.255 is 255 thousandths, so it sits at 700 - 255 = 445 and reads as
        // 25 percent.
        EXPECT_EQ(sliderValue(c.level), c.slider);
        // The tolerance covers floating-point noise only; a whole slider step would be 0.001.
        EXPECT_NEAR(dimLevelForSlider(sliderValue(c.level)), c.level, 1e-9);
        EXPECT_EQ(dimmingAccessibleValue(c.level), c.text);
    }
    EXPECT_EQ(localhostAccessibleLabel(0), "Localhost, active servers: 0");
    EXPECT_EQ(localhostAccessibleLabel(12), "Localhost, active servers: 12");
}

// Every position of the panel's slider round-trips through the level the real dimmer stores,
// which is the mean of the level over the screens it dims (three here): back to the same position,
// and the percent the panel and the Displays page both show.
TEST(DimmingSliderSteps, EveryPositionComesBackThroughTheStoredLevel) {
    FakeDefaults defaults;
    FakeDisplayScreens screens;
    screens.list = {ScreenOutput{1, "Built-in", true, QRect(0, 0, 1440, 900)},
                    ScreenOutput{2, "DELL", false, QRect(1440, 0, 2560, 1440)},
                    ScreenOutput{3, "LG", false, QRect(4000, 0, 3840, 2160)}};
    // Declared before the dimmer because the fake overlays keep a pointer to it, and locals are
    // destroyed in reverse order.
    QHash<quint32, FakeDimOverlays::Overlay> overlays;
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
    // Takes in the built-in screen as well, so that the level is averaged over three screens. Such
    // a mean can miss the stored value by a last binary digit, which the rounding to thousandths
    // has to absorb.
    dimmer.setTargetMode(DimmingTargetMode::all);
    for (int value = 0; value <= DimmingLevel::kMaxSteps; ++value) {
        dimmer.setDimLevel(dimLevelForSlider(value));
        ASSERT_EQ(sliderValue(dimmer.dimLevel()), value) << dimmer.dimLevel();
        // Whole-number division cuts the tenths of a percent, the same way the shown percentage
        // does.
        const int percent = (DimmingLevel::kMaxSteps - value) / 10;
        ASSERT_EQ(dimmingPercent(dimmer.dimLevel()), percent) << value;
        // The level of each single screen must give the same percentage as the mean, or two pages
        // could show different numbers for one setting.
        for (double level : dimmer.levels()) ASSERT_EQ(DimmingLevel::percent(level), percent) << value;
    }
}

TEST(PanelGeometry, PlacedUnderOrAboveTheItemInsideTheWorkArea) {
    using namespace StatusPanelGeometry;
    // QRect takes x, y, width and height, so this area ends at y = 900, the bottom edge that the
    // sums below start from.
    const QRect work(0, 24, 1440, 876);  // a top bar of 24
    struct Case {
        const char* name;
        QRect button;
        QRect work;
        int height;
        QRect frame;
        int available;
    };
    // The panel is 268 wide, 4 away from the item and at least 8 inside the work area at the
    // sides. For the first case the item's middle is 712, so x is 712 - 134 = 578, and y is 24 + 4
    // = 28. A panel that is too tall keeps its bottom margin and runs over the top. Opening
    // upwards, the panel ends 4 above the item: 700 - 4 - 300 = 396 for the lower half on the
    // left.
    const QList<Case> cases = {
        {"centred under the item", QRect(700, 0, 24, 24), work, 300, QRect(578, 28, 268, 300), 900 - 28 - 8},
        {"near the right edge keeps 8 inside", QRect(1420, 0, 20, 24), work, 300, QRect(1440 - 268 - 8, 28, 268, 300), 864},
        {"near the left edge keeps 8 inside", QRect(0, 0, 20, 24), work, 300, QRect(8, 28, 268, 300), 864},
        {"too tall: the bottom margin wins", QRect(700, 0, 24, 24), work, 900, QRect(578, 900 - 8 - 900, 268, 900), 864},
        {"tray at the bottom opens upwards", QRect(700, 876, 24, 24), QRect(0, 0, 1440, 876), 300,
         QRect(578, 876 - 4 - 300, 268, 300), 876 - 4 - 8},
        {"little room still gives the minimum", QRect(700, 0, 24, 24), QRect(0, 24, 1440, 100), 120,
         QRect(578, 124 - 8 - 120, 268, 120), 120},
        // A vertical tray at a screen's side: up or down by the item's half of the work area.
        {"left side, lower half", QRect(0, 700, 32, 24), QRect(32, 0, 1408, 900), 300, QRect(40, 396, 268, 300), 688},
        {"left side, upper half", QRect(0, 100, 32, 24), QRect(32, 0, 1408, 900), 300, QRect(40, 128, 268, 300), 764},
        {"right side", QRect(1408, 100, 32, 24), QRect(0, 0, 1408, 900), 300, QRect(1132, 128, 268, 300), 764},
        // Two screens: the item's own work area holds the panel, wherever the screen lies.
        {"second screen, its right end", QRect(3330, 0, 24, 24), QRect(1440, 24, 1920, 1056), 300,
         QRect(3084, 28, 268, 300), 1044},
        {"second screen, its left end", QRect(1440, 0, 24, 24), QRect(1440, 24, 1920, 1056), 300,
         QRect(1448, 28, 268, 300), 1044},
        {"screen above and left of the first, tray at its bottom", QRect(-1000, -40, 40, 40),
         QRect(-1920, -1080, 1920, 1040), 300, QRect(-1114, -344, 268, 300), 1028},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame(c.button, c.work, c.height), c.frame);
        // The available height does not depend on the panel's own height. It runs from the item's
        // gap to the far margin and never falls below the minimum: in the low work area 124 - 28 -
        // 8 leaves 88, and 120 is returned.
        EXPECT_EQ(availableHeight(c.button, c.work), c.available);
    }
}
