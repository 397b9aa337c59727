#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

// A client of the display, on a connection of its own, that takes the whole keyboard (an active
// grab on the root window) and lets it go, as a window holding the keyboard does.
class KeyboardHolder {
public:
    KeyboardHolder() {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~KeyboardHolder() { xcb_disconnect(m_connection); }
    KeyboardHolder(const KeyboardHolder&) = delete;
    KeyboardHolder& operator=(const KeyboardHolder&) = delete;

    // False while another client holds the keyboard (a passive grab's key still down).
    bool grab() {
        auto* reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return ok;
    }
    // Returns once the server has let go.
    void letGo() {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};
