/*
 * Runs the live health notifier against fake facts, defaults, clock and notification service, and
 * follows an alert from the reading to its delivery and stored cooldown. A check finishes
 * asynchronously, so the tests wait on the fake's list of deliveries. That list also records
 * refused attempts, which lets a retry be told from silence. The defaults and the clock outlive a
 * notifier, so a second one can stand in for a restarted process.
 */
#include "support/FakeDefaults.h"
#include "support/FakeClock.h"
#include "support/FakeSystemFacts.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnv.h"
#include "system/power/LiveSystemHealthNotifier.h"

#include <gtest/gtest.h>

namespace {

class HealthNotifierTest : public ::testing::Test {
protected:
    // The notifier gets plain pointers to the fixture's fakes, so it must be destroyed before
    // them; the tests keep it in a local unique_ptr. The empty processPause takes the real waiting
    // out.
    std::unique_ptr<LiveSystemHealthNotifier> make() {
        LiveSystemHealthNotifier::Services s;
        s.notifications = &notifications;
        s.defaults = &defaults;
        s.facts = &facts;
        s.clock = clock;
        s.processPause = [] {};
        return std::make_unique<LiveSystemHealthNotifier>(s);
    }
    // Use this only where a new delivery attempt is expected: the result of the wait is dropped,
    // so without one it just runs out its time and the caller's size check fails.
    void check(LiveSystemHealthNotifier& n) {
        const int before = notifications.delivered.size();
        VaneSettings settings;
        n.evaluateSystemHealth(settings, false, false);
        // The check reads on the pool; it is done when its alert arrives.
        waitUntil([&] { return notifications.delivered.size() > before; }, 2000);
    }

    FakeDefaults defaults;
    FakeSystemFacts facts;
    FakeUserNotifications notifications;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

}  // namespace

TEST_F(HealthNotifierTest, AnAlertTheServiceRefusedIsTriedAgainAndAnAcceptedOneWaitsOutItsCooldownAcrossRestarts) {
    facts.uptime = 10 * 86400.0;
    facts.diskFacts = DiskFacts{500ull << 30, 200ull << 30};
    auto first = make();

    // A refused delivery is still attempted and recorded, but must leave neither a stored cooldown
    // nor a last alert, or the user would miss the warning for two days.
    notifications.acceptsDeliveries = false;
    check(*first);
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_FALSE(defaults.value(LiveSystemHealthNotifier::kUptimeCooldownKey));
    EXPECT_FALSE(first->lastAlertSent());

    notifications.acceptsDeliveries = true;
    // One minute, in milliseconds: far inside the cooldown, so the second attempt proves that the
    // refusal did not start one.
    clock->advance(60000);
    check(*first);
    ASSERT_EQ(notifications.delivered.size(), 2);
    EXPECT_EQ(first->lastAlertSent(), "Computer Restart Recommended");
    EXPECT_EQ(first->lastAlertDate(), clock->now());
    ASSERT_TRUE(defaults.value(LiveSystemHealthNotifier::kUptimeCooldownKey));

    // A new process an hour later: the stored date still holds the alert back.
    first.reset();
    clock->advance(3600 * 1000);
    auto second = make();
    VaneSettings settings;
    second->evaluateSystemHealth(settings, false, false);
    // Silence can only be shown by waiting, so this allows 300 ms for a third delivery and expects
    // none.
    EXPECT_FALSE(waitUntil([&] { return notifications.delivered.size() > 2; }, 300));

    clock->advance(47 * 3600 * 1000);  // 48 h after the alert
    check(*second);
    EXPECT_EQ(notifications.delivered.size(), 3);
}

TEST_F(HealthNotifierTest, TestNotificationsIgnoreCooldownsAndShowRealFreeSpace) {
    facts.diskFacts = DiskFacts{500ull << 30, 300ull << 30};
    auto n = make();
    // A marker value: the last line finds it unchanged, so a test notification does not write the
    // cooldown of the real alert.
    defaults.setValue(LiveSystemHealthNotifier::kDiskCooldownKey, 1e9);
    n->sendTestNotification(SystemAlertType::lowDiskSpace, false);
    ASSERT_TRUE(waitUntil([&] { return notifications.delivered.size() == 1; }));
    EXPECT_EQ(notifications.delivered[0].body,
              "Only 300.0 GB of free space remaining on system drive. When it runs out, programs and the system "
              "cannot save their files.");
    EXPECT_EQ(n->lastAlertSent(), "Low Disk Space");
    EXPECT_EQ(defaults.value(LiveSystemHealthNotifier::kDiskCooldownKey), QJsonValue(1e9));
}
