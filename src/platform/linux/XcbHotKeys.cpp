#include "platform/linux/XcbHotKeys.h"

#include "platform/HeldCombinations.h"
#include "platform/KeyCodes.h"
#include "platform/KeyRepeatLog.h"
#include "platform/linux/DconfSettingsWatch.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbManagerWatch.h"
#include "platform/linux/XcbSupport.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#include <xcb/xproto.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

using XcbSupport::kBadAccess;
using XcbSupport::kModifierBits;
using XcbSupport::kNumLockKeysym;
using XcbSupport::Reply;

namespace {
// One passive grab: a key code with a full core mask (lock variant included).
quint32 hotKeyCombination(quint8 keycode, quint16 mask) { return quint32(keycode) << 16 | mask; }

// With an Alt+Shift group toggle, Shift pressed while Alt is held (and Alt while Shift is) types
// the group switch instead of its modifier, whichever comes first (on the left or right pair
// alone for the one-sided options, which no program tells from the other pair): the option set,
// as setxkbmap names it; empty for none.
QString altShiftOption(const QByteArray& symbolsName) {
    static const QRegularExpression group(QStringLiteral("group\\((\\w+)\\)"));
    static const QStringList toggles{"alt_shift_toggle", "alt_shift_toggle_bidir", "lalt_lshift_toggle",
                                     "ralt_rshift_toggle"};
    for (const QRegularExpressionMatch& match : group.globalMatch(QString::fromLatin1(symbolsName)))
        if (toggles.contains(match.captured(1))) return QStringLiteral("grp:") + match.captured(1);
    return {};
}

bool withAltShift(quint16 modifiers) {
    constexpr quint16 kAltShift = KeyCodes::kXMod1 | KeyCodes::kXShift;
    return (modifiers & kAltShift) == kAltShift;
}

// Another client's core grab refused ours. When a manager replaces the running one, that client
// is often the old manager on its way out, after the new one has announced itself, and nothing
// tells when its grabs go: a combination the new manager binds in its settings is its own
// whoever holds it this moment, and is said so rather than left "busy" for good.
qint32 refusal(xcb_connection_t* c, xcb_window_t root, qint32 status, quint32 keysym, quint16 modifiers) {
    if (status == HotKeys::AlreadyTaken && XcbGrabCheck::keptByManager(c, root, keysym, modifiers))
        return HotKeys::KeptByWindowManager;
    return status;
}
}  // namespace

XcbHotKeys::XcbHotKeys(QObject* parent) : XcbHotKeys(std::make_unique<DconfSettingsWatch>(), parent) {}

XcbHotKeys::XcbHotKeys(std::unique_ptr<SettingsWatch> watch, QObject* parent) : HotKeys(parent) {
    // Under Wayland an X grab only sees keys meant for X windows, so it would look like it works
    // and then miss most presses; report the service unavailable instead.
    m_connection = XcbSupport::connect(&m_root);
    if (!m_connection) return;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    turnXkbOn();
    m_keys = XkbGroupKeys::read(m_connection, m_xkbBase != 0);
    publishKeyNames();
    readNumLockMask();
    m_altShiftOption = altShiftOption(XcbSupport::keymapSymbolsName());
    m_altShiftSwitchesLayout = !m_altShiftOption.isEmpty();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotKeys::readEvents);
    m_manager = new XcbManagerWatch(
        m_connection, m_root, std::move(watch), [this] { scheduleRead(); }, this);
    connect(m_manager, &XcbManagerWatch::settingsChanged, this, &XcbHotKeys::holdersMayHaveLetGo);
    connect(m_manager, &XcbManagerWatch::changed, this, &XcbHotKeys::windowManagerChanged);
}

qint32 XcbHotKeys::heldStatus(quint32 keyCode, quint32 modifiers, qint32 found) const {
    const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(keyCode);
    if (!isAvailable() || !keysym || (found != AlreadyTaken && found != KeptByWindowManager)) return found;
    // Whoever held it when it was found holds it still; whether that is the manager is said by
    // the settings of the manager running now.
    return refusal(m_connection, m_root, AlreadyTaken, *keysym, KeyCodes::xModifiersFor(modifiers));
}

