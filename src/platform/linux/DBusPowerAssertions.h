#pragma once

#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>
#include <array>
#include <optional>

// Idle sleep and the lid switch as logind "block" inhibitor locks (descriptors, close-on-exec,
// so a launched child never keeps one); the display as org.freedesktop.ScreenSaver's inhibit
// cookie, which the screensaver drops when our bus name goes. "idle" rather than "sleep": a
// suspend the user asks for still happens.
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

private:
    struct Lock {
        bool pending = false;
        bool wanted = false;             // still wanted when the pending answer arrives
        QDBusUnixFileDescriptor fd;       // logind kinds
        std::optional<uint> cookie;       // the screensaver
        bool held() const { return fd.isValid() || cookie.has_value(); }
    };
    Lock& lock(AssertionKind kind) { return m_locks[size_t(kind)]; }
    const Lock& lock(AssertionKind kind) const { return m_locks[size_t(kind)]; }
    void requestLogind(AssertionKind kind, const QString& who, const QString& why);
    void requestScreenSaver(const QString& who, const QString& why);
    void unInhibit(uint cookie);
    // Every action authorised for us without interaction.
    void checkActions(QStringList actions, std::function<void(bool)> answer);

    QDBusConnection m_system;
    QDBusConnection m_session;
    std::array<Lock, 3> m_locks;
};
