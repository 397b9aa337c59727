/*
 * Sends a paste chord as fake key events through the XTest extension, on an X connection opened in
 * the constructor and closed in the destructor. pasteKeyCode finds the main key's code, which
 * sendPaste takes back and wraps in the modifiers it looks up itself. Without a connection the
 * public methods do nothing and return false or no value.
 */
#include "platform/linux/XTestPasteKeys.h"

#include "platform/linux/XcbSupport.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QList>

#include <cstdlib>
#include <memory>

namespace {
using XcbSupport::Reply;

constexpr quint32 kKeysymLowerV = 0x0076;
constexpr quint32 kKeysymUpperV = 0x0056;
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymShiftL = 0xffe1;
constexpr quint32 kKeysymInsert = 0xff63;
constexpr quint32 kKeysymKpInsert = 0xff9e;
}  // namespace

XTestPasteKeys::XTestPasteKeys() {
    xcb_window_t root = 0;
    m_connection = XcbSupport::connect(&root, &xcb_test_id);
    m_root = root;
}

XTestPasteKeys::~XTestPasteKeys() {
    if (m_connection) xcb_disconnect(m_connection);
}

bool XTestPasteKeys::modifiersHeld() const {
    if (!m_connection) return false;
    Reply<xcb_query_pointer_reply_t> r(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // Lock and Mod2 are left out, so Caps Lock alone (mask 0x02 against 0x4d) does not count as a
    // held modifier.
    const quint16 held = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return r && (r->mask & held);
}

bool XTestPasteKeys::keyboardGrabbedElsewhere() const {
    if (!m_connection) return false;
    // A grab is found by trying to take one: success means no other client had the keyboard.
    Reply<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!r) return false;
    if (r->status == XCB_GRAB_STATUS_SUCCESS) {
        // Ungrabbing has no reply to wait for, so without the flush it could sit in the buffer
        // while this connection keeps the keyboard.
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return false;
    }
    return r->status == XCB_GRAB_STATUS_ALREADY_GRABBED || r->status == XCB_GRAB_STATUS_FROZEN;
}

std::optional<quint8> XTestPasteKeys::keycodeFor(quint32 keysym) const {
    // A fresh table each time: the layout may have changed since the last paste.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols) return std::nullopt;
    std::optional<quint8> result;
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        // The list ends with XCB_NO_SYMBOL, so a first entry of that value means no key carries
        // the keysym.
        if (codes[0] != XCB_NO_SYMBOL) result = codes[0];
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return result;
}

std::optional<quint32> XTestPasteKeys::pasteKeyCode(PasteChord chord) const {
    if (!m_connection) return std::nullopt;
    // Order is preference: the keypad's key is used only when no plain Insert is mapped.
    static constexpr quint32 insertKeys[] = {kKeysymInsert, kKeysymKpInsert};
    static constexpr quint32 vKeys[] = {kKeysymLowerV, kKeysymUpperV};
    for (const quint32 keysym : chord == PasteChord::shiftInsert ? insertKeys : vKeys)
        if (auto code = keycodeFor(keysym)) return *code;
    return std::nullopt;
}

bool XTestPasteKeys::sendPaste(PasteChord chord, quint32 keyCode) {
    if (!m_connection) return false;
    QList<quint32> modifierSyms;
    if (chord != PasteChord::shiftInsert) modifierSyms << kKeysymControlL;
    if (chord != PasteChord::controlV) modifierSyms << kKeysymShiftL;
    QList<quint8> modifiers;
    for (const quint32 keysym : modifierSyms) {
        const auto code = keycodeFor(keysym);
        // All modifiers are resolved before the first press, so a missing one leaves no key stuck
        // down.
        if (!code) return false;
        modifiers << *code;
    }
    auto fake = [&](quint8 type, quint8 code) {
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, m_root, 0, 0, 0);
    };
    for (const quint8 code : modifiers) fake(XCB_KEY_PRESS, code);
    fake(XCB_KEY_PRESS, quint8(keyCode));
    fake(XCB_KEY_RELEASE, quint8(keyCode));
    // Released in reverse: Control, Shift, V down, then V, Shift, Control up.
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it) fake(XCB_KEY_RELEASE, *it);
    // A round trip makes sure the server has taken the events.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // True means the connection still works, not that a window pasted.
    return !xcb_connection_has_error(m_connection);
}

void XTestPasteKeys::beep() {
    if (!m_connection) return;
    // Zero is the keyboard's base volume, not silence.
    xcb_bell(m_connection, 0);
    xcb_flush(m_connection);
}