void XcbHotKeys::reloadWindowManagerSettings() {
    if (isAvailable()) m_manager->reloadSettings();
}

XcbHotKeys::~XcbHotKeys() {
    if (!m_connection) return;
    KeyCodes::clearLayoutSymbols(this);
    if (m_xiOpcode) XcbSupport::selectRawEvents(m_connection, m_root, 0);
    for (const Grab& grab : std::as_const(m_grabs)) ungrabKeys(grab.keycodes, grab.modifiers);
    xcb_flush(m_connection);
    if (m_symbols) xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

bool XcbHotKeys::isAvailable() const { return m_connection && !xcb_connection_has_error(m_connection); }

QString XcbHotKeys::layoutSwitchOption() const { return m_altShiftOption; }

QString XcbHotKeys::windowManagerName() const { return isAvailable() ? m_manager->name() : QString(); }

qint32 XcbHotKeys::installHandler(Handler handler) {
    if (!isAvailable()) return Unavailable;
    m_handler = std::move(handler);
    return NoError;
}

qint32 XcbHotKeys::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref* ref) {
    if (ref) *ref = 0;
    if (!isAvailable()) return Unavailable;
    const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(keyCode);
    if (!keysym) return InvalidKey;
    const quint16 xModifiers = KeyCodes::xModifiersFor(modifiers);
    // X would grant it, and no press would ever come.
    if (m_altShiftSwitchesLayout && withAltShift(xModifiers)) return AltShiftSwitchesLayout;
    // Two registrations of one combination would share its presses and its grab, and removing
    // one would silently end the other.
    for (const Grab& grab : std::as_const(m_grabs))
        if (grab.keysym == *keysym && grab.modifiers == xModifiers) return AlreadyTaken;
    // Another client holds it in this group: not tried again (its holder may have let go for a
    // moment, reading a new keymap).
    if (const std::optional<qint32> held = heldHere(*keysym, xModifiers)) return *held;
    const Ref newRef = m_nextRef++;
    m_grabs.insert(newRef, Grab{id, *keysym, xModifiers, {}, {}});
    if (!m_keys.has(*keysym)) {
        // The user's choice stays: a layout that gives the symbol a key grabs it (keyboardMappingChanged).
        if (ref) *ref = newRef;
        return KeyNotOnLayout;
    }
    placeGrabs();
    const QList<quint8> keycodes = m_grabs.value(newRef).placement[m_group];
    // A key another registration of ours borrowed in this group is held already, and is this
    // one's now: only the others are grabbed, and only they are let go again on a refusal.
    QList<quint8> grabbed;
    for (quint8 keycode : keycodes)
        if (!heldByUs({keycode}, xModifiers, newRef)) grabbed.append(keycode);
    const auto drop = [&] {
        m_grabs.remove(newRef);
        placeGrabs();
    };
    const qint32 status = grabbed.isEmpty() ? qint32(NoError) : grabKeys(grabbed, xModifiers);
    scheduleRead();
    if (status != NoError) {
        drop();
        return refusal(m_connection, m_root, status, *keysym, xModifiers);
    }
    // X accepting the grab says nothing of who gets the presses; what can be told without a key
    // event is looked at, and the rest counts as ours.
    const XcbGrabCheck::Outcome seen =
        XcbGrabCheck::check(m_connection, m_root, keycodes, *keysym, xModifiers, lockVariants());
    if (seen != XcbGrabCheck::Outcome::Free) {
        ungrabKeys(grabbed, xModifiers);
        drop();
        sync();
        return seen == XcbGrabCheck::Outcome::KeptByManager ? KeptByWindowManager : HeldElsewhere;
    }
    m_grabs[newRef].keycodes = keycodes;
    if (ref) *ref = newRef;
    return NoError;
}

