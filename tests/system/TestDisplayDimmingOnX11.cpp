// tolvane-test: display compositor
// The display dimmer on a real X server: RandR monitors as screens, overlays as windows.
#include "platform/linux/RandrDisplayScreens.h"
#include "support/FakeDefaults.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"
#include "system/DimOverlayWindows.h"
#include "system/OverlayDisplayDimmer.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RandrDisplayScreens, BuiltInPanelsAreToldByTheirConnector) {
    const struct { const char* connector; bool builtIn; } cases[] = {
        {"eDP-1", true}, {"eDP1", true}, {"LVDS-1", true}, {"DSI-1", true}, {"edp-2", true},
        {"HDMI-1", false}, {"DP-2", false}, {"DVI-I-1", false}, {"screen", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RandrDisplayScreens::isBuiltInConnector(c.connector), c.builtIn) << c.connector;
    // A driver's ConnectorType says it for connectors with other names.
    const struct { const char* connector; const char* type; bool builtIn; } typed[] = {
        {"DP-3", "Panel", true}, {"DP-3", "panel", true}, {"DP-3", "DisplayPort", false},
        {"HDMI-1", "HDMI", false}, {"eDP-1", "DisplayPort", true}, {"DP-3", "", false},
    };
    for (const auto& c : typed)
        EXPECT_EQ(RandrDisplayScreens::isBuiltIn(c.connector, c.type), c.builtIn) << c.connector << " " << c.type;
}

TEST(RandrDisplayScreens, NameDerivedIdsAreStableDistinctAndNeverZero) {
    EXPECT_EQ(RandrDisplayScreens::idForName("HDMI-1"), RandrDisplayScreens::idForName("HDMI-1"));
    EXPECT_NE(RandrDisplayScreens::idForName("HDMI-1"), RandrDisplayScreens::idForName("HDMI-2"));
    EXPECT_NE(RandrDisplayScreens::idForName(""), 0u);
}

class DimmingOnX11 : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& name : added) runTool("/usr/bin/xrandr", {"--delmonitor", name});
    }
    void addMonitor(const QString& name, const QString& geometry) {
        runTool("/usr/bin/xrandr", {"--setmonitor", name, geometry, "none"});
        added << name;
    }
    QStringList added;
};

TEST_F(DimmingOnX11, TheXServersScreenIsListedWithItsOutputIdAndFrame) {
    RandrDisplayScreens screens;
    const QList<ScreenOutput> list = screens.screens();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].frame, QRect(0, 0, 1440, 900));
    EXPECT_FALSE(list[0].isBuiltIn);
    // Xvfb's one output is called "screen": its id comes from RandR, not from the name.
    EXPECT_NE(list[0].id, RandrDisplayScreens::idForName(QGuiApplication::primaryScreen()->name()));
    EXPECT_NE(list[0].id, 0u);
}

TEST_F(DimmingOnX11, ExternalOnlyDimsTheOtherMonitorAndItsOverlayGoesWithIt) {
    RandrDisplayScreens screens;
    ASSERT_TRUE(waitUntil([&] { return screens.overlaysBlend(); }, 10000)) << "the compositor never came up";
    addMonitor("eDP-1", "720/190x900/240+0+0");
    addMonitor("HDMI-1", "720/190x900/240+720+0");
    const auto names = [&] {
        QStringList list;
        for (const ScreenOutput& s : screens.screens()) list << s.name;
        return list;
    };
    ASSERT_TRUE(waitUntil([&] { return names().contains("eDP-1") && names().contains("HDMI-1"); }, 10000))
        << names().join(", ").toStdString();

    FakeDefaults defaults;
    auto overlays = std::make_unique<DimOverlayWindows>();
    DimOverlayWindows* windows = overlays.get();
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::move(overlays));
    quint32 builtIn = 0, external = 0;
    for (const DimmableDisplay& d : dimmer.displays()) {
        if (d.name == "eDP-1") builtIn = d.id;
        if (d.name == "HDMI-1") external = d.id;
    }
    ASSERT_TRUE(builtIn && external);
    dimmer.setDimLevel(0.5);

    ASSERT_NE(windows->window(external), nullptr);
    EXPECT_EQ(windows->window(builtIn), nullptr);
    DimOverlayWindow* overlay = windows->window(external);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->geometry(), QRect(720, 0, 720, 900));
    const QString id = QString::number(overlay->winId());
    const auto opacity = [&] {
        bool ok = false;
        const double value = runTool("/usr/bin/xprop", {"-id", id, "_NET_WM_WINDOW_OPACITY"})
                                 .section('=', 1).trimmed().toDouble(&ok);
        return ok ? value / 4294967295.0 : -1.0;
    };
    EXPECT_TRUE(waitUntil([&] { return std::abs(opacity() - 0.5) < 1.0 / 255; })) << opacity();

    runTool("/usr/bin/xrandr", {"--delmonitor", "HDMI-1"});
    added.removeAll("HDMI-1");
    EXPECT_TRUE(waitUntil([&] { return windows->window(external) == nullptr; }, 10000));
    EXPECT_FALSE(dimmer.levels().contains(external));
    // Xvfb's own monitor "screen" stays, external and dimmed; the built-in one never was.
    EXPECT_EQ(windows->window(builtIn), nullptr);
    EXPECT_DOUBLE_EQ(dimmer.levels().value(builtIn, -1), 0.0);
}

}  // namespace
