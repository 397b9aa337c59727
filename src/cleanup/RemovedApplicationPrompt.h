#pragma once

#include "cleanup/TrashedApplication.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DiskCleanupManager;
class UserNotifications;
struct UserNotification;

// What the user is asked after an application was removed.
struct LeftoversAlert {
    QString message;
    QString informativeText;
    QString reviewButton;  // the default button
    QString skipButton;
};

// Tells the user about a removed application twice: a notification (whose click or action leads
// to the review later) and, right after, an alert offering the review now. The review opens the
// disk cleanup page and scans the application's leftovers; nothing is removed here. One alert per
// application at a time: a second report of the application whose alert is open shows none.
class RemovedApplicationPrompt : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCategory = "tolvane.app-leftovers";

    // askToReview shows the alert modally and answers whether the review was chosen.
    RemovedApplicationPrompt(DiskCleanupManager& manager, UserNotifications* notifications,
                             std::function<bool(const LeftoversAlert&)> askToReview, QObject* parent = nullptr);

    // Becomes the manager's removed-application handler and answers the notifications' clicks.
    void install();

    // The notification, then the alert; both after the caller has returned.
    void handleRemovedApplication(const TrashedApplication& application);
    void promptAppLeftovers(const TrashedApplication& application);
    // A click on a delivered notification (or one of its actions).
    void handleNotificationResponse(const UserNotification& notification, const QString& actionIdentifier);

    const std::optional<QString>& currentlyPromptingApp() const { return m_currentlyPromptingApp; }

    static UserNotification notificationFor(const TrashedApplication& application);
    static LeftoversAlert alertFor(const TrashedApplication& application);

signals:
    // A review begins: the preferences window should show its disk cleanup tab.
    void cleanupPageRequested();

private:
    void review(const TrashedApplication& application);

    DiskCleanupManager& m_manager;
    UserNotifications* m_notifications;
    std::function<bool(const LeftoversAlert&)> m_askToReview;
    std::optional<QString> m_currentlyPromptingApp;
};
