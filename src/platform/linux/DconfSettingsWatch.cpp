/*
 * Listens for dconf's Notify and emits changed() when a reported path concerns a watched one.
 * watch() stores the paths and subscribes at most once; later calls just swap the list that
 * onNotify hands to touches(). An empty list leaves an existing subscription in place, and
 * onNotify then ignores what arrives.
 */
#include "platform/linux/DconfSettingsWatch.h"

#include <QDBusMessage>
#include <QFileInfo>

namespace {
constexpr const char* kWriterPath = "/ca/desrt/dconf/Writer/user";
constexpr const char* kWriterInterface = "ca.desrt.dconf.Writer";

// libdbus starts a bus of its own for a session without one; a watch is not worth that.
QDBusConnection sessionBusIfAny() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists()))
        return QDBusConnection(QString());
    return QDBusConnection::sessionBus();
}
}  // namespace

DconfSettingsWatch::DconfSettingsWatch(QObject* parent) : DconfSettingsWatch(sessionBusIfAny(), parent) {}

DconfSettingsWatch::DconfSettingsWatch(const QDBusConnection& bus, QObject* parent)
    : SettingsWatch(parent), m_bus(bus) {}

void DconfSettingsWatch::watch(const QStringList& paths) {
    m_paths = paths;
    // m_subscribed stays false when the bus is not connected or the connect fails, so a later
    // watch() tries again.
    if (m_subscribed || paths.isEmpty() || !m_bus.isConnected()) return;
    // Any sender: the writer is started on demand, and a new one keeps the path.
    m_subscribed = m_bus.connect(QString(), QString::fromLatin1(kWriterPath), QString::fromLatin1(kWriterInterface),
                                 QStringLiteral("Notify"), QStringLiteral("sass"), this,
                                 SLOT(onNotify(QDBusMessage)));
}

bool DconfSettingsWatch::touches(const QString& prefix, const QStringList& changes, const QStringList& watched) {
    // An empty list stands for a change of the prefix itself, handled as one empty relative path.
    const QStringList relative = changes.isEmpty() ? QStringList{QString()} : changes;
    for (const QString& change : relative) {
        // With "/org/a/" watched, "/org/a/x" matches because it starts with the folder, and a
        // reset of "/org/" because the folder starts with it. "/org" lacks the final slash, so it
        // is a key and has no folder below it.
        const QString path = prefix + change;
        for (const QString& folder : watched)
            if (path.startsWith(folder) || (path.endsWith(u'/') && folder.startsWith(path))) return true;
    }
    return false;
}

void DconfSettingsWatch::onNotify(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_paths.isEmpty()) return;
    if (touches(args.at(0).toString(), args.at(1).toStringList(), m_paths)) emit changed();
}
