/*
 * Keeps the machine from idling or sleeping and the display from blanking, with inhibitor locks
 * taken from logind on the system bus and from the screensaver service on the session bus.
 * acquire() records the wish and sends an asynchronous request; the outcome arrives later as an
 * acquired or refused signal, and lost follows if the service restarts. For each kind, wanted is
 * the caller's wish, pending covers a request under way or a pause before a retry, and fd or
 * cookie is the lock itself. A reply can come after release(), so its handler checks wanted before
 * keeping anything. checkAllowed() only asks and changes no lock.
 */
#include "platform/linux/DBusPowerAssertions.h"

#include "platform/linux/DBusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <fcntl.h>

namespace {
using DBusNames::kLogin;
using DBusNames::kLoginManager;
using DBusNames::kLoginPath;
// Serves both as the service's bus name and as its interface name.
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kPolkit = "org.freedesktop.PolicyKit1";
constexpr const char* kPolkitPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kPolkitAuthority = "org.freedesktop.PolicyKit1.Authority";

// logind takes a colon-separated list here, so a single descriptor covers both the lid and sleep.
QString logindWhat(AssertionKind kind) {
    // Lid mode holds off all sleep, as the lid would otherwise start it and nothing else may.
    return kind == AssertionKind::lidSwitch ? QStringLiteral("handle-lid-switch:sleep") : QStringLiteral("idle");
}

// polkit's subject: this connection's unique name on the system bus.
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};
// The field order is the wire format polkit expects, a string followed by a map of variants; both
// operators must keep it.
QDBusArgument& operator<<(QDBusArgument& a, const PolkitSubject& s) {
    a.beginStructure();
    a << s.kind << s.details;
    a.endStructure();
    return a;
}
// Nothing here reads a subject back, but registering the type with Qt D-Bus needs both directions.
const QDBusArgument& operator>>(const QDBusArgument& a, PolkitSubject& s) {
    a.beginStructure();
    a >> s.kind >> s.details;
    a.endStructure();
    return a;
}
}  // namespace

// Has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PolkitSubject)

DBusPowerAssertions::DBusPowerAssertions(QObject* parent)
    : DBusPowerAssertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

DBusPowerAssertions::DBusPowerAssertions(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                         QObject* parent)
    : PowerAssertions(parent), m_system(systemBus), m_session(sessionBus) {
    // Qt can only marshal custom types it knows, so both registrations must come before
    // checkActions() sends its first message.
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // A restarted logind or screensaver knows nothing of the locks we held.
    if (m_system.isConnected()) {
        auto* w = new QDBusServiceWatcher(kLogin, m_system, QDBusServiceWatcher::WatchForOwnerChange, this);
        // Fires when the name loses its owner as well as when it gains one. The first run clears
        // the descriptor, so lost is not repeated for the same lock.
        connect(w, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            for (AssertionKind kind : {AssertionKind::idleSleep, AssertionKind::lidSwitch}) {
                if (lock(kind).retrying) {
                    // A new logind: no need to wait out the pause.
                    ++lock(kind).round;
                    // Clearing this flag alone would not stop the timer already running: if the
                    // new request failed and set it again, the old timer would send a second one.
                    // The changed round prevents that.
                    lock(kind).retrying = false;
                    lock(kind).pending = false;
                    request(kind);
                }
                if (!lock(kind).fd.isValid()) continue;
                lock(kind).fd = QDBusUnixFileDescriptor();
                // No new request is sent from here and wanted stays as it was; the lock comes back
                // only through another acquire().
                emit lost(kind);
            }
        });
    }
    if (m_session.isConnected()) {
        auto* w = new QDBusServiceWatcher(kScreenSaver, m_session, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(w, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            if (!lock(AssertionKind::display).cookie) return;
            // Dropped without UnInhibit, as the cookie means nothing to a new service. It is
            // cleared before the signal so that a listener can call acquire() right away.
            lock(AssertionKind::display).cookie.reset();
            emit lost(AssertionKind::display);
        });
    }
}

// The logind locks end when their descriptors close, but a cookie has to be handed back
// explicitly.
DBusPowerAssertions::~DBusPowerAssertions() {
    if (auto cookie = lock(AssertionKind::display).cookie) unInhibit(*cookie);
}

