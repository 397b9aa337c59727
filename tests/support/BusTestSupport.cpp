/*
 * Puts a test's object on the session bus through a uniquely named connection and withdraws it on
 * destruction; a helper waits for the daemon.
 */
#include "support/BusTestSupport.h"

#include <QDBusConnectionInterface>
#include <QUuid>

void roundTripToBus(const QDBusConnection& bus) {
    // The answer is discarded; only the wait for it matters.
    if (auto* daemon = bus.interface()) daemon->isServiceRegistered("org.freedesktop.DBus");
}

ScopedBusService::ScopedBusService(const QString& service, const QString& path, QObject* object)
    : m_connectionName("test-service-" + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_service(service),
      m_path(path) {
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // The object is exported before the name is claimed, so whoever sees the name finds the
    // object; any failure leaves this false.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(path, object,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                   m_bus.registerService(service);
}

ScopedBusService::~ScopedBusService() {
    if (m_bus.isConnected()) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(m_path);
    }
    // The connection closes once no QDBusConnection refers to it any more.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}
