#pragma once

#include "platform/WindowIdentity.h"
#include "platform/linux/XcbSupport.h"

#include <QString>

// The one reader of who made a window: _NET_WM_PID, WM_CLIENT_MACHINE, the process the X server
// tells (X-Resource) and the X client. A pid counts only when the window says it was made on this
// host (or says nothing and the server tells it); the rule itself is EwmhFacts::identityOf.
// Questions are sent first and answered afterwards, so a whole list costs one round trip.
class XcbWindowIdentity {
public:
    // `hostName`: this machine's, as QSysInfo gives it (tests give another).
    explicit XcbWindowIdentity(xcb_connection_t* connection, const QString& hostName = {});

    struct Question {
        xcb_window_t window = 0;
        xcb_get_property_cookie_t pid{}, machine{};
        XcbSupport::ClientPids::Question server;
    };
    Question ask(xcb_window_t window) const;
    // Every question asked must be answered, in any order.
    WindowIdentity answer(const Question& question) const;
    WindowIdentity read(xcb_window_t window) const { return answer(ask(window)); }

private:
    xcb_connection_t* m_connection;
    XcbSupport::ClientPids m_serverPids;
    QString m_hostName;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};
