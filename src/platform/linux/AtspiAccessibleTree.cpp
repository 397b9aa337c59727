/*
 * Finds the windows and widgets of other applications on the AT-SPI accessibility bus, reads them
 * and presses or selects them, all with blocking D-Bus calls. A walk starts in
 * applicationWindows(), which matches a process id to a registry entry; objects met on the way
 * become integer handles in handleOf(), and the later reads and actions turn a handle back with
 * objectOf(). They get their connection from bus(), which connects, reconnects and pauses after a
 * failure. One non-recursive mutex covers the connection state, the handle table and the pid
 * cache, so it must not be held while calling bus(), handleOf() or objectOf().
 */
#include "platform/linux/AtspiAccessibleTree.h"

#include "platform/linux/DBusNames.h"

#include "platform/linux/DBusValues.h"

#include <QAtomicInteger>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutexLocker>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
// A bus name, unlike the interfaces above; together with kRootPath it addresses the object whose
// children are the running applications.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// After the bus could not be found, it is looked for again only this much later.
constexpr qint64 kRetryMs = 5000;
// Handles kept for pressing tabs later; beyond this the oldest reads are forgotten at once.
constexpr qsizetype kMaxHandles = 50000;

// Names of actions that switch to a tab, as toolkits publish them.
bool pressLike(const QString& action) {
    // The whole name has to match after trimming and lower-casing: " Click " counts as "click",
    // but "click ancestor" does not.
    static const QStringList names{QStringLiteral("press"), QStringLiteral("click"), QStringLiteral("switch"),
                                   QStringLiteral("activate"), QStringLiteral("jump")};
    return names.contains(action.trimmed().toLower());
}

// Expects a list of exactly two fields, bus name and path. A value that is no list converts to an
// empty one and so gives nothing as well.
std::optional<AtspiAccessibleTree::Object> objectFrom(const QVariant& pair) {
    const QVariantList fields = pair.toList();
    if (fields.size() != 2) return std::nullopt;
    AtspiAccessibleTree::Object object{fields.at(0).toString(), fields.at(1).toString()};
    // A null reference: the object has no parent or child there.
    if (object.bus.isEmpty() || object.path.isEmpty() || object.path == QLatin1String("/org/a11y/atspi/null"))
        return std::nullopt;
    return object;
}

// Qt keeps connections in a process-wide table by name. Two trees under one name would share a
// connection, and destroying one would cut off the other, hence a fresh number for each. Relaxed
// ordering is enough because only uniqueness matters.
QAtomicInteger<int> connectionCount;

}  // namespace

AtspiAccessibleTree::AtspiAccessibleTree(const QDBusConnection& session, const Limits& limits)
    : m_session(session),
      m_limits(limits),
      m_connectionName(QStringLiteral("tolvane-a11y-%1").arg(connectionCount.fetchAndAddRelaxed(1))) {}

AtspiAccessibleTree::~AtspiAccessibleTree() {
    if (m_connected) QDBusConnection::disconnectFromBus(m_connectionName);
}

// Several AT-SPI roles fold into one, so the mapping cannot be reversed: 16, 23 and 69 all give
// Window. A number without a case is Other, not an error.
AccessibleRole AtspiAccessibleTree::roleOf(quint32 atspiRole) {
    switch (atspiRole) {
    case 16:  // dialog
    case 23:  // frame
    case 69:  // window
        return AccessibleRole::Window;
    case 37: return AccessibleRole::Tab;
    case 38: return AccessibleRole::TabList;
    case 44: return AccessibleRole::RadioButton;
    case 55:  // table
    case 66:  // tree table
        return AccessibleRole::Table;
    case 60: return AccessibleRole::Terminal;
    case 61: return AccessibleRole::TextArea;
    case 82:  // document frame
    case 95:  // web document
        return AccessibleRole::Document;
    default: return AccessibleRole::Other;
    }
}

