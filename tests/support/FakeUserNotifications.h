/*
 * Stands in for the desktop's notification service by keeping what it is asked in public members
 * that a test reads. deliver() stores the notification before it answers through deliveryFinished,
 * and click() emits activated without checking that the notification was ever delivered.
 */
#pragma once

#include "platform/UserNotifications.h"

#include <QList>

// Records deliveries, removals and categories; click() plays the user's click.
class FakeUserNotifications : public UserNotifications {
    Q_OBJECT
public:
    using UserNotifications::UserNotifications;

    void registerCategories(const QStringList& categoryIdentifiers) override {
        categories = categoryIdentifiers;
    }
    void deliver(const UserNotification& notification) override {
        delivered.append(notification);
        if (answersAtOnce) emit deliveryFinished(notification.identifier, acceptsDeliveries);
    }
    void removeDelivered(const QStringList& identifiers) override { removed.append(identifiers); }
    void removeAllDelivered() override { ++removeAllCount; }

    void click(const UserNotification& notification, const QString& action = "default") {
        emit activated(notification, action);
    }

    QStringList categories;
    QList<UserNotification> delivered;
    QStringList removed;
    int removeAllCount = 0;
    bool acceptsDeliveries = true;  // how the service answers each delivery
    // When false, deliver() only records, so the delivery stays unanswered.
    bool answersAtOnce = true;
};
