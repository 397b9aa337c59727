#pragma once

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <optional>

// User notifications through org.freedesktop.Notifications on the session bus. Every call is
// asynchronous. Each notification carries the "default" action so that a click is reported,
// then its own actions (key and label),
// and the hints suppress-sound (unless it asks for the message sound) and desktop-entry "tolvane". The server's ids are mapped to the
// program's identifiers, so removing one closes it on the server, and delivering an identifier
// again replaces the shown notification. The body is escaped when the server renders markup, or
// while that is unknown (no server has answered yet, or the server was replaced), because
// notification texts come from outside the program. Without a server nothing happens.
class FreedesktopNotifications : public UserNotifications {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kAppName = "Tolvane";
    static constexpr const char* kDesktopEntry = "tolvane";

    explicit FreedesktopNotifications(QObject* parent = nullptr);
    explicit FreedesktopNotifications(const QDBusConnection& connection, QObject* parent = nullptr);

    void registerCategories(const QStringList& categoryIdentifiers) override;
    void deliver(const UserNotification& notification) override;
    void removeDelivered(const QStringList& identifiers) override;
    void removeAllDelivered() override;
    // Asks the bus whether the notification service has an owner.
    void queryAvailability(std::function<void(std::optional<bool>)> answer) override;

    QStringList categories() const { return m_categories; }
    // Identifiers the server currently shows for the program (as far as it has told us).
    QStringList deliveredIdentifiers() const;

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    void askCapabilities();
    void send(const UserNotification& notification, quint64 generation);
    void close(uint serverId);

    QDBusConnection m_bus;
    QStringList m_categories;
    std::optional<bool> m_bodyMarkup;            // unknown until the server answers
    bool m_askingCapabilities = false;
    quint64 m_capabilitiesGeneration = 0;  // counts the server's owners
    QList<QPair<UserNotification, quint64>> m_waitingForCapabilities;
    QHash<uint, UserNotification> m_byServerId;
    QHash<QString, uint> m_serverIdOf;
    // Latest delivery per identifier; a reply for an older one (or one removed meanwhile) is
    // closed as soon as it arrives.
    QHash<QString, quint64> m_pending;
    quint64 m_generation = 0;
};