// Repeated calls are harmless, though their who and why are ignored while a lock is pending or
// held. wanted is set before the early return on purpose: after acquire(), release(), acquire()
// with the first request still unanswered, its reply is then kept instead of dropped.
void DBusPowerAssertions::acquire(AssertionKind kind, const QString& who, const QString& why) {
    Lock& l = lock(kind);
    l.wanted = true;
    if (l.pending || l.held()) return;
    l.who = who;
    l.why = why;
    request(kind);
}

// Sends the stored who and why, so a retry asks with the same texts as the first attempt.
void DBusPowerAssertions::request(AssertionKind kind) {
    const Lock& l = lock(kind);
    if (kind == AssertionKind::display)
        requestScreenSaver(l.who, l.why);
    else
        requestLogind(kind, l.who, l.why);
}

// Returns whether another attempt was scheduled. The lid lock is retried only when the error
// counts as no answer; the other kinds are retried after any error, as long as they are wanted.
bool DBusPowerAssertions::retryLater(AssertionKind kind, const QDBusError& error) {
    Lock& l = lock(kind);
    if (!l.wanted) return false;
    if (kind == AssertionKind::lidSwitch && !DBusRetry::noAnswer(error)) return false;
    // Staying pending during the pause keeps acquire() from sending a request beside the retry.
    l.pending = true;
    l.retrying = true;
    // Ties the timer to this attempt. If it captured round 3 and release() moves on to 4, it does
    // nothing when it fires, even if a later request has failed and set retrying again.
    const quint64 round = l.round;
    m_retry.later(++l.failures, this, [this, kind, round] {
        Lock& l = lock(kind);
        if (l.round != round || !l.retrying) return;
        l.retrying = false;
        l.pending = false;
        request(kind);
    });
    return true;
}

void DBusPowerAssertions::requestLogind(AssertionKind kind, const QString& who, const QString& why) {
    if (!m_system.isConnected()) {
        // Queued, so that refused never reaches the caller from inside its own acquire().
        QMetaObject::invokeMethod(this, [this, kind] {
            lock(kind).wanted = false;
            emit refused(kind, QStringLiteral("no system bus"));
        }, Qt::QueuedConnection);
        return;
    }
    lock(kind).pending = true;
    auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, "Inhibit");
    call << logindWhat(kind) << who << why << QStringLiteral("block");
    auto* w = new QDBusPendingCallWatcher(m_system.asyncCall(call, m_retry.callTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, kind] {
        w->deleteLater();
        Lock& l = lock(kind);
        l.pending = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            if (!l.wanted) return;  // released meanwhile: a refusal of a lock no longer wanted is no news
            // For idle sleep, refused is emitted even with a retry scheduled. isPending() is
            // already true by then, which tells it from a final refusal.
            const bool again = retryLater(kind, reply.error());
            if (!again) l.wanted = false;
            // Waiting silently for an answer keeps the lid's set-up going; a refusal is told.
            if (!again || kind != AssertionKind::lidSwitch) emit refused(kind, reply.error().message());
            return;
        }
        if (!l.wanted) return;  // released meanwhile: the reply's descriptor closes here
        l.failures = 0;
        l.fd = reply.value();
        // Qt's copy is close-on-exec already; say so anyway, a child must never inherit it.
        if (l.fd.isValid()) ::fcntl(l.fd.fileDescriptor(), F_SETFD, FD_CLOEXEC);
        emit acquired(kind);
    });
}

// Follows the same course as requestLogind(), except that the lock is a number to give back rather
// than a descriptor to close, and that every failure of a lock still wanted is reported, retried
// or not.
void DBusPowerAssertions::requestScreenSaver(const QString& who, const QString& why) {
    const AssertionKind kind = AssertionKind::display;
    if (!m_session.isConnected()) {
        QMetaObject::invokeMethod(this, [this, kind] {
            lock(kind).wanted = false;
            emit refused(kind, QStringLiteral("no session bus"));
        }, Qt::QueuedConnection);
        return;
    }
    lock(kind).pending = true;
    auto call = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit");
    call << who << why;
    auto* w = new QDBusPendingCallWatcher(m_session.asyncCall(call, m_retry.callTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, kind] {
        w->deleteLater();
        Lock& l = lock(kind);
        l.pending = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!l.wanted) return;
            if (!retryLater(kind, reply.error())) l.wanted = false;
            emit refused(kind, reply.error().message());
            return;
        }
        // Released meanwhile. Unlike a descriptor, a cookie does not end by being dropped, so the
        // lock just granted must be returned.
        if (!l.wanted) {
            unInhibit(reply.value());
            return;
        }
        l.failures = 0;
        l.cookie = reply.value();
        emit acquired(kind);
    });
}

