// tolvane-test: dbus
// The health alert block's test menu in the preferences window, through the real health notifier
// to a notification server the test runs on the private session bus: one notification per entry,
// in the language shown at that moment.
#include "preferences/views/PreferencesView.h"
#include "preferences/views/SystemPreferencesPages.h"
#include "support/BusNotificationsHubTest.h"
#include "support/FakeSystemFacts.h"
#include "system/power/LiveSystemHealthNotifier.h"

#include <QMenu>
#include <QToolButton>

namespace {

class RealHealthNotifierFactory : public FakeFeatureFactory {
public:
    UserNotifications* notifications = nullptr;
    FakeSystemFacts facts;
    std::unique_ptr<SystemHealthNotifier> makeSystemHealthNotifier() override {
        LiveSystemHealthNotifier::Services s;
        s.notifications = notifications;
        s.defaults = Platform::current().defaults;
        s.facts = &facts;
        s.clock = Clock::system();
        s.processPause = [] {};
        return std::make_unique<LiveSystemHealthNotifier>(s);
    }
};

class HealthAlertTests : public BusNotificationsHubTest {
protected:
    void SetUp() override {
        BusNotificationsHubTest::SetUp();
        realFactory.notifications = &busNotifications;
        realFactory.facts.uptime = 9 * 86400.0;
        realFactory.facts.diskFacts = DiskFacts{500ull << 30, 12ull << 30};
    }
    void TearDown() override {
        view.reset();
        hub.reset();
        BusNotificationsHubTest::TearDown();
    }

    RealHealthNotifierFactory realFactory;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(HealthAlertTests, EachEntrySendsOneNotificationInTheCurrentLanguage) {
    hub = std::make_unique<AppState>(realFactory, Platform::current(), false);
    hub->setSelectedPreferencesTab(PreferencesTab::systemMonitoring);
    view = std::make_unique<PreferencesView>(hub->preferencesModel(), false);
    view->show();
    drainEvents();
    auto* alerts = view->currentPage()->findChild<SystemAlertsSection*>();
    ASSERT_NE(alerts, nullptr);
    const QList<QAction*> entries = alerts->testButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 4);

    for (int i = 0; i < entries.size(); ++i) {
        entries[i]->trigger();
        ASSERT_TRUE(waitUntil([&] { return server.notifies.size() == i + 1; }, 5000)) << i;
    }
    // None comes twice.
    EXPECT_FALSE(waitUntil([&] { return server.notifies.size() > 4; }, 300));
    QStringList summaries;
    for (const auto& n : server.notifies) summaries << n.summary;
    EXPECT_EQ(summaries.size(), 4);
    EXPECT_TRUE(server.notifies[2].body.contains("12.0 GB")) << server.notifies[2].body.toStdString();

    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    drainEvents();
    entries[2]->trigger();
    ASSERT_TRUE(waitUntil([&] { return server.notifies.size() == 5; }, 5000));
    EXPECT_EQ(server.notifies[2].summary, "Low Disk Space");
    EXPECT_EQ(server.notifies[4].summary, "Mało miejsca na dysku");
    // What the notifier last sent is not compared: its own checks of this machine run meanwhile
    // and may send a real alert (a loaded machine runs hot).
}

}  // namespace
