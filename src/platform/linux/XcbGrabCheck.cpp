#include "platform/linux/XcbGrabCheck.h"

#include "platform/linux/XcbSupport.h"

#include "platform/linux/WindowManagerBindings.h"

#include <xcb/xinput.h>

#include <optional>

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

// The symbol on a key's first level; 0 when the server gives none.
quint32 firstKeysym(xcb_connection_t* c, quint8 keycode) {
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr));
    if (!map || xcb_get_keyboard_mapping_keysyms_length(map.get()) < 1) return 0;
    return xcb_get_keyboard_mapping_keysyms(map.get())[0];
}

Outcome clash(xcb_connection_t* c, xcb_window_t root, const QList<quint8>& keycodes, quint16 modifiers,
              const QList<quint16>& lockVariants, quint32 overlayKey) {
    QList<quint32> masks;
    for (quint16 variant : lockVariants) masks.append(quint32(modifiers | variant));
    for (quint8 keycode : keycodes)
        if (heldThroughXInput(c, root, keycode, masks)) return Outcome::CombinationHeld;
    // A modifier key grabbed by another client takes every key pressed while it is held, except
    // the manager's overlay key, whose grab its settings tell of (mutter passes the rest on).
    for (quint8 keycode : modifierKeys(c, modifiers)) {
        if (overlayKey && firstKeysym(c, keycode) == overlayKey) continue;
        if (heldThroughCore(c, root, keycode) || heldThroughXInput(c, root, keycode, {kAnyModifierXi}))
            return Outcome::ModifierKeyHeld;
    }
    return Outcome::Free;
}

// Settings read for a manager that has gone since say nothing of the one running now.
std::optional<WindowManagerBindings::Snapshot> runningManagersSettings(xcb_connection_t* c, xcb_window_t root) {
    WindowManagerBindings::Snapshot kept = WindowManagerBindings::current();
    if (kept.manager.isEmpty() || kept.manager != windowManagerName(c, root)) return std::nullopt;
    return kept;
}

}  // namespace

bool keptByManager(xcb_connection_t* c, xcb_window_t root, quint32 keysym, quint16 modifiers) {
    const auto kept = c ? runningManagersSettings(c, root) : std::nullopt;
    return kept && WindowManagerBindings::keeps(*kept, keysym, modifiers);
}

Outcome check(xcb_connection_t* c, xcb_window_t root, const QList<quint8>& keycodes, quint32 keysym,
              quint16 modifiers, const QList<quint16>& lockVariants) {
    if (!c || keycodes.isEmpty()) return Outcome::Free;
    const auto kept = runningManagersSettings(c, root);
    if (kept && WindowManagerBindings::keeps(*kept, keysym, modifiers)) return Outcome::KeptByManager;
    if (!hasExtension(c, &xcb_input_id)) return Outcome::Free;
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2) return Outcome::Free;
    const Outcome outcome = clash(c, root, keycodes, modifiers, lockVariants, kept ? kept->overlayKey : 0);
    // The probes are let go before anyone else looks: an unsent ungrab would read as our grab of
    // Ctrl or Alt to the next client's check.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return outcome;
}

QString shownName(const QByteArray& netWmName) {
    const qsizetype nul = netWmName.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? netWmName : netWmName.left(nul));
    // Whole characters (code points), so a cut never leaves half of a surrogate pair.
    QList<char32_t> kept;
    int marks = 0;
    for (const char32_t ch : text.toUcs4()) {
        const QChar::Category category = QChar::category(ch);
        if (QChar::isNonCharacter(ch) || category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            continue;
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
                          category == QChar::Mark_SpacingCombining;
        // Marks stacked on one letter grow it past the line above and below.
        marks = mark ? marks + 1 : 0;
        if (marks > 2) continue;
        kept.append(ch);
    }
    const QString trimmed = QString::fromUcs4(kept.constData(), kept.size()).trimmed();
    const QList<uint> points = trimmed.toUcs4();
    QString shown = trimmed;
    if (points.size() > kShownNameLength) {
        const QList<uint> cut = points.first(kShownNameLength - 1);
        shown = QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size()).trimmed() +
                QChar(0x2026);
    }
    // A long run without a space would be one word no wrapping label can break: it would widen
    // the page. A zero-width space lets it break.
    QString out;
    int run = 0;
    for (const char32_t ch : shown.toUcs4()) {
        run = QChar::isSpace(ch) ? 0 : run + 1;
        if (run > kUnbrokenRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += QString::fromUcs4(&ch, 1);
    }
    return out;
}

QString windowManagerName(xcb_connection_t* c, xcb_window_t root) {
    const xcb_window_t window = XcbSupport::windowManagerCheck(c, root);
    if (!window) return {};
    const auto name = XcbSupport::readProperty(c, window, XcbSupport::intern(c, "_NET_WM_NAME"),
                                               XcbSupport::intern(c, "UTF8_STRING"), 256);
    return name && name->format == 8 ? shownName(name->bytes) : QString();
}

}  // namespace XcbGrabCheck
