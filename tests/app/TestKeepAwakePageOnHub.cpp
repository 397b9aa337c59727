#include "agents/AIAgentConfiguration.h"
#include "preferences/views/PreferencesModel.h"
#include "support/HubTest.h"
#include "system/keepawake/views/KeepAwakePreferences.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

// The power-management tab shows the hub's own keep-awake controller.
TEST_F(HubTest, PowerManagementPageDrivesTheHubsKeepAwake) {
    AppState& state = makeHub();
    std::unique_ptr<QWidget> page(state.preferencesModel()->makePage(PreferencesTab::powerManagement));
    // The tab's page hosts the keep-awake settings.
    ASSERT_TRUE(page->findChild<KeepAwakePreferences*>());
    page->show();
    FakeSleepPreventer& keepAwake = *factory.sleepPreventer;
    keepAwake.log.clear();
    QTest::mouseClick(page->findChild<QCheckBox*>("manualSwitch"), Qt::LeftButton);
    EXPECT_EQ(keepAwake.log.calls(), QStringList{"setPreventSleep(true)"});
}

// Agent monitoring switched on or off (in the AI Agents tab) changes what the page's agents row
// says at once, without the page being made again.
TEST_F(HubTest, PowerManagementPageFollowsTheAgentMonitoring) {
    AppState& state = makeHub();
    std::unique_ptr<QWidget> page(state.preferencesModel()->makePage(PreferencesTab::powerManagement));
    const auto agentsRowSays = [&](const QString& part) {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().contains(part)) return true;
        return false;
    };
    for (const bool enabled : {true, false, true}) {
        AIAgentConfiguration configuration = factory.agentMonitor->configuration();
        configuration.enabled = enabled;
        factory.agentMonitor->setConfiguration(configuration);
        EXPECT_EQ(agentsRowSays(QStringLiteral("Claude Code")), enabled) << enabled;
    }
}
