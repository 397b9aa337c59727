#pragma once

#include "platform/SystemSleep.h"
#include "platform/linux/DBusRetry.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

// logind's sleep announcements. A "delay" sleep inhibitor is held from the start, so logind
// waits when it sends PrepareForSleep(true); readyToSleep() (or logind's own limit,
// InhibitDelayMaxUSec) releases it, and it is taken again after waking. A refused or unanswered
// request (a stalled logind) is asked again with growing pauses while no sleep is under way.
class LogindSystemSleep : public SystemSleep {
    Q_OBJECT
public:
    explicit LogindSystemSleep(QObject* parent = nullptr);
    explicit LogindSystemSleep(const QDBusConnection& bus, QObject* parent = nullptr);
    LogindSystemSleep(const QDBusConnection& bus, DBusRetry retry, QObject* parent = nullptr);

    void readyToSleep() override;
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private slots:
    void onPrepareForSleep(bool start);

private:
    void takeInhibitor();
    void readDelayLimit();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_taking = false;
    bool m_sleeping = false;
    DBusRetry m_retry;
    int m_failures = 0;
    quint64 m_retryRound = 0;  // only the latest scheduled retry runs
    QTimer m_limit;
};