void XcbHotKeys::unregisterHotKey(Ref ref) {
    const auto it = m_grabs.constFind(ref);
    if (it == m_grabs.constEnd()) return;
    if (!isAvailable()) {
        m_grabs.erase(it);
        return;
    }
    const QList<quint16> variants = lockVariants();
    const QSet<quint32> held = heldCombinations(variants);
    m_grabs.erase(it);
    placeGrabs();
    // Another registration may take back a key this one had in the group in effect.
    for (Grab& grab : m_grabs)
        if (!grab.keycodes.isEmpty()) grab.keycodes = keysInGroup(grab);
    if (reconcile(held, variants))
        QMetaObject::invokeMethod(this, &XcbHotKeys::keyboardLayoutChanged, Qt::QueuedConnection);
}

qint32 XcbHotKeys::recheckHotKey(Ref ref) {
    const auto it = m_grabs.find(ref);
    if (it == m_grabs.end()) return InvalidKey;
    if (!isAvailable()) {
        m_grabs.erase(it);
        return Unavailable;
    }
    if (m_altShiftSwitchesLayout && withAltShift(it->modifiers)) {
        unregisterHotKey(ref);
        return AltShiftSwitchesLayout;
    }
    // Ours in another group, held by another client in this one.
    if (const std::optional<qint32> held = heldHere(it->keysym, it->modifiers)) {
        unregisterHotKey(ref);
        return *held;
    }
    // What is ours already stays grabbed throughout: only a key the mapping moved is taken anew.
    placeGrabs();
    const QList<quint8> now = m_keys.has(it->keysym) ? it->placement[m_group] : QList<quint8>{};
    QList<quint8> missing;
    for (quint8 keycode : now)
        if (!it->keycodes.contains(keycode) && !heldByUs({keycode}, it->modifiers, ref)) missing.append(keycode);
    if (!m_keys.has(it->keysym)) {
        // Not on this layout: nothing to grab now, and the registration waits for one that has it.
        release(it->keycodes, it->modifiers, ref);
        it->keycodes.clear();
        sync();
        return KeyNotOnLayout;
    }
    qint32 status = NoError;
    if (!missing.isEmpty())
        status = refusal(m_connection, m_root, grabKeys(missing, it->modifiers), it->keysym, it->modifiers);
    if (status == NoError) {
        QList<quint8> gone;
        for (quint8 keycode : std::as_const(it->keycodes))
            if (!now.contains(keycode)) gone.append(keycode);
        it->keycodes = now;
        release(gone, it->modifiers, ref);
        const XcbGrabCheck::Outcome seen =
            XcbGrabCheck::check(m_connection, m_root, now, it->keysym, it->modifiers, lockVariants());
        if (seen != XcbGrabCheck::Outcome::Free)
            status = seen == XcbGrabCheck::Outcome::KeptByManager ? KeptByWindowManager : HeldElsewhere;
    }
    if (status != NoError) unregisterHotKey(ref);
    scheduleRead();
    return status;
}

bool XcbHotKeys::watchPresses(PressWatcher watcher) {
    if (!isAvailable()) return false;
    if (watcher && !watchRawKeys(true)) return false;
    m_pressWatcher = std::move(watcher);
    if (!m_pressWatcher) watchRawKeys(false);
    return true;
}

bool XcbHotKeys::watchRawKeys(bool wanted) {
    const bool needed = wanted || m_pressWatcher || m_keyboardHeld;
    if (!needed) {
        if (m_xiOpcode) XcbSupport::selectRawEvents(m_connection, m_root, 0);
        m_xiOpcode = 0;
        m_held.reset();
        return true;
    }
    if (m_xiOpcode) return true;
    // Raw events carry no modifier state: the held modifiers are followed from here on. The keys
    // down are read after the raw events are asked for: a modifier pressed or let go in between
    // would otherwise be missed until it moves again, and each raw event read later only says
    // again what the keys read already show.
    m_xiOpcode = XcbSupport::selectRawEvents(
        m_connection, m_root, quint32(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE));
    if (m_xiOpcode) {
        m_held = std::make_unique<XcbSupport::HeldModifiers>();
        m_held->read(m_connection);
    }
    scheduleRead();
    return m_xiOpcode != 0;
}

