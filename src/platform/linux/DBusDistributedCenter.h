#pragma once

#include "platform/DistributedCenter.h"

#include <QDBusConnection>

class QDBusMessage;

// Distributed notifications as a session-bus signal:
//   object path  /org/tolvane/Tolvane
//   interface    org.tolvane.Tolvane
//   signal       Notification (s name, a{sv} userInfo)
// Also accepted: userInfo as a{ss}, or the name alone. Signals from every connection of the
// session bus are received (that bus belongs to the user), including this process's own.
//
// From a shell (one line each):
//   gdbus emit --session --object-path /org/tolvane/Tolvane --signal org.tolvane.Tolvane.Notification tolvane.setTheme "{'theme': <'dark'>}"
//   dbus-send --session --type=signal /org/tolvane/Tolvane org.tolvane.Tolvane.Notification string:tolvane.setTheme dict:string:string:theme,dark
//   dbus-send --session --type=signal /org/tolvane/Tolvane org.tolvane.Tolvane.Notification string:tolvane.clearDeliveredNotifications
//
// Without a session bus nothing is posted or received.
class DBusDistributedCenter : public DistributedCenter {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/org/tolvane/Tolvane";
    static constexpr const char* kInterface = "org.tolvane.Tolvane";
    static constexpr const char* kSignal = "Notification";

    explicit DBusDistributedCenter(QObject* parent = nullptr);
    // Uses the given connection instead of the session bus.
    explicit DBusDistributedCenter(const QDBusConnection& connection, QObject* parent = nullptr);

    // Sends the signal, then waits for one round trip to the bus daemon (at most two
    // seconds), so the signal has been routed before this returns and the process may exit.
    void post(const QString& name, const QVariantMap& userInfo) override;

    bool isConnected() const { return m_bus.isConnected(); }

private slots:
    void onSignal(const QDBusMessage& message);

private:
    void subscribe();

    QDBusConnection m_bus;
};
