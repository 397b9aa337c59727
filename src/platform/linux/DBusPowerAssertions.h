#pragma once

#include "platform/PowerAssertions.h"
#include "platform/linux/DBusRetry.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>
#include <array>
#include <optional>

// Idle sleep and the lid switch as logind "block" inhibitor locks (descriptors, close-on-exec,
// so a launched child never keeps one); the display as org.freedesktop.ScreenSaver's inhibit
// cookie, which the screensaver drops when our bus name goes. "idle" rather than "sleep": a
// suspend the user asks for still happens. A request that gets no answer in time (a stalled
// logind) is asked again with growing pauses until it is held or released, and so is a refused
// idle or display lock (each refusal still announced); a refused lid lock is final.
class DBusPowerAssertions : public PowerAssertions {
    Q_OBJECT
public:
    explicit DBusPowerAssertions(QObject* parent = nullptr);
    DBusPowerAssertions(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                        QObject* parent = nullptr);
    ~DBusPowerAssertions() override;

    void acquire(AssertionKind kind, const QString& who, const QString& why) override;
    void release(AssertionKind kind) override;
    bool isHeld(AssertionKind kind) const override;
    bool isPending(AssertionKind kind) const override;
    void checkAllowed(AssertionKind kind, std::function<void(bool allowed)> done) override;

    // Before the first acquire().
    void setRetry(DBusRetry retry) { m_retry = std::move(retry); }

private:
    struct Lock {
        bool pending = false;
        bool wanted = false;             // still wanted when the pending answer arrives
        QDBusUnixFileDescriptor fd;       // logind kinds
        std::optional<uint> cookie;       // the screensaver
        bool retrying = false;            // pending as a retry waiting for its time
        int failures = 0;                 // since the last success, for the pause
        quint64 round = 0;                // a scheduled retry of an older round is void
        QString who, why;
        bool held() const { return fd.isValid() || cookie.has_value(); }
    };
    Lock& lock(AssertionKind kind) { return m_locks[size_t(kind)]; }
    const Lock& lock(AssertionKind kind) const { return m_locks[size_t(kind)]; }
    void requestLogind(AssertionKind kind, const QString& who, const QString& why);
    void requestScreenSaver(const QString& who, const QString& why);
    void request(AssertionKind kind);
    // After a failed request: true when it is asked again later (pending meanwhile).
    bool retryLater(AssertionKind kind, const QDBusError& error);
    void unInhibit(uint cookie);
    // Every action authorised for us without interaction.
    void checkActions(QStringList actions, std::function<void(bool)> answer);

    QDBusConnection m_system;
    QDBusConnection m_session;
    std::array<Lock, 3> m_locks;
    DBusRetry m_retry;
};
