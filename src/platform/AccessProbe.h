#pragma once

// Silent checks of what the desktop lets the program do; nothing here asks the user anything.
// Each check may wait briefly for the X server or the session bus (at most about a second), so
// callers run them off the main thread. Safe from any thread.
class AccessProbe {
public:
    virtual ~AccessProbe() = default;

    // A window manager that follows the extended window-manager hints runs, so other
    // applications' windows can be listed, moved and activated.
    virtual bool windowAccess() const = 0;
    // The X server offers XInput2 or RECORD, through which key events can be followed.
    virtual bool inputMonitoring() const = 0;
    // A notification server owns org.freedesktop.Notifications on the session bus.
    virtual bool notificationServer() const = 0;
};