bool XcbHotKeys::watchHeldKeyboard(bool held) {
    if (!isAvailable()) return false;
    if (held) {
        // Asked before the window grabs: a press the grabs still saw comes twice, and counts once.
        m_keyboardHeld = true;
        if (watchRawKeys(true)) return true;
        m_keyboardHeld = false;
        return false;
    }
    if (!m_keyboardHeld) return true;
    // The window let go of the keyboard on Qt's connection: once a round trip there is back, every
    // later press reaches the grabs, and the raw presses before it are all on their way here.
    if (xcb_connection_t* qt = XcbSupport::qtConnection())
        XcbSupport::Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    XcbSupport::Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    readEvents();
    m_keyboardHeld = false;
    watchRawKeys(false);
    return true;
}

void XcbHotKeys::handleRawKey(const xcb_ge_generic_event_t* event) {
    if (!m_xiOpcode || !m_held || event->extension != m_xiOpcode) return;
    if (event->event_type != XCB_INPUT_RAW_KEY_PRESS && event->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    const bool down = event->event_type == XCB_INPUT_RAW_KEY_PRESS;
    const quint16 before = m_held->xMask();
    m_held->key(raw->detail, down);
    if (!down || m_held->modifierOf(raw->detail)) return;
    const quint16 state = before & kModifierBits & ~quint16(KeyCodes::kXLock | m_numLockMask);
    if (m_keyboardHeld) {
        // A window of ours holding the keyboard gets this press instead of the grab, unless the
        // grab saw it first: decided once the grab's own press has had time to come (settlePresses).
        const bool grabbed = std::any_of(m_presses.cbegin(), m_presses.cend(), [raw](const Press& p) {
            return !p.raw && p.keycode == raw->detail && p.time == raw->time;
        });
        // A raw press carries no group: the one in effect, as last told.
        if (const std::optional<HotKeyId> id = grabOf(quint8(raw->detail), state, m_seenGroup); id && !grabbed)
            m_presses.append(Press{*id, quint8(raw->detail), raw->time, true, false, false});
    }
    if (!m_pressWatcher) return;
    // The key as the layout shows it: what a grab of the combination would name.
    const std::optional<quint32> keyCode = keyOnLayout(raw->detail).keyCode;
    if (!keyCode) return;
    // A copy: the watcher may stop the watching, which drops the one kept here.
    const PressWatcher watcher = m_pressWatcher;
    watcher(*keyCode, KeyCodes::modifiersForX(state));
}

std::optional<HotKeyId> XcbHotKeys::grabOf(quint8 keycode, quint16 state, int group) const {
    std::optional<HotKeyId> id;
    for (const Grab& grab : std::as_const(m_grabs))
        if (grab.modifiers == state && grab.placement[group].contains(keycode)) id = grab.id;
    return id;
}

void XcbHotKeys::grabPress(quint8 keycode, quint32 time, const std::optional<HotKeyId>& id) {
    // The same press seen raw already: the grab got it after all.
    for (Press& press : m_presses)
        if (press.raw && !press.decided && press.keycode == keycode && press.time == time) {
            press.decided = true;
            return;
        }
    if (id) m_presses.append(Press{*id, keycode, time, false, true, false});
}

void XcbHotKeys::settlePresses() {
    // The server sends a press's raw event and the grab's press together. A raw press still
    // without its grab's once a round trip is back went to the window of ours holding the
    // keyboard: it acts all the same, in its place among the others.
    while (std::any_of(m_presses.cbegin(), m_presses.cend(), [](const Press& p) { return !p.decided; })) {
        for (Press& press : m_presses) press.asked = press.asked || !press.decided;
        XcbSupport::Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (XcbSupport::Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) handleEvent(event.get());
        if (xcb_connection_has_error(m_connection)) break;
        for (Press& press : m_presses)
            if (press.asked) press.decided = true;
    }
    const QList<Press> presses = std::exchange(m_presses, {});
    for (const Press& press : presses) {
        if (press.raw) {
            m_handedRaw.append(HandedPress{press.keycode, press.time, press.id});
            if (m_handedRaw.size() > 32) m_handedRaw.removeFirst();
        }
        if (m_handler) m_handler(press.id);
    }
}

std::optional<HotKeyId> XcbHotKeys::heldPressHandedOn(quint32 nativeKeycode, quint32 time) {
    if (!isAvailable()) return std::nullopt;
    if (m_keyboardHeld) {
        XcbSupport::Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        readEvents();
    }
    for (const HandedPress& handed : std::as_const(m_handedRaw))
        if (handed.keycode == nativeKeycode && handed.time == time) return handed.id;
    return std::nullopt;
}

HotKeys::KeyOnLayout XcbHotKeys::keyOnLayout(quint32 nativeKeycode) const {
    if (!isAvailable() || nativeKeycode > 255) return {};
    // The keymap is held here, followed through XKB's notifications: once a round trip is back,
    // every change the server made before the press was read is in the queue, and taken in first.
    if (!m_reading) {
        XcbSupport::Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        const_cast<XcbHotKeys*>(this)->readEvents();
    }
    const std::optional<XkbGroupKeys::KeySymbols> key = m_keys.symbolsOf(quint8(nativeKeycode), m_seenGroup);
    if (!key) return {true, std::nullopt};
    return {true, KeyCodes::keyCodeOfKey(key->groups, key->shownGroup)};
}

QList<quint8> XcbHotKeys::keycodesFor(quint32 keysym) const {
    QList<quint8> result;
    std::unique_ptr<xcb_keycode_t, XcbSupport::FreeDeleter> codes(xcb_key_symbols_get_keycode(m_symbols, keysym));
    for (xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c)
        if (!result.contains(*c)) result.append(*c);
    return result;
}

std::optional<qint32> XcbHotKeys::heldHere(quint32 keysym, quint16 modifiers) const {
    return m_heldElsewhere ? m_heldElsewhere->status(keysym, modifiers, m_group) : std::nullopt;
}

QList<quint8> XcbHotKeys::keysInGroup(const Grab& grab) const {
    if (!m_keys.has(grab.keysym) || heldHere(grab.keysym, grab.modifiers)) return {};
    return grab.placement[m_group];
}

QList<quint16> XcbHotKeys::lockVariants() const {
    QList<quint16> variants{0, KeyCodes::kXLock};
    if (m_numLockMask && m_numLockMask != KeyCodes::kXLock)
        variants << m_numLockMask << quint16(m_numLockMask | KeyCodes::kXLock);
    return variants;
}

qint32 XcbHotKeys::grabKeys(const QList<quint8>& keycodes, quint16 modifiers) {
    // Send every grab first and check them afterwards: one round trip instead of one per variant.
    QList<xcb_void_cookie_t> cookies;
    for (quint8 keycode : keycodes)
        for (quint16 variant : lockVariants())
            cookies << xcb_grab_key_checked(m_connection, 0, m_root, modifiers | variant, keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    qint32 status = NoError;
    for (const xcb_void_cookie_t& cookie : cookies) {
        XcbSupport::Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error && status == NoError)
            status = error->error_code == kBadAccess ? AlreadyTaken : InvalidKey;
    }
    if (xcb_connection_has_error(m_connection)) return Unavailable;
    // Ungrabbing only releases this client's own grabs, so undoing every variant is safe even
    // where the failure was another client's grab.
    if (status != NoError) {
        ungrabKeys(keycodes, modifiers);
        sync();
    }
    return status;
}

void XcbHotKeys::ungrabKeys(const QList<quint8>& keycodes, quint16 modifiers) {
    ungrabKeys(keycodes, modifiers, lockVariants());
}

void XcbHotKeys::ungrabKeys(const QList<quint8>& keycodes, quint16 modifiers, const QList<quint16>& variants) {
    for (quint8 keycode : keycodes)
        for (quint16 variant : variants) xcb_ungrab_key(m_connection, keycode, m_root, modifiers | variant);
}

void XcbHotKeys::sync() {
    // The server handles each client's requests in turn: once this reply is back, the ungrabs
    // sent before it are in effect, and another program can take the combination at once.
    XcbSupport::Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    scheduleRead();
}

bool XcbHotKeys::heldByUs(const QList<quint8>& keycodes, quint16 modifiers, Ref except) const {
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it)
        if (it.key() != except && it->modifiers == modifiers)
            for (quint8 keycode : keycodes)
                if (it->keycodes.contains(keycode)) return true;
    return false;
}