// Gives the live connection or makes one. The mutex stays locked through the address query and the
// connecting, so two threads can never both connect under the same name; a second caller waits and
// then finds the finished connection.
std::optional<QDBusConnection> AtspiAccessibleTree::bus() {
    QMutexLocker lock(&m_mutex);
    if (m_connected) {
        // Looks up the connection registered under this name; nothing is opened here.
        QDBusConnection existing(m_connectionName);
        if (existing.isConnected()) return existing;
        // The bus went away (its launcher restarted): what was known of it is gone too.
        QDBusConnection::disconnectFromBus(m_connectionName);
        // Control falls through to connect again in this same call. The retry pause does not get
        // in the way, since the last success invalidated m_lastFailure.
        m_connected = false;
        m_objects.clear();
        // A new bus daemon numbers its connections afresh, so a cached name such as ":1.5" could
        // now belong to another process.
        m_pids.clear();
    }
    // The timer is invalid until something fails, so the first attempt is made at once. After a
    // failure, a call 3000 ms later returns nothing straight away, and one at 5000 ms tries again.
    if (m_lastFailure.isValid() && m_lastFailure.elapsed() < kRetryMs) return std::nullopt;
    if (!m_session.isConnected()) {
        m_lastFailure.start();
        return std::nullopt;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = m_session.call(ask, QDBus::Block, m_limits.address);
    const QString address =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().at(0).toString()
                                                                                   : QString();
    // An error reply, a timeout and a reply without arguments all end up here as an empty address.
    if (address.isEmpty()) {
        m_lastFailure.start();
        return std::nullopt;
    }
    QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
    if (!connection.isConnected()) {
        // A failed connection stays registered under its name too; left there, the next
        // connectToBus() would return it instead of trying the address.
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_lastFailure.start();
        return std::nullopt;
    }
    m_connected = true;
    m_lastFailure.invalidate();
    return connection;
}

bool AtspiAccessibleTree::isAvailable() { return bus().has_value(); }

// The hash seed is a constant, so the same bus name and path give the same number on every read,
// even after the table was emptied. The newline between the two keeps "ab" + "c" apart from "a" +
// "bc".
AccessibleNode AtspiAccessibleTree::handleOf(const Object& object) {
    // Stable for as long as the application keeps the object: its id in the switcher stays the same.
    AccessibleNode handle = qHash(object.bus + u'\n' + object.path, size_t(0x746f6c76616e65ULL));
    // No object is ever given handle 0.
    if (handle == 0) handle = 1;
    QMutexLocker lock(&m_mutex);
    // Only a new object arriving at the cap empties the table, and then completely; reading a
    // known one again does not. Handles given out before resolve to nothing until their objects
    // are read again.
    if (m_objects.size() >= kMaxHandles && !m_objects.contains(handle)) m_objects.clear();
    m_objects.insert(handle, object);
    return handle;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// empties the table.
std::optional<AtspiAccessibleTree::Object> AtspiAccessibleTree::objectOf(AccessibleNode node) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_objects.constFind(node);
    if (it == m_objects.constEnd()) return std::nullopt;
    return *it;
}

// A missing bus, an error reply and a timeout all come back as nothing. The mutex is free again
// once bus() returns, so a slow application holds up only the thread that asked it.
std::optional<QDBusMessage> AtspiAccessibleTree::call(const Object& object, const QString& interface,
                                                      const QString& method, const QVariantList& args,
                                                      int timeoutMs) {
    const std::optional<QDBusConnection> connection = bus();
    if (!connection) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(object.bus, object.path, interface, method);
    message.setArguments(args);
    QDBusMessage reply = connection->call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

std::optional<QVariant> AtspiAccessibleTree::property(AccessibleNode node, const QString& interface,
                                                      const QString& name, int timeoutMs) {
    const std::optional<Object> object = objectOf(node);
    if (!object) return std::nullopt;
    const std::optional<QDBusMessage> reply =
        call(*object, QString(DBusNames::kProperties), QStringLiteral("Get"), {interface, name}, timeoutMs);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    return plainDBusValue(reply->arguments().at(0));
}

std::optional<qint32> AtspiAccessibleTree::pidOf(const QString& busName) {
    {
        // The lock has to end with this block: call() goes through bus(), which takes the same
        // mutex and would deadlock. Two threads may therefore both ask for one name, which is
        // harmless as they store the same pid. Failed lookups are not stored and are asked again
        // next time.
        QMutexLocker lock(&m_mutex);
        const auto it = m_pids.constFind(busName);
        if (it != m_pids.constEnd()) return *it;
    }
    // A unique bus name is never reused, so its process never changes.
    const std::optional<QDBusMessage> reply =
        call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {busName},
             m_limits.list);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qint32 pid = qint32(reply->arguments().at(0).toUInt(&ok));
    if (!ok) return std::nullopt;
    QMutexLocker lock(&m_mutex);
    m_pids.insert(busName, pid);
    return pid;
}

// The limit counts usable references: with limit 2, the children A, null, B, C give A and B. It
// caps the handles made, not the size of the reply, which arrives whole.
QList<AccessibleNode> AtspiAccessibleTree::childrenOf(const Object& object, int limit, int timeoutMs) {
    QList<AccessibleNode> out;
    const std::optional<QDBusMessage> reply = call(object, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs);
    if (!reply || reply->arguments().isEmpty()) return out;
    const QVariantList children = plainDBusValue(reply->arguments().at(0)).toList();
    for (const QVariant& child : children) {
        if (out.size() >= limit) break;
        if (const std::optional<Object> reference = objectFrom(child)) out.append(handleOf(*reference));
    }
    return out;
}

// Asks for the process of each registered application in turn and stops at the first match, whose
// children are the result even if there are none.
QList<AccessibleNode> AtspiAccessibleTree::applicationWindows(qint32 pid) {
    if (pid <= 0) return {};
    const std::optional<QDBusMessage> reply =
        call({kRegistry, kRootPath}, kAccessible, QStringLiteral("GetChildren"), {}, m_limits.list);
    if (!reply || reply->arguments().isEmpty()) return {};
    for (const QVariant& entry : plainDBusValue(reply->arguments().at(0)).toList()) {
        const std::optional<Object> application = objectFrom(entry);
        // An empty optional never equals a number, so an application whose process could not be
        // read is skipped too.
        if (!application || pidOf(application->bus) != pid) continue;
        return childrenOf(*application, 64, m_limits.list);
    }
    return {};
}

// Nothing means the role could not be read; Other means it was read but has no counterpart here.
std::optional<AccessibleRole> AtspiAccessibleTree::role(AccessibleNode node) {
    const std::optional<Object> object = objectOf(node);
    if (!object) return std::nullopt;
    const std::optional<QDBusMessage> reply = call(*object, kAccessible, QStringLiteral("GetRole"), {}, m_limits.node);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const quint32 value = reply->arguments().at(0).toUInt(&ok);
    if (!ok) return std::nullopt;
    return roleOf(value);
}

// The type check keeps a missing or odd value apart from an empty name, which is returned as an
// empty string.
std::optional<QString> AtspiAccessibleTree::name(AccessibleNode node) {
    const std::optional<QVariant> value = property(node, kAccessible, QStringLiteral("Name"), m_limits.node);
    if (!value || value->metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    return value->toString();
}

std::optional<QString> AtspiAccessibleTree::description(AccessibleNode node) {
    const std::optional<QVariant> value = property(node, kAccessible, QStringLiteral("Description"), m_limits.node);
    if (!value || value->metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    return value->toString();
}

std::optional<QRect> AtspiAccessibleTree::extents(AccessibleNode node) {
    const std::optional<Object> object = objectOf(node);
    if (!object) return std::nullopt;
    // Coordinates relative to the screen.
    const std::optional<QDBusMessage> reply =
        call(*object, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(quint32(0))}, m_limits.window);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    const QVariantList box = plainDBusValue(reply->arguments().at(0)).toList();
    // The four numbers are x, y, width and height. A box without area, such as 300 by 0, counts as
    // no extents below.
    if (box.size() != 4) return std::nullopt;
    const QRect rect(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

QList<AccessibleNode> AtspiAccessibleTree::children(AccessibleNode node, int limit) {
    const std::optional<Object> object = objectOf(node);
    if (!object || limit <= 0) return {};
    return childrenOf(*object, limit, m_limits.node);
}

// Triggers the first action with a press-like name. Unsupported means nothing was triggered, as
// there is no such action or no action interface. Failed is less certain: when DoAction times out,
// the application may still carry it out.
AccessibleTree::Action AtspiAccessibleTree::press(AccessibleNode node) {
    const std::optional<Object> object = objectOf(node);
    if (!object) return Action::Failed;
    const std::optional<QDBusConnection> connection = bus();
    if (!connection) return Action::Failed;
    // Sent directly instead of through call(), which would drop the error name needed below.
    QDBusMessage ask = QDBusMessage::createMethodCall(object->bus, object->path, kAction, QStringLiteral("GetActions"));
    const QDBusMessage actions = connection->call(ask, QDBus::Block, m_limits.action);
    if (actions.type() == QDBusMessage::ErrorMessage) {
        const QString error = actions.errorName();
        // An object without the action interface says so; anything else is a failure.
        return error.endsWith(QLatin1String(".UnknownMethod")) || error.endsWith(QLatin1String(".UnknownInterface"))
                   ? Action::Unsupported
                   : Action::Failed;
    }
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty()) return Action::Failed;
    const QVariantList list = plainDBusValue(actions.arguments().at(0)).toList();
    for (int i = 0; i < list.size(); ++i) {
        const QVariantList fields = list.at(i).toList();
        if (fields.isEmpty() || !pressLike(fields.at(0).toString())) continue;
        // DoAction takes the position in the list just read: for "expand", "click" that is 1.
        // Later matches are not tried, whatever the outcome.
        const std::optional<QDBusMessage> done =
            call(*object, kAction, QStringLiteral("DoAction"), {i}, m_limits.action);
        if (!done || done->arguments().isEmpty()) return Action::Failed;
        return done->arguments().at(0).toBool() ? Action::Done : Action::Failed;
    }
    return Action::Unsupported;
}

// Selection belongs to the container, so this asks the object for its parent and its index there,
// then has the parent select that index. If any of the steps gives no answer, the result is false.
bool AtspiAccessibleTree::select(AccessibleNode node) {
    const std::optional<Object> object = objectOf(node);
    if (!object) return false;
    const std::optional<QVariant> parentValue = property(node, kAccessible, QStringLiteral("Parent"), m_limits.action);
    if (!parentValue) return false;
    const std::optional<Object> parent = objectFrom(*parentValue);
    if (!parent) return false;
    const std::optional<QDBusMessage> index =
        call(*object, kAccessible, QStringLiteral("GetIndexInParent"), {}, m_limits.action);
    if (!index || index->arguments().isEmpty()) return false;
    const int at = index->arguments().at(0).toInt();
    // AT-SPI reports -1 for an object that has no place in a parent.
    if (at < 0) return false;
    const std::optional<QDBusMessage> selected =
        call(*parent, kSelection, QStringLiteral("SelectChild"), {at}, m_limits.action);
    return selected && !selected->arguments().isEmpty() && selected->arguments().at(0).toBool();
}
