/*
 * Follows a reported removal through the hub: a notification and an alert are shown, and either
 * can lead to the cleanup page and a scan. The fake manager reports the removal and records the
 * scans, and the alert is replaced by a function that notes its message and returns a preset
 * answer. Reports are handled from the event loop, so each test drains events before it checks
 * anything.
 */
#include "cleanup/RemovedApplicationPrompt.h"
#include "preferences/views/PreferencesView.h"
#include "support/HubTest.h"

namespace {

const TrashedApplication kTool{"Example Tool", "com.example.Tool"};
const TrashedApplication kOther{"Other", "org.example.Other"};

class RemovedApplicationPromptTest : public HubTest {
protected:
    // The language is stored and the shared localization reset before the hub is made, so its
    // texts start out in English. The alert function is replaced before the services start, so no
    // real dialog can open and wait for a click.
    void SetUp() override {
        HubTest::SetUp();
        defaults.setString(LocalizationManager::kLanguageKey, "en");
        LocalizationManager::resetShared();
        makeHub();
        hub->runLeftoversAlert = [this](const LeftoversAlert& alert) {
            alerts << alert.message;
            // Runs while the alert counts as open, which lets a test report more removals at that
            // moment.
            if (duringAlert) duringAlert();
            return answer;
        };
        hub->startFeatureServices();
        manager = factory.diskCleanup;
    }
    bool preferencesOnCleanup() const {
        return hub->preferencesWindow() && hub->preferencesWindow()->isVisible()
            && hub->selectedPreferencesTab() == PreferencesTab::diskCleanup;
    }

    FakeDiskCleanupManager* manager = nullptr;
    QStringList alerts;
    // False stands for Skip and true for Review.
    bool answer = false;
    std::function<void()> duringAlert;
};

TEST_F(RemovedApplicationPromptTest, ARemovalIsToldByANotificationAndAnAlert) {
    // The category is registered when the services start, before there is a removal to tell about.
    EXPECT_EQ(notifications.categories, QStringList{"tolvane.app-leftovers"});
    manager->reportTrashed(kTool);
    EXPECT_TRUE(notifications.delivered.isEmpty());  // after the caller has returned
    drainEvents();

    ASSERT_EQ(notifications.delivered.size(), 1);
    const UserNotification& n = notifications.delivered.first();
    EXPECT_EQ(n.title, "Removal detected: Example Tool");
    EXPECT_EQ(n.body, "Example Tool was removed. Review associated files.");
    EXPECT_EQ(n.categoryIdentifier, "tolvane.app-leftovers");
    // The notification carries both the identifier and the name, because a later click has nothing
    // else from which to rebuild the application.
    EXPECT_EQ(n.userInfo, (QVariantMap{{"bundleIdentifier", "com.example.Tool"}, {"appName", "Example Tool"}}));
    EXPECT_EQ(n.actions, (QList<UserNotificationAction>{{"tolvane.app-leftovers", "Review Leftovers"}}));
    EXPECT_FALSE(QUuid::fromString(n.identifier).isNull());
    EXPECT_EQ(alerts, QStringList{"Application removed: Example Tool"});

    // Skip: no scan, no window.
    EXPECT_TRUE(manager->scanned.isEmpty());
    EXPECT_FALSE(hub->preferencesWindow());
    // The application must be released after Skip too, or its later removals would get no alert.
    EXPECT_FALSE(hub->features().cleanup.leftoversPrompt->currentlyPromptingApp().has_value());
}

TEST_F(RemovedApplicationPromptTest, ReviewOpensTheCleanupPageAndScans) {
    answer = true;
    manager->reportTrashed(kTool);
    drainEvents();
    EXPECT_TRUE(preferencesOnCleanup());
    // The scan gets the very application that was reported, name and identifier alike.
    EXPECT_EQ(manager->scanned, QList<TrashedApplication>{kTool});
}

TEST_F(RemovedApplicationPromptTest, OneAlertPerApplicationAtATime) {
    // Reported again while its alert is open: a second notification, no second alert. Another
    // application's alert comes on top.
    duringAlert = [this] {
        duringAlert = nullptr;
        manager->reportTrashed(kTool);
        drainEvents();
        manager->reportTrashed(kOther);
        drainEvents();
    };
    manager->reportTrashed(kTool);
    drainEvents();
    // Example Tool was notified twice and Other once, but the second report of Example Tool found
    // its alert still open and added none.
    EXPECT_EQ(notifications.delivered.size(), 3);
    EXPECT_EQ(alerts, (QStringList{"Application removed: Example Tool", "Application removed: Other"}));

    // Closed: the next report shows both again.
    manager->reportTrashed(kTool);
    drainEvents();
    EXPECT_EQ(notifications.delivered.size(), 4);
    EXPECT_EQ(alerts.size(), 3);
}

TEST_F(RemovedApplicationPromptTest, AClickOnTheNotificationLaterLeadsToTheScanWithoutAnAlert) {
    manager->reportTrashed(kTool);
    drainEvents();
    // Cleared so that the check after the clicks counts only alerts they caused.
    alerts.clear();
    const UserNotification delivered = notifications.delivered.first();

    // A click on the notification itself and one on its button must lead to the same place.
    for (const QString& action : {QString("default"), QString("tolvane.app-leftovers")}) {
        // Emptied for each round; otherwise the second round could pass on the scan of the first.
        manager->scanned.clear();
        notifications.click(delivered, action);
        drainEvents();
        EXPECT_TRUE(preferencesOnCleanup()) << action.toStdString();
        EXPECT_EQ(manager->scanned, QList<TrashedApplication>{kTool}) << action.toStdString();
    }
    EXPECT_TRUE(alerts.isEmpty());

    // Other categories and incomplete or non-text user info lead nowhere.
    manager->scanned.clear();
    // Each copy spoils one thing: the category, a missing name, or a number where the identifier
    // should be text.
    UserNotification other = delivered;
    other.categoryIdentifier = "tolvane.ai-agents";
    UserNotification missing = delivered;
    missing.userInfo.remove("appName");
    UserNotification number = delivered;
    number.userInfo["bundleIdentifier"] = 42;
    for (const UserNotification& n : {other, missing, number}) notifications.click(n);
    drainEvents();
    EXPECT_TRUE(manager->scanned.isEmpty());
}

TEST_F(RemovedApplicationPromptTest, PolishTexts) {
    // The language changes after the hub is running, so the texts must be made when the removal is
    // reported.
    defaults.setString(LocalizationManager::kLanguageKey, "pl");
    LocalizationManager::resetShared();
    manager->reportTrashed(kTool);
    drainEvents();
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_EQ(notifications.delivered.first().title, "Wykryto usunięcie: Example Tool");
    EXPECT_EQ(notifications.delivered.first().body, "Aplikacja Example Tool została usunięta. Zobacz powiązane pliki.");
    // In Polish the alert uses the same words as the notification title, while the English texts
    // differ.
    EXPECT_EQ(alerts, QStringList{"Wykryto usunięcie: Example Tool"});
}

}  // namespace
