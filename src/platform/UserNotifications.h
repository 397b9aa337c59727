#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariantMap>
#include <functional>
#include <optional>

// A button of a notification: the key reported back when it is chosen, and its label.
struct UserNotificationAction {
    QString identifier;
    QString title;

    bool operator==(const UserNotificationAction&) const = default;
};

struct UserNotification {
    QString identifier;          // the program's own id, used to remove it later
    QString title;
    QString body;
    QString categoryIdentifier;  // e.g. "tolvane.app-leftovers"
    QVariantMap userInfo;
    QString threadIdentifier;    // notifications that belong together, e.g. "tolvane.ai-agents"
    bool playsSound = false;     // the desktop's message sound instead of silence
    QList<UserNotificationAction> actions;  // besides the click on the notification itself
};

// The desktop's notification service. Notifications are shown as a banner and kept in the
// list, without sound unless one asks for it.
class UserNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserNotifications() override = default;

    virtual void registerCategories(const QStringList& categoryIdentifiers) = 0;
    virtual void deliver(const UserNotification& notification) = 0;
    virtual void removeDelivered(const QStringList& identifiers) = 0;
    virtual void removeAllDelivered() = 0;
    // Whether a notification service is running to show them; answered later, on this object's
    // thread. None: it cannot be told.
    virtual void queryAvailability(std::function<void(std::optional<bool>)> answer) { answer(std::nullopt); }

signals:
    // The user clicked the notification (action "default") or one of its actions.
    void activated(const UserNotification& notification, const QString& actionIdentifier);
    // The notification service took (or refused, or never answered for) a delivery.
    void deliveryFinished(const QString& identifier, bool accepted);
};
