#include "platform/linux/XcbGrabCheck.h"

#include "platform/linux/XcbSupport.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace XcbGrabCheck {
namespace {
using XcbSupport::Reply;

constexpr quint32 kAnyModifierXi = 0x80000000u;  // XIAnyModifier
constexpr quint16 kAnyModifierCore = 0x8000;      // AnyModifier

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Another client's XInput2 grab of the key with any of these modifier masks: ours is refused
// for each mask one already holds. Every mask we did get is let go at once.
bool heldThroughXInput(xcb_connection_t* c, xcb_window_t root, quint8 keycode, const QList<quint32>& masks) {
    quint32 events = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    Reply<xcb_input_xi_passive_grab_device_reply_t> reply(xcb_input_xi_passive_grab_device_reply(
        c,
        xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, root, XCB_NONE, keycode, XCB_INPUT_DEVICE_ALL_MASTER,
                                         quint16(masks.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                                         XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &events,
                                         masks.constData()),
        nullptr));
    xcb_input_xi_passive_ungrab_device(c, root, keycode, XCB_INPUT_DEVICE_ALL_MASTER, quint16(masks.size()),
                                       XCB_INPUT_GRAB_TYPE_KEYCODE, masks.constData());
    return !reply || reply->num_modifiers > 0;
}

// Another client's core grab of a modifier key, with whatever modifiers.
bool heldThroughCore(xcb_connection_t* c, xcb_window_t root, quint8 keycode) {
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, kAnyModifierCore, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    xcb_ungrab_key(c, keycode, root, kAnyModifierCore);
    return error && error->error_code == XcbSupport::kBadAccess;
}

// The keys that give these modifiers (Lock left out: it is one of the grabbed variants).
QList<quint8> modifierKeys(xcb_connection_t* c, quint16 modifiers) {
    QList<quint8> keys;
    Reply<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map) return keys;
    const int perModifier = map->keycodes_per_modifier;
    const int count = std::min(xcb_get_modifier_mapping_keycodes_length(map.get()), 8 * perModifier);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    for (int i = 0; i < count; ++i) {
        const quint16 bit = quint16(1u << (i / perModifier));
        if (codes[i] && (modifiers & bit) && bit != XCB_MOD_MASK_LOCK && !keys.contains(codes[i])) keys.append(codes[i]);
    }
    return keys;
}

bool clashes(xcb_connection_t* c, xcb_window_t root, const QList<quint8>& keycodes, quint16 modifiers,
             const QList<quint16>& lockVariants) {
    QList<quint32> masks;
    for (quint16 variant : lockVariants) masks.append(quint32(modifiers | variant));
    for (quint8 keycode : keycodes)
        if (heldThroughXInput(c, root, keycode, masks)) return true;
    // A modifier key grabbed by another client takes every key pressed while it is held.
    for (quint8 keycode : modifierKeys(c, modifiers))
        if (heldThroughCore(c, root, keycode) || heldThroughXInput(c, root, keycode, {kAnyModifierXi})) return true;
    return false;
}

// Presses and releases the key with the modifiers locked, over a connection of its own: a client
// that has used XKB gets no core MappingNotify any more, and the grabbing connection relies on
// them. True when the grabbing connection saw the press.
bool pressArrives(xcb_connection_t* c, const QList<quint8>& keycodes, quint16 modifiers, const OtherEvent& other) {
    xcb_window_t root = 0;
    xcb_connection_t* presser = XcbSupport::connect(&root, &xcb_xkb_id);
    if (!presser) return false;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        presser, xcb_xkb_use_extension(presser, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    const bool pressed = use && use->supported && hasExtension(presser, &xcb_test_id);
    const quint8 wanted = quint8(modifiers & 0xff);
    const quint8 keycode = keycodes.first();
    if (pressed) {
        // No other client's request runs in between: nothing reads or changes the lock state meanwhile.
        xcb_grab_server(presser);
        Reply<xcb_xkb_get_state_reply_t> state(
            xcb_xkb_get_state_reply(presser, xcb_xkb_get_state(presser, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        const quint8 added = quint8(wanted & ~(state ? state->lockedMods : 0));
        if (added) xcb_xkb_latch_lock_state(presser, XCB_XKB_ID_USE_CORE_KBD, added, added, 0, 0, 0, 0, 0);
        xcb_test_fake_input(presser, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(presser, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (added) xcb_xkb_latch_lock_state(presser, XCB_XKB_ID_USE_CORE_KBD, added, 0, 0, 0, 0, 0, 0);
        // The server handles input between requests: once this reply is back the keys went through.
        Reply<xcb_get_input_focus_reply_t> done(
            xcb_get_input_focus_reply(presser, xcb_get_input_focus(presser), nullptr));
        xcb_ungrab_server(presser);
        Reply<xcb_get_input_focus_reply_t> released(
            xcb_get_input_focus_reply(presser, xcb_get_input_focus(presser), nullptr));
    }
    xcb_disconnect(presser);
    if (!pressed) return false;
    // Events sent to the grabbing connection before this reply are in its queue once it is back.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool arrived = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_queued_event(c)}) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (key->detail == keycode && (key->state & wanted) == wanted) {
                arrived = arrived || type == XCB_KEY_PRESS;
                continue;
            }
        }
        if (other) other(event.get());
    }
    return arrived;
}
}  // namespace

Outcome confirm(xcb_connection_t* c, xcb_window_t root, const QList<quint8>& keycodes, quint16 modifiers,
                const QList<quint16>& lockVariants, const OtherEvent& other) {
    if (!c || keycodes.isEmpty()) return Outcome::NotDelivered;
    if (hasExtension(c, &xcb_input_id)) {
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (version && version->major_version >= 2 && clashes(c, root, keycodes, modifiers, lockVariants))
            return Outcome::HeldElsewhere;
    }
    return pressArrives(c, keycodes, modifiers, other) ? Outcome::Delivered : Outcome::NotDelivered;
}

QString shownName(const QByteArray& netWmName) {
    const qsizetype nul = netWmName.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? netWmName : netWmName.left(nul));
    QString out;
    for (const QChar ch : text)
        if (!ch.isNonCharacter() && ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format)
            out += ch;
    return out.trimmed().left(64);
}

QString windowManagerName(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = XcbSupport::intern(c, "_NET_SUPPORTING_WM_CHECK");
    const auto onRoot = XcbSupport::readProperty(c, root, check, XCB_ATOM_WINDOW, 4);
    const QList<quint32> window = onRoot ? onRoot->items32() : QList<quint32>();
    if (window.isEmpty() || !window.first()) return {};
    // A stale pointer left by a manager that died names another window: it must point at itself.
    const auto self = XcbSupport::readProperty(c, window.first(), check, XCB_ATOM_WINDOW, 4);
    if (!self || self->items32() != window) return {};
    const auto name = XcbSupport::readProperty(c, window.first(), XcbSupport::intern(c, "_NET_WM_NAME"),
                                               XcbSupport::intern(c, "UTF8_STRING"), 256);
    return name && name->format == 8 ? shownName(name->bytes) : QString();
}

}  // namespace XcbGrabCheck
