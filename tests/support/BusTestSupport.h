#pragma once

#include <QDBusConnection>
#include <QString>

class QObject;

// One blocking round trip to the bus daemon on the given connection. The daemon handles a
// connection's messages in order, so afterwards everything sent before it (subscriptions,
// signals) has been processed and routed. Test code only.
void roundTripToBus(const QDBusConnection& bus = QDBusConnection::sessionBus());

// A service the test offers on the session bus: the object's slots and signals under a path
// and a well-known name, on a connection of its own (as another process would have). The name
// is released and the connection closed when this goes away.
class ScopedBusService {
public:
    ScopedBusService(const QString& service, const QString& path, QObject* object);
    ~ScopedBusService();
    ScopedBusService(const ScopedBusService&) = delete;
    ScopedBusService& operator=(const ScopedBusService&) = delete;

    bool isRegistered() const { return m_registered; }
    QDBusConnection connection() const { return m_bus; }

private:
    QString m_connectionName;
    QString m_service;
    QString m_path;
    QDBusConnection m_bus{QString()};
    bool m_registered = false;
};
