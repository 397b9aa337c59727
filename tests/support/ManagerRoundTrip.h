#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Returns true once the window manager has handled everything the X server queued for it before
// the call (the pointer's motions among it): it answers _NET_REQUEST_FRAME_EXTENTS for a window of
// the test's own in order with the rest, or, where it answers no such request (kwin_x11), the
// conversion of its manager selection to TIMESTAMP; asked again until it answers, as a manager
// that takes over meanwhile (a restart) drops what came before. False when it never answers.
inline bool managerHasRead() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto intern = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    };
    const xcb_atom_t extents = intern("_NET_FRAME_EXTENTS");
    const xcb_atom_t requestExtents = intern("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t selection = intern("WM_S0");
    const xcb_atom_t answer = intern("_TOLVANE_TEST_ANSWER");
    const xcb_window_t own = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t supportedAtom = intern("_NET_SUPPORTED");
    // Asked again now and then: a manager that is starting, or restarting in place, lists the
    // request only once running and drops what was asked before its loop runs (openbox).
    QElapsedTimer sinceAsked;
    const auto ask = [&] {
        if (sinceAsked.isValid() && sinceAsked.elapsed() < 250) return;
        sinceAsked.start();
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, supportedAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
        QByteArray supported;
        if (reply && reply->format == 32)
            supported = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
        std::free(reply);
        bool asksExtents = false;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(supported.constData());
        for (qsizetype i = 0; i < supported.size() / 4; ++i) asksExtents = asksExtents || atoms[i] == requestExtents;
        if (asksExtents) {
            xcb_client_message_event_t request{};
            request.response_type = XCB_CLIENT_MESSAGE;
            request.format = 32;
            request.window = own;
            request.type = requestExtents;
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&request));
        } else {
            xcb_convert_selection(c, own, selection, intern("TIMESTAMP"), answer, XCB_CURRENT_TIME);
        }
        xcb_flush(c);
    };
    bool answered = false;
    waitUntil(
        [&] {
            if (!answered) ask();
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const int type = e->response_type & 0x7f;
                if (type == XCB_PROPERTY_NOTIFY && reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == extents)
                    answered = true;
                // A conversion the X server refuses (no one holds the selection) has no property.
                if (type == XCB_SELECTION_NOTIFY &&
                    reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == answer)
                    answered = true;
                std::free(e);
            }
            return answered || xcb_connection_has_error(c);
        },
        10000);
    xcb_disconnect(c);
    return answered;
}
