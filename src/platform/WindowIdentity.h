#pragma once

#include <QtGlobal>

// Who made a window, as far as each fact can be trusted. One reader fills it on Linux
// (XcbWindowIdentity); the window list, the clipboard, the running applications and quit
// protection all take a window's process from here, so they name a window alike.
struct WindowIdentity {
    quint64 window = 0;
    // The X client that made the window (the resource-id base its ids share); 0 when unknown.
    quint32 client = 0;
    // The process to act on: the one the X server tells, else the window's own _NET_WM_PID when
    // it says it was made on this host; 0 for none, and always for a client of another machine
    // (ssh -X), whatever either says.
    qint32 process = 0;
    // The window's own _NET_WM_PID, only when WM_CLIENT_MACHINE names this host.
    qint32 namedProcess = 0;
    // The process the X server tells (X-Resource), never for a window of another machine.
    qint32 serverProcess = 0;

    bool operator==(const WindowIdentity&) const = default;
};
