#pragma once

#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

// The test's own client: the core mapping as it is now, XKB's group lock, XTEST presses and
// grabs of its own, as another program makes them.
class KeyboardGroupClient {
public:
    KeyboardGroupClient() {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        std::free(xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr));
    }
    ~KeyboardGroupClient() { xcb_disconnect(m_c); }

    // The core mapping lays the first two groups side by side: level 1 of group g is column 2g.
    // Read anew each time, as the layout changes under the test.
    xcb_keycode_t keyOf(quint32 keysym, int group = 0) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, quint8(count)), nullptr);
        xcb_keycode_t found = 0;
        if (reply) {
            const int per = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            const int column = 2 * group;
            for (int i = 0; i < count && !found && column < per; ++i)
                if (syms[i * per + column] == keysym) found = xcb_keycode_t(setup->min_keycode + i);
            std::free(reply);
        }
        return found;
    }
    void lockGroup(int group) {
        xcb_xkb_latch_lock_state(m_c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, quint8(group), 0, 0, 0);
        sync();
    }
    int group() {
        auto* reply = xcb_xkb_get_state_reply(m_c, xcb_xkb_get_state(m_c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const int g = reply ? reply->group : -1;
        std::free(reply);
        return g;
    }
    // Presses the keys in turn and lets them go in the reverse order.
    void press(const QList<xcb_keycode_t>& keys) {
        for (xcb_keycode_t key : keys) xcb_test_fake_input(m_c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        for (qsizetype i = keys.size() - 1; i >= 0; --i)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, m_root, 0, 0, 0);
        sync();
    }
    bool grab(xcb_keycode_t key, quint16 modifiers) {
        auto* error = xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 0, m_root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    void ungrab(xcb_keycode_t key, quint16 modifiers) {
        std::free(xcb_request_check(m_c, xcb_ungrab_key_checked(m_c, key, m_root, modifiers)));
    }
    // Whether another client holds the combination now: a grab of ours is refused.
    bool heldElsewhere(xcb_keycode_t key, quint16 modifiers) {
        if (!grab(key, modifiers)) return true;
        ungrab(key, modifiers);
        return false;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};
