#pragma once

#include "platform/linux/XcbSupport.h"

#include <memory>

// Another X client that takes CLIPBOARD when told, at a time it reads from the server (it serves
// no request: only the ownership is looked at).
class SelectionRival {
public:
    SelectionRival() {
        xcb_window_t root = 0;
        m_c = XcbSupport::connect(&root);
        if (!m_c) return;
        m_window = xcb_generate_id(m_c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        m_clipboard = XcbSupport::intern(m_c, "CLIPBOARD");
    }
    ~SelectionRival() {
        if (m_c) xcb_disconnect(m_c);
    }
    bool isAvailable() const { return m_c != nullptr; }
    quint32 window() const { return m_window; }

    // The server's time: that of a property change on its own window.
    quint32 now() {
        const xcb_atom_t atom = XcbSupport::intern(m_c, "TOLVANE_TEST_TIME");
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(m_c);
        for (;;) {
            std::unique_ptr<xcb_generic_event_t, XcbSupport::FreeDeleter> e(xcb_wait_for_event(m_c));
            if (!e) return 0;
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e.get());
            if (p->window == m_window && p->atom == atom) return p->time;
        }
    }
    // Waits for the server's time to move past the time of the call, so that whatever is
    // stamped from now on is newer than every stamp given before; returns that newer time.
    quint32 newerTime() {
        const quint32 call = now();
        quint32 t = now();
        while (t != 0 && t <= call) t = now();
        return t;
    }
    // Takes the selection at such a newer time; true when it owns the selection then.
    bool takeNewer() {
        xcb_set_selection_owner(m_c, m_window, m_clipboard, newerTime());
        return owner() == m_window;
    }
    // Takes the selection at the given time (the server refuses one older than the last change).
    bool takeAt(quint32 time) {
        xcb_set_selection_owner(m_c, m_window, m_clipboard, time);
        return owner() == m_window;
    }
    quint32 owner() {
        XcbSupport::Reply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
        return r ? r->owner : 0;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
};
