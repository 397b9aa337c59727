#pragma once

#include "platform/SessionEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

// Screen locking from the screensaver's ActiveChanged (freedesktop and GNOME names) and logind's
// Lock, and sleep from logind's PrepareForSleep. While watching it holds a logind delay lock on
// sleep, let go once `aboutToSleep` has been handled, so the handlers run before the machine sleeps.
class DBusSessionEvents : public SessionEvents {
    Q_OBJECT
public:
    // `session` carries the screensaver, `system` logind.
    DBusSessionEvents(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);
    ~DBusSessionEvents() override;

    void setWatching(bool watching) override;
    bool isWatching() const override { return m_watching; }
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }

private slots:
    void screenSaverActiveChanged(bool active);
    void sessionLocked();
    void prepareForSleep(bool starting);

private:
    void takeSleepDelay();

    QDBusConnection m_session;
    QDBusConnection m_system;
    bool m_watching = false;
    QDBusUnixFileDescriptor m_sleepDelay;
    int m_delayRequest = 0;  // tells a stale answer to Inhibit from the current one
};