// The reply is not waited for, so the destructor can use this without blocking.
void DBusPowerAssertions::unInhibit(uint cookie) {
    auto call = QDBusMessage::createMethodCall(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit");
    call << cookie;
    m_session.asyncCall(call, m_retry.callTimeoutMs);
}

void DBusPowerAssertions::release(AssertionKind kind) {
    Lock& l = lock(kind);
    l.wanted = false;
    ++l.round;  // a retry waiting for its time is dropped
    l.failures = 0;
    // Only a pause ends here. A request already sent stays pending until its reply, whose handler
    // then gives up the lock unless acquire() was called again.
    if (l.retrying) {
        l.retrying = false;
        l.pending = false;
    }
    l.fd = QDBusUnixFileDescriptor();  // closing our only copy ends the inhibitor
    if (l.cookie) {
        unInhibit(*l.cookie);
        l.cookie.reset();
    }
}

bool DBusPowerAssertions::isHeld(AssertionKind kind) const { return lock(kind).held(); }
bool DBusPowerAssertions::isPending(AssertionKind kind) const { return lock(kind).pending; }

// Calls done at most once, always after this function has returned, and not at all if the object
// is gone by then. A missing bus, a service that is not running and any failed query count as not
// allowed.
void DBusPowerAssertions::checkAllowed(AssertionKind kind, std::function<void(bool)> done) {
    QPointer<DBusPowerAssertions> self(this);
    auto answer = [self, done](bool allowed) {
        if (self) done(allowed);
    };
    QDBusConnection bus = kind == AssertionKind::display ? m_session : m_system;
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(this, [answer] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    const QString service = kind == AssertionKind::display ? kScreenSaver : kLogin;
    auto has = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner");
    has << service;
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(has, m_retry.callTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, kind, answer] {
        w->deleteLater();
        QDBusPendingReply<bool> present = *w;
        if (present.isError() || !present.value()) return answer(false);
        // For the screensaver it is enough that the service is there; only logind's locks are
        // subject to polkit.
        if (kind == AssertionKind::display) return answer(true);
        const QStringList actions = kind == AssertionKind::lidSwitch
                                        ? QStringList{QStringLiteral("org.freedesktop.login1.inhibit-handle-lid-switch"),
                                                      QStringLiteral("org.freedesktop.login1.inhibit-block-sleep")}
                                        : QStringList{QStringLiteral("org.freedesktop.login1.inhibit-block-idle")};
        checkActions(actions, answer);
    });
}

// Checks one action per round trip: each reply starts the next check with the shortened list, and
// the first refusal ends the chain. Lid mode thus takes two checks before the empty list answers
// true.
void DBusPowerAssertions::checkActions(QStringList actions, std::function<void(bool)> answer) {
    if (actions.isEmpty()) return answer(true);
    const QString action = actions.takeFirst();
    // Without interaction (flags 0): a lock that would need a password counts as not allowed.
    PolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), m_system.baseService()}}};
    auto check = QDBusMessage::createMethodCall(kPolkit, kPolkitPath, kPolkitAuthority, "CheckAuthorization");
    // CheckAuthorization takes subject, action, details, flags and cancellation id in this order.
    // The details are empty but must still be sent as a map of strings for the signature to match.
    check << QVariant::fromValue(subject) << action << QVariant::fromValue(QMap<QString, QString>()) << uint(0)
          << QString();
    auto* c = new QDBusPendingCallWatcher(m_system.asyncCall(check, m_retry.callTimeoutMs), this);
    connect(c, &QDBusPendingCallWatcher::finished, this, [this, c, actions, answer] {
        c->deleteLater();
        const QDBusMessage reply = c->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return answer(false);
        // The result is one structure and must be read in wire order: two booleans, then a string
        // map. The second says that authentication could still grant the action, which here counts
        // as a refusal.
        const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
        bool authorized = false, challenge = false;
        QMap<QString, QString> details;
        result.beginStructure();
        result >> authorized >> challenge >> details;
        result.endStructure();
        if (!authorized) return answer(false);
        checkActions(actions, answer);
    });
}
