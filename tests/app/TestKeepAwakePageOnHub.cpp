#include "preferences/views/PreferencesModel.h"
#include "support/HubTest.h"
#include "system/keepawake/views/KeepAwakePreferences.h"

#include <QCheckBox>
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