void XcbHotKeys::release(const QList<quint8>& keycodes, quint16 modifiers, Ref leaving) {
    // X keeps one grab per client, key code and modifiers: a code another registration of ours
    // sits on now (two symbols of one key) stays.
    QList<quint8> unused;
    for (quint8 keycode : keycodes)
        if (!heldByUs({keycode}, modifiers, leaving)) unused.append(keycode);
    ungrabKeys(unused, modifiers);
}

QSet<quint32> XcbHotKeys::heldCombinations(const QList<quint16>& variants) const {
    QSet<quint32> held;
    for (const Grab& grab : m_grabs)
        for (quint8 keycode : grab.keycodes)
            for (quint16 variant : variants) held.insert(hotKeyCombination(keycode, grab.modifiers | variant));
    return held;
}

void XcbHotKeys::readNumLockMask() {
    m_numLockMask = 0;
    const QList<quint8> numLockCodes = keycodesFor(kNumLockKeysym);
    if (numLockCodes.isEmpty()) return;
    XcbSupport::Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    const int count = XcbSupport::modifierMappingCount(reply.get());
    for (int i = 0; i < count; ++i)
        if (numLockCodes.contains(codes[i])) m_numLockMask = quint16(1u << (i / perModifier));
}

void XcbHotKeys::turnXkbOn() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (!extension || !extension->present) return;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return;
    // Only with both does a press a grab delivers carry the group it was typed in.
    constexpr quint32 kGroupInGrabs =
        XCB_XKB_PER_CLIENT_FLAG_GRABS_USE_XKB_STATE | XCB_XKB_PER_CLIENT_FLAG_LOOKUP_STATE_WHEN_GRABBED;
    Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        m_connection, xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, kGroupInGrabs, kGroupInGrabs, 0, 0, 0),
        nullptr));
    m_groupInEvents = flags && (flags->value & kGroupInGrabs) == kGroupInGrabs;
    // With XKB on, a new keymap (setxkbmap) comes as XKB's own notifications, not the core one.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = details.newKeyboardDetails =
        XCB_XKB_NKN_DETAIL_KEYCODES | XCB_XKB_NKN_DETAIL_GEOMETRY | XCB_XKB_NKN_DETAIL_DEVICE_ID;
    details.affectState = details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    constexpr quint16 kMap = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    constexpr quint16 kEvents =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_xkb_select_events_aux_checked(m_connection, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, 0, kMap,
                                                        kMap, &details)));
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        m_connection, xcb_xkb_get_state(m_connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (error || !state) {
        m_groupInEvents = false;
        return;
    }
    m_group = m_seenGroup = state->group & 0x3;
    m_xkbBase = extension->first_event;
}

