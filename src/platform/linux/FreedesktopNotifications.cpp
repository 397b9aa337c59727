/*
 * Sends notifications to the desktop's notification server over D-Bus and keeps the server's
 * numeric ids matched to the program's identifiers. A delivery gets a generation number in
 * m_pending, waits if need be for the server's capabilities, and goes out through send, whose
 * reply moves it into m_serverIdOf and m_byServerId. A reply whose generation is no longer the
 * pending one belongs to a delivery removed or repeated since, and is not recorded. Signals from
 * the server are looked up by id in m_byServerId, and unknown ids are ignored. Replies and signals
 * arrive through the event loop.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
// In the notification protocol, -1 leaves the time on screen to the server.
constexpr int kServerDefaultTimeout = -1;
}

FreedesktopNotifications::FreedesktopNotifications(QObject* parent)
    : FreedesktopNotifications(QDBusConnection::sessionBus(), parent) {}

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& connection, QObject* parent)
    : UserNotifications(parent), m_bus(connection) {
    // Without a bus no signal is connected and nothing is asked; deliver and queryAvailability
    // test the connection again and report failure themselves.
    if (!m_bus.isConnected()) return;
    // Only the notification server's own signals count; the bus checks the sender.
    m_bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, "NotificationClosed", this,
                  SLOT(onNotificationClosed(uint, uint)));
    // A server that starts later, or replaces the one there was, may render the body differently.
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_bodyMarkup.reset();
        ++m_capabilitiesGeneration;  // an answer still under way speaks for the old server
        m_askingCapabilities = false;
        // Only deliveries already waiting need the answer now; otherwise the next deliver asks,
        // because m_bodyMarkup is empty again.
        if (!m_waitingForCapabilities.isEmpty()) askCapabilities();
    });
    askCapabilities();
}

// At most one question is under way for each server owner: m_askingCapabilities holds back
// repeats, and the generation captured here lets the reply be dropped if the owner changed in
// between.
void FreedesktopNotifications::askCapabilities() {
    if (m_askingCapabilities) return;
    m_askingCapabilities = true;
    const quint64 asked = m_capabilitiesGeneration;
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (asked != m_capabilitiesGeneration) return;
        m_askingCapabilities = false;
        QDBusPendingReply<QStringList> reply = *w;
        // No answer is no knowledge: ask again at the next delivery, and meanwhile escape, since
        // the texts come from outside and a server that renders markup must not see them raw.
        if (!reply.isError()) m_bodyMarkup = reply.value().contains("body-markup");
        // The list is emptied before sending, so each waiting delivery goes out once. This happens
        // after an error too; m_bodyMarkup is then still empty and send escapes the body.
        const auto waiting = std::exchange(m_waitingForCapabilities, {});
        for (const auto& [n, generation] : waiting) send(n, generation);
    });
}

void FreedesktopNotifications::registerCategories(const QStringList& categoryIdentifiers) {
    m_categories = categoryIdentifiers;
}

QStringList FreedesktopNotifications::deliveredIdentifiers() const { return m_serverIdOf.keys(); }

void FreedesktopNotifications::deliver(const UserNotification& notification) {
    if (!m_bus.isConnected()) {
        const QString identifier = notification.identifier;
        // Queued, so the caller gets the failure only after deliver has returned, as with a reply
        // from the bus.
        QMetaObject::invokeMethod(this, [this, identifier] { emit deliveryFinished(identifier, false); },
                                  Qt::QueuedConnection);
        return;
    }
    // Generations start at 1, so the 0 that m_pending.value gives for a missing identifier never
    // equals a real one. Delivering the same identifier again overwrites the entry and thereby
    // outdates the earlier delivery.
    m_pending.insert(notification.identifier, ++m_generation);
    if (!m_bodyMarkup) {
        m_waitingForCapabilities.append({notification, m_generation});
        askCapabilities();
        return;
    }
    send(notification, m_generation);
}

void FreedesktopNotifications::send(const UserNotification& n, quint64 generation) {
    // Removed or delivered anew while waiting for the server's capabilities.
    if (m_pending.value(n.identifier) != generation) return;
    // An id of 0 asks the server for a new notification; any other id asks it to replace that one
    // in place.
    const uint replaces = m_serverIdOf.value(n.identifier, 0);
    const QString body = m_bodyMarkup.value_or(true) ? n.body.toHtmlEscaped() : n.body;
    QVariantMap hints{{"suppress-sound", !n.playsSound}, {"desktop-entry", QString(kDesktopEntry)}};
    if (n.playsSound) hints.insert("sound-name", QStringLiteral("message-new-instant"));
    // Keys and labels alternate in one flat list: a single action "reply" titled "Reply" gives
    // four entries, the default pair first.
    QStringList actions{"default", QString()};
    for (const UserNotificationAction& action : n.actions) actions << action.identifier << action.title;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // The order and types must match Notify's D-Bus signature, susssasa{sv}i; the empty string
    // after the replaced id is the icon.
    call << QString(kAppName) << replaces << QString() << n.title << body << actions << hints
         << kServerDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QString identifier = n.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, generation, n](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                // Emitted before the maps change, so a directly connected slot does not yet find a
                // new identifier in deliveredIdentifiers. If the slot removes or redelivers it,
                // the generation checks below notice.
                emit deliveryFinished(identifier, !reply.isError());
                if (reply.isError()) {
                    // A newer delivery of the same identifier keeps its own entry when this older
                    // one fails.
                    if (m_pending.value(identifier) == generation) m_pending.remove(identifier);
                    return;
                }
                const uint serverId = reply.value();
                if (m_pending.value(identifier) != generation) {
                    // Removed or replaced while the call was under way.
                    if (m_serverIdOf.value(identifier) != serverId) close(serverId);
                    return;
                }
                m_pending.remove(identifier);
                const uint previous = m_serverIdOf.value(identifier, 0);
                // The server may answer a replacement with a different id; the old notification is
                // then forgotten and closed, so one identifier keeps one id.
                if (previous != 0 && previous != serverId) {
                    m_byServerId.remove(previous);
                    close(previous);
                }
                m_serverIdOf.insert(identifier, serverId);
                m_byServerId.insert(serverId, n);
            });
}

void FreedesktopNotifications::removeDelivered(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        // Dropping the pending entry also cancels a delivery still waiting or under way: send
        // skips it, or its reply handler closes what the server showed.
        m_pending.remove(identifier);
        const uint serverId = m_serverIdOf.take(identifier);
        if (serverId == 0) continue;
        m_byServerId.remove(serverId);
        close(serverId);
    }
}

void FreedesktopNotifications::removeAllDelivered() {
    // An identifier in both lists comes up twice, which is harmless: the second pass finds no id
    // and moves on.
    removeDelivered(m_serverIdOf.keys() + m_pending.keys());
}

void FreedesktopNotifications::close(uint serverId) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << serverId;
    m_bus.asyncCall(call);
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString& actionKey) {
    const auto it = m_byServerId.constFind(serverId);
    if (it == m_byServerId.constEnd()) return;  // another program's notification
    emit activated(*it, actionKey);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint) {
    const auto it = m_byServerId.find(serverId);
    if (it == m_byServerId.end()) return;
    // The identifier's entry goes only if it still points at this id, so a newer notification
    // keeps its mapping. It is read through the iterator, hence before the erase.
    if (m_serverIdOf.value(it->identifier) == serverId) m_serverIdOf.remove(it->identifier);
    m_byServerId.erase(it);
}

// Without a bus the answer comes at once, inside this call; otherwise it comes later from the
// event loop. An error, such as no reply within 3000 ms, gives nullopt: not known, as distinct
// from false.
void FreedesktopNotifications::queryAvailability(std::function<void(std::optional<bool>)> answer) {
    if (!m_bus.isConnected()) {
        answer(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(kService);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer = std::move(answer)] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        if (reply.isError()) answer(std::nullopt);
        else answer(reply.value());
    });
}
