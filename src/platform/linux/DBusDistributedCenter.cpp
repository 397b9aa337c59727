#include "platform/linux/DBusDistributedCenter.h"
#include "platform/LogCategories.h"

#include "platform/linux/DBusValues.h"

#include <QDBusMessage>
#include <QDebug>

namespace {
constexpr int kFlushTimeoutMs = 2000;
}

DBusDistributedCenter::DBusDistributedCenter(QObject* parent)
    : DBusDistributedCenter(QDBusConnection::sessionBus(), parent) {}

DBusDistributedCenter::DBusDistributedCenter(const QDBusConnection& connection, QObject* parent)
    : DistributedCenter(parent), m_bus(connection) {
    subscribe();
}

void DBusDistributedCenter::subscribe() {
    if (!m_bus.isConnected()) return;
    // One subscription per accepted shape; other shapes are ignored by the bus library.
    for (const char* signature : {"s", "sa{sv}", "sa{ss}"}) {
        m_bus.connect(QString(), kPath, kInterface, kSignal, QString::fromLatin1(signature), this,
                      SLOT(onSignal(QDBusMessage)));
    }
}

void DBusDistributedCenter::onSignal(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.isEmpty()) return;
    const QString name = args.at(0).toString();
    QVariantMap userInfo;
    if (args.size() > 1) userInfo = plainDBusValue(args.at(1)).toMap();
    emit received(name, userInfo);
}

void DBusDistributedCenter::post(const QString& name, const QVariantMap& userInfo) {
    if (!m_bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kSignal);
    signal << name << userInfo;
    if (!m_bus.send(signal)) {
        qCWarning(lcPlatform) << "Could not post" << name << m_bus.lastError().message();
        return;
    }
    // The bus handles one connection's messages in order: once it answers this call, the
    // signal has left the process and been routed.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    m_bus.call(ping, QDBus::Block, kFlushTimeoutMs);
}