void XcbHotKeys::placeGrabs() {
    QList<XkbGroupKeys::Wanted> wanted;
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it)
        wanted.append({it.key(), it->keysym, it->modifiers});
    const QHash<quint64, XkbGroupKeys::Placement> placed = m_keys.place(wanted);
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) it->placement = placed.value(it.key());
}

bool XcbHotKeys::reconcile(const QSet<quint32>& held, const QList<quint16>& variants) {
    // What every registration needs now is grabbed before anything goes, and only what none
    // needs any more is let go: a grab lifted even for a moment lets a press through to the
    // focused window, and one shortcut's old key is often another's new one.
    QHash<quint32, xcb_void_cookie_t> sent;
    for (const Grab& grab : std::as_const(m_grabs))
        for (quint8 keycode : grab.keycodes)
            for (quint16 variant : variants) {
                const quint16 mask = grab.modifiers | variant;
                const quint32 combination = hotKeyCombination(keycode, mask);
                if (held.contains(combination) || sent.contains(combination)) continue;
                sent.insert(combination, xcb_grab_key_checked(m_connection, 0, m_root, mask, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
    QSet<quint32> refused;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        if (Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, it.value())); error)
            refused.insert(it.key());
    // A registration another client now holds one of the keys of is ours no more; the features
    // hear of it when they register again.
    bool lost = false;
    for (Grab& grab : m_grabs) {
        bool refusedHere = false;
        for (quint8 keycode : std::as_const(grab.keycodes))
            for (quint16 variant : variants)
                refusedHere = refusedHere || refused.contains(hotKeyCombination(keycode, grab.modifiers | variant));
        if (refusedHere) {
            grab.keycodes.clear();
            // Remembered for this group: not tried again at the next change of keymap or group.
            if (m_heldElsewhere)
                m_heldElsewhere->note(grab.keysym, grab.modifiers, m_group,
                                      refusal(m_connection, m_root, AlreadyTaken, grab.keysym, grab.modifiers));
        }
        lost = lost || refusedHere;
    }
    const QSet<quint32> needed = heldCombinations(variants);
    QSet<quint32> ours = held;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        if (!refused.contains(it.key())) ours.insert(it.key());
    for (quint32 combination : std::as_const(ours))
        if (!needed.contains(combination))
            xcb_ungrab_key(m_connection, xcb_keycode_t(combination >> 16), m_root, quint16(combination & 0xffff));
    sync();
    return lost;
}

void XcbHotKeys::keyboardMappingChanged() {
    // Keys may now sit on other key codes, and Num Lock on another modifier.
    const QList<quint16> oldVariants = lockVariants();
    const QSet<quint32> held = heldCombinations(oldVariants);
    xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_keys = XkbGroupKeys::read(m_connection, m_xkbBase != 0);
    publishKeyNames();
    readNumLockMask();
    if (m_held) m_held->read(m_connection);
    const QList<quint16> newVariants = lockVariants();
    // The option came or went: what it took is registered again, or said to be taken.
    const QString option = altShiftOption(XcbSupport::keymapSymbolsName());
    bool moved = newVariants != oldVariants || option != m_altShiftOption;
    m_altShiftOption = option;
    m_altShiftSwitchesLayout = !option.isEmpty();
    placeGrabs();
    for (Grab& grab : m_grabs) {
        const QList<quint8> now = keysInGroup(grab);
        moved = moved || now != grab.keycodes;
        grab.keycodes = now;
    }
    if (!moved) return;
    reconcile(held, newVariants);
    // Checked again as at start, by the features' own registrations.
    QMetaObject::invokeMethod(this, &XcbHotKeys::keyboardLayoutChanged, Qt::QueuedConnection);
}

void XcbHotKeys::groupChanged() {
    // Each shortcut is pressed where its symbol is in the group typed in now: the keys of the
    // group left are let go, so that its letters reach the focused window again.
    const int left = m_group;
    m_group = m_seenGroup;
    publishKeyNames();
    const QList<quint16> variants = lockVariants();
    const QSet<quint32> held = heldCombinations(variants);
    bool moved = false;
    // A registration whose key another client holds in this group: its features hear of it.
    bool busyHere = false;
    for (Grab& grab : m_grabs) {
        const QList<quint8> now = keysInGroup(grab);
        moved = moved || now != grab.keycodes;
        busyHere = busyHere || (m_keys.has(grab.keysym) && now.isEmpty() && !grab.keycodes.isEmpty());
        grab.keycodes = now;
    }
    const bool lost = moved && reconcile(held, variants);
    // Where something another client holds in one of the two groups is free in the other, the
    // features register again: a shortcut busy in the group left works in this one.
    if (lost || busyHere || (m_heldElsewhere && m_heldElsewhere->differs(left, m_group)))
        QMetaObject::invokeMethod(this, &XcbHotKeys::keyboardLayoutChanged, Qt::QueuedConnection);
}

void XcbHotKeys::publishKeyNames() const {
    // Shortcuts are named from here on the GUI thread, with no round trip to the server per name.
    QHash<quint32, quint32> shown;
    for (quint32 keyCode : KeyCodes::keyCodes())
        if (const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(keyCode))
            if (const std::optional<quint32> symbol = m_keys.firstLevelOfKeyGiving(*keysym, m_group))
                shown.insert(keyCode, *symbol);
    KeyCodes::publishLayoutSymbols(this, std::move(shown));
}

void XcbHotKeys::scheduleRead() const {
    // A reply read on the way may have queued events without waking the notifier: a manager's
    // announcement read into the queue by a look at its name would wait for the next event.
    QMetaObject::invokeMethod(const_cast<XcbHotKeys*>(this), &XcbHotKeys::readEvents, Qt::QueuedConnection);
}

void XcbHotKeys::readEvents() {
    if (!m_connection || m_reading) return;
    // A press named while the queue is read (keyOnLayout) takes the keymap as it stands.
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    while (XcbSupport::Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) handleEvent(event.get());
    // The presses read act once read, in the order pressed.
    settlePresses();
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    if (m_mappingChanged) {
        m_mappingChanged = false;
        m_group = m_seenGroup;
        keyboardMappingChanged();
    } else if (m_seenGroup != m_group) {
        groupChanged();
    }
    // A replacement clears and sets the property: one look once both are read.
    m_manager->settle();
}

void XcbHotKeys::handleEvent(const xcb_generic_event_t* event) {
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // The table is read anew once the queue is empty (keyboardMappingChanged): refreshing it
        // here would keep the first of two quick changes and miss a layout switch right behind it.
        if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER) {
            m_mappingChanged = true;
            scheduleRead();
        }
        return;
    }
    if (m_xkbBase && type == m_xkbBase) {
        // Every XKB event shares the response type; the second byte says which one it is.
        const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (state->xkbType == XCB_XKB_STATE_NOTIFY) m_seenGroup = state->group & 0x3;
        else m_mappingChanged = true;
        // Looked at once the queue is empty: a group switched there and back is no switch.
        scheduleRead();
        return;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        m_manager->handleProperty(reinterpret_cast<const xcb_property_notify_event_t*>(event));
        return;
    }
    if (type == XCB_GE_GENERIC) {
        handleRawKey(reinterpret_cast<const xcb_ge_generic_event_t*>(event));
        return;
    }
    // While one of our grabs holds the keyboard (its key still down) the server sends this
    // connection no raw event, only the grab's own: the modifiers let go or pressed then are
    // followed from these.
    if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && m_held)
        m_held->key(reinterpret_cast<const xcb_key_press_event_t*>(event)->detail, type == XCB_KEY_PRESS);
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        m_lastRelease = qMakePair(release->detail, release->time);
        return;
    }
    if (type != XCB_KEY_PRESS) return;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // A held shortcut acts once: its key's repeats (a release and a press at one time; the
    // detectable kind is never asked for on this connection) are not presses.
    const bool repeat =
        m_lastRelease && KeyRepeatLog::pressRepeatsRelease(m_lastRelease->first, m_lastRelease->second, press->detail, press->time);
    m_lastRelease.reset();
    if (repeat) return;
    const quint16 state = press->state & kModifierBits & ~quint16(KeyCodes::kXLock | m_numLockMask);
    // The shortcut whose symbol the key gives in the group the press was typed in.
    const int group = m_groupInEvents ? (press->state >> 13) & 0x3 : m_group;
    grabPress(press->detail, press->time, grabOf(press->detail, state, group));
}
