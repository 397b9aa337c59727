/*
 * Checks the rows of the mini menu's switches against a hub built on fakes, with no menu on
 * screen. Each test goes through the panel model: turn() writes a row's feature, isOn() reads it
 * back, and the results show up in the fake factory's call log, in the application state or in the
 * stored settings. The last test covers the plain lookups, which are the rows present for a
 * configuration, their tooltips and a title.
 */
#include "tray/MiniMenuSwitches.h"
#include "support/HubOnFakes.h"

#include <gtest/gtest.h>

namespace {

// state and f are references into fakes, so fakes has to stay the first member: members are
// initialised in the order they are declared.
class Switches : public ::testing::Test {
protected:
    HubOnFakes fakes;
    AppState& state = fakes.state();
    FakeFeatureFactory& f = *fakes.factory;

    // Returns just the log entries that the action added. The log's length is noted first and
    // mid() cuts there, so calls made while the hub was set up don't count.
    QStringList callsAfter(const std::function<void()>& action) {
        const qsizetype before = f.calls.size();
        action();
        return f.calls.mid(before);
    }
};

}  // namespace

TEST_F(Switches, EachRowWritesItsFeature) {
    struct Case {
        MiniMenuSwitch row;
        bool on;
        QStringList calls;
    };
    const QList<Case> cases = {
        {MiniMenuSwitch::windowManagement, true, {"WindowManager.setEnabled(true)", "WindowSwitcherManager.setEnabled(true)"}},
        {MiniMenuSwitch::windowManagement, false, {"WindowManager.setEnabled(false)", "WindowSwitcherManager.setEnabled(false)"}},
        {MiniMenuSwitch::keyboardCleaning, true, {"KeyboardCleanManager.startCleaningMode()"}},
        {MiniMenuSwitch::keyboardCleaning, false, {"KeyboardCleanManager.endCleaningMode()"}},
        {MiniMenuSwitch::quitProtection, true, {"QuitProtectionPreferences.setEnabled(true)"}},
        {MiniMenuSwitch::keepAwake, false, {"SleepPreventer.setPreventSleep(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.join(';').toStdString());
        // The whole list is compared, so an extra call fails as well as a missing one, and so does
        // a changed order: the window manager is written before the window switcher.
        EXPECT_EQ(callsAfter([&] { MiniMenuSwitches::turn(*state.panelModel(), c.row, c.on); }), c.calls);
    }
}

TEST_F(Switches, SystemMonitoringTurnsCollectionOnButNeverOff) {
    // Both flags start off, so the two that read true after the turn were set by the turn itself.
    VaneSettings s = state.settings();
    s.showSystemStats = false;
    s.collectSystemMetrics = false;
    state.setSettings(s);

    const QStringList on = callsAfter([&] { MiniMenuSwitches::turn(*state.panelModel(), MiniMenuSwitch::systemMonitoring, true); });
    EXPECT_TRUE(state.settings().showSystemStats);
    EXPECT_TRUE(state.settings().collectSystemMetrics);
    EXPECT_TRUE(on.contains("BatteryVane.refreshNow()"));
    // Decodes the bytes kept under the settings key, which shows that the switch was stored and
    // not only held in memory.
    EXPECT_TRUE(VaneSettings::decode(*fakes.defaults.data(AppState::kSettingsKey)).settings->showSystemStats);

    // Off clears showSystemStats alone. Collection stays on, and the row must still read off, so
    // isOn() can't go by collection.
    MiniMenuSwitches::turn(*state.panelModel(), MiniMenuSwitch::systemMonitoring, false);
    EXPECT_FALSE(state.settings().showSystemStats);
    EXPECT_TRUE(state.settings().collectSystemMetrics);
    EXPECT_FALSE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::systemMonitoring));
}

TEST_F(Switches, RowsShowTheLiveStateOfTheirFeatures) {
    // The row stands for two managers and reads on when both are: with one on and the other off it
    // is off, and turn() brings both on.
    f.windowManager->setEnabled(true);
    f.windowSwitcher->setEnabled(false);
    EXPECT_FALSE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::windowManagement));
    MiniMenuSwitches::turn(*state.panelModel(), MiniMenuSwitch::windowManagement, true);
    EXPECT_TRUE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::windowManagement));

    // Keep-awake shows on while any reason holds, not only the manual switch.
    f.sleepPreventer->setIsPreventingSleep(true);
    EXPECT_TRUE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::keepAwake));
    f.keyboardCleanManager->startCleaningMode();
    EXPECT_TRUE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::keyboardCleaning));

    VaneSettings s = state.settings();
    s.hasCompletedOnboarding = true;
    state.setSettings(s);
    MiniMenuSwitches::turn(*state.panelModel(), MiniMenuSwitch::clipboardHistory, true);
    EXPECT_TRUE(MiniMenuSwitches::isOn(*state.panelModel(), MiniMenuSwitch::clipboardHistory));
    MiniMenuSwitches::turn(*state.panelModel(), MiniMenuSwitch::clipboardHistory, false);
    // Off is checked on the recording state itself, not through isOn().
    EXPECT_FALSE(state.isClipboardRecordingEnabled());
}

TEST_F(Switches, PresenceOrderAndTooltips) {
    MiniMenuConfiguration m;
    m.clipboardHistory = false;
    m.quitProtection = false;
    // The list comparison fixes the order of the rows too. The two rows cleared above drop out and
    // the other four keep their places.
    EXPECT_EQ(MiniMenuSwitches::present(m),
              (QList<MiniMenuSwitch>{MiniMenuSwitch::systemMonitoring, MiniMenuSwitch::windowManagement,
                                     MiniMenuSwitch::keyboardCleaning, MiniMenuSwitch::keepAwake}));
    EXPECT_EQ(MiniMenuSwitches::tooltip(MiniMenuSwitch::clipboardHistory, "Alt+V"), "Saves clipboard locally. Open via Alt+V.");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(MiniMenuSwitches::tooltip(MiniMenuSwitch::clipboardHistory, "Alt+B"),
              "Zapisuje historię lokalnie. Otwórz ją skrótem Alt+B.");
    EXPECT_EQ(MiniMenuSwitches::title(MiniMenuSwitch::quitProtection), "Ochrona Ctrl+Q");
}
