// The permissions step says of each permission whether it works and, when it does not, what
// stands in the way, on the page and to a reader tabbing to its button, in either language.
#include "onboarding/OnboardingRig.h"
#include "onboarding/views/SetupPermissionsPage.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

namespace {

// The visible status line and the asking button of the card titled `title`.
struct PermissionCardSeen {
    QString status;  // empty when the line is hidden
    bool badge = false;
    QPushButton* ask = nullptr;
};

PermissionCardSeen cardOf(QWidget& page, const QString& title) {
    PermissionCardSeen seen;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (!button->accessibleName().startsWith(title + ": ")) continue;
        QWidget* card = button->parentWidget();
        if (button->isVisibleTo(&page)) seen.ask = button;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&page)) continue;
            if (label->objectName() == "permissionStatus") seen.status = label->text();
            if (label->text().startsWith(QString::fromUtf8("✓"))) seen.badge = true;
        }
    }
    return seen;
}

}  // namespace

TEST(SetupPermissions, EachPermissionSaysWhetherItWorksAndWhatStandsInTheWay) {
    const struct {
        const char* name;
        std::optional<bool> notifications;
        const char* language;
        const char* status;  // "" when available
    } cases[] = {
        {"no answer yet", std::nullopt, "en", "Could not tell whether a notification service is running."},
        {"no service", false, "en", "Not available: no notification service is running."},
        {"no service, Polish", false, "pl", "Niedostępne: nie działa żadna usługa powiadomień."},
        {"a service", true, "en", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingRig rig;
        rig.startEngines();
        ScopedLanguage language{c.language};
        OnboardingModel& model = rig.open();
        SetupPermissionsPage page(model, {});
        page.show();
        model.refreshPermissions();
        for (const auto& answer : rig.pendingNotificationAnswers) answer(c.notifications);
        const QString title = QString(c.language) == "pl" ? "Powiadomienia" : "Notifications";
        const PermissionCardSeen notifications = cardOf(page, title);
        EXPECT_EQ(notifications.status, QString::fromUtf8(c.status));
        EXPECT_EQ(notifications.badge, *c.status == 0);
        if (*c.status == 0) {
            EXPECT_EQ(notifications.ask, nullptr);
        } else {
            ASSERT_TRUE(notifications.ask);
            EXPECT_EQ(notifications.ask->accessibleDescription(), QString::fromUtf8(c.status));
        }
        // The rig's session has no window access: that card says why too.
        const PermissionCardSeen windows =
            cardOf(page, QString(c.language) == "pl" ? "Dostęp do okien" : "Window access");
        EXPECT_FALSE(windows.status.isEmpty());
        ASSERT_TRUE(windows.ask);
        EXPECT_EQ(windows.ask->accessibleDescription(), windows.status);
    }
}
