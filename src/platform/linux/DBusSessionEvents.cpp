/*
 * Turns screensaver signals on the session bus and logind signals on the system bus into
 * screenLocked and aboutToSleep. setWatching adds or drops the subscriptions together, and takes
 * or gives up the sleep delay with them. The delay arrives asynchronously, so m_delayRequest is
 * raised at each request and each release, and an answer carrying an older number is thrown away.
 * Before a sleep the descriptor is let go after the signal has been emitted; on waking a new one
 * is requested.
 */
#include "platform/linux/DBusSessionEvents.h"

#include "platform/linux/DBusNames.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
using DBusNames::kLogin;
using DBusNames::kLoginManager;
using DBusNames::kLoginPath;

struct ScreenSaver {
    const char* service;
    const char* path;
    const char* interface;
};
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};
}  // namespace

DBusSessionEvents::DBusSessionEvents(QDBusConnection session, QDBusConnection system, QObject* parent)
    : SessionEvents(parent), m_session(std::move(session)), m_system(std::move(system)) {}

DBusSessionEvents::~DBusSessionEvents() { setWatching(false); }

void DBusSessionEvents::setWatching(bool watching) {
    // A repeated call changes nothing, so the destructor can call this on an object that never
    // watched.
    if (watching == m_watching) return;
    m_watching = watching;
    for (const ScreenSaver& s : kScreenSavers) {
        if (watching)
            m_session.connect(QString(), s.path, s.interface, "ActiveChanged", this,
                              SLOT(screenSaverActiveChanged(bool)));
        else
            m_session.disconnect(QString(), s.path, s.interface, "ActiveChanged", this,
                                 SLOT(screenSaverActiveChanged(bool)));
    }
    // Lock of any of this user's sessions; the path names the session.
    if (watching) {
        m_system.connect(kLogin, QString(), "org.freedesktop.login1.Session", "Lock", this, SLOT(sessionLocked()));
        m_system.connect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
        takeSleepDelay();
    } else {
        m_system.disconnect(kLogin, QString(), "org.freedesktop.login1.Session", "Lock", this, SLOT(sessionLocked()));
        m_system.disconnect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
        // Outdates an Inhibit call still unanswered, so its descriptor is not kept once watching
        // has stopped.
        ++m_delayRequest;
        m_sleepDelay = QDBusUnixFileDescriptor();
    }
}

void DBusSessionEvents::takeSleepDelay() {
    if (m_sleepDelay.isValid()) return;
    const int request = ++m_delayRequest;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, "Inhibit");
    call << QStringLiteral("sleep") << QStringLiteral("Tolvane")
         << QStringLiteral("Clearing the clipboard before sleep") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    // If request 1 is still open when prepareForSleep(true) raises the counter to 2, answer 1 no
    // longer matches and its descriptor closes with the reply.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (request == m_delayRequest && m_watching && reply.isValid()) m_sleepDelay = reply.value();
    });
}

void DBusSessionEvents::screenSaverActiveChanged(bool active) {
    if (active) emit screenLocked();
}

void DBusSessionEvents::sessionLocked() { emit screenLocked(); }

void DBusSessionEvents::prepareForSleep(bool starting) {
    if (starting) {
        // Directly connected handlers run inside this emit, so they finish before the descriptor
        // is dropped below; a queued handler would run after it.
        emit aboutToSleep();
        // Handled: let the machine go.
        ++m_delayRequest;
        m_sleepDelay = QDBusUnixFileDescriptor();
    } else if (m_watching) {
        takeSleepDelay();
    }
}
