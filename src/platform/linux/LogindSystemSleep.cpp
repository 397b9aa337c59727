/*
 * Turns logind's PrepareForSleep signal into willSleep() and didWake(), with a delay inhibitor
 * held between sleeps so that listeners get time to act. The signal is connected before the first
 * inhibitor is requested. Both bus calls are asynchronous, so a reply may land after a sleep has
 * begun, and m_sleeping decides whether it still counts. A sleep's delay ends in readyToSleep(),
 * reached from outside or through the m_limit timer, whichever comes first.
 */
#include "platform/linux/LogindSystemSleep.h"

#include "platform/linux/DBusNames.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
using DBusNames::kLogin;
using DBusNames::kLoginManager;
using DBusNames::kLoginPath;
constexpr int kDefaultDelayMs = 5000;

DBusRetry callsWithin(int timeoutMs) {
    DBusRetry retry;
    retry.callTimeoutMs = timeoutMs;
    return retry;
}
}  // namespace

LogindSystemSleep::LogindSystemSleep(QObject* parent) : LogindSystemSleep(QDBusConnection::systemBus(), parent) {}

LogindSystemSleep::LogindSystemSleep(const QDBusConnection& bus, QObject* parent)
    : LogindSystemSleep(bus, callsWithin(5000), parent) {}

LogindSystemSleep::LogindSystemSleep(const QDBusConnection& bus, DBusRetry retry, QObject* parent)
    : SystemSleep(parent), m_bus(bus), m_retry(std::move(retry)) {
    m_limit.setSingleShot(true);
    m_limit.setInterval(kDefaultDelayMs);
    connect(&m_limit, &QTimer::timeout, this, &LogindSystemSleep::readyToSleep);
    if (!m_bus.isConnected()) return;
    m_bus.connect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
    auto* watcher = new QDBusServiceWatcher(kLogin, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_inhibitor = QDBusUnixFileDescriptor();  // a new logind knows nothing of the old one
        takeInhibitor();
        readDelayLimit();
    });
    takeInhibitor();
    readDelayLimit();
}

void LogindSystemSleep::takeInhibitor() {
    if (m_taking || m_inhibitor.isValid()) return;
    m_taking = true;
    auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, "Inhibit");
    call << QStringLiteral("sleep") << QStringLiteral("Tolvane")
         << QStringLiteral("Stopping development servers before sleep") << QStringLiteral("delay");
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_retry.callTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w] {
        w->deleteLater();
        m_taking = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // Taken while a sleep was already under way: that sleep must not wait for it. Waking
        // takes it again.
        if (m_sleeping) return;
        if (reply.isError()) {
            // A newer failure outdates any retry still pending: if round 3 is waiting and a
            // request made on waking fails as round 4, the timer holding 3 does nothing, so only
            // one chain of retries goes on.
            const quint64 round = ++m_retryRound;
            m_retry.later(++m_failures, this, [this, round] {
                if (round == m_retryRound && !m_sleeping) takeInhibitor();
            });
            return;
        }
        m_failures = 0;
        m_inhibitor = reply.value();
    });
}

void LogindSystemSleep::readDelayLimit() {
    auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, "org.freedesktop.DBus.Properties", "Get");
    call << QString(kLoginManager) << QStringLiteral("InhibitDelayMaxUSec");
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_retry.callTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w] {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) return;
        // 5000000 microseconds give a timer of 4900 ms; a smaller limit than 200000, or a value
        // that is no number (read as 0), keeps the default interval.
        const qulonglong usec = reply.value().variant().toULongLong();
        // A little inside logind's limit, so the release is ours.
        if (usec >= 200000) m_limit.setInterval(int(std::min<qulonglong>(usec / 1000 - 100, 60000)));
    });
}

void LogindSystemSleep::onPrepareForSleep(bool start) {
    if (start) {
        m_sleeping = true;
        // Started before the signal, so that a listener calling readyToSleep() from within
        // willSleep() stops a running timer.
        m_limit.start();
        emit willSleep();
        return;
    }
    m_sleeping = false;
    m_limit.stop();
    // A descriptor still held here belongs to the sleep just ended, and takeInhibitor() would
    // return early on it.
    m_inhibitor = QDBusUnixFileDescriptor();
    takeInhibitor();
    emit didWake();
}

void LogindSystemSleep::readyToSleep() {
    m_limit.stop();
    // A late call, after waking, must not drop the inhibitor taken for the next sleep.
    if (!m_sleeping) return;
    m_inhibitor = QDBusUnixFileDescriptor();  // closing the descriptor lets logind go on
}
