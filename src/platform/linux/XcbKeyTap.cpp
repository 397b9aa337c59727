#include "platform/linux/XcbKeyTap.h"

#include "platform/KeyCodes.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbSupport.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QList>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>

namespace {
using XcbSupport::kBadAccess;
using XcbSupport::kEscapeKeysym;
using XcbSupport::kModifierBits;
using XcbSupport::kNumLockKeysym;

// Everything the tap's thread owns; made and dropped on that thread.
class TapSession {
public:
    TapSession(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection)) {
        readModifierMapping();
    }
    ~TapSession() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    KeyTap::Status grab(quint32 keyCode, quint32 modifiers, quint32 escapeModifiers) {
        m_keyCode = keyCode;
        const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(keyCode);
        if (!keysym) return KeyTap::Status::Unavailable;
        m_keycodes = keycodesFor(*keysym);
        m_escapeKeycodes = keycodesFor(kEscapeKeysym);
        if (m_keycodes.isEmpty()) return KeyTap::Status::Unavailable;
        const quint16 x = KeyCodes::xModifiersFor(modifiers);
        m_grabbedModifiers = {x, quint16(x ^ KeyCodes::kXShift)};
        m_escapeModifiers = KeyCodes::xModifiersFor(escapeModifiers & ~KeyCodes::kShift);

        QList<xcb_void_cookie_t> cookies;
        for (quint16 mods : m_grabbedModifiers)
            for (quint8 code : m_keycodes)
                for (quint16 variant : lockVariants())
                    cookies << xcb_grab_key_checked(m_connection, 0, m_root, mods | variant, code,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        bool taken = false;
        bool failed = false;
        for (const xcb_void_cookie_t& cookie : cookies) {
            XcbSupport::Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
            if (error) (error->error_code == kBadAccess ? taken : failed) = true;
        }
        if (taken) return KeyTap::Status::Taken;
        if (failed || xcb_connection_has_error(m_connection)) return KeyTap::Status::Unavailable;
        // Accepted is not delivered: mutter's own grabs of Super take Super+Tab before ours.
        const XcbGrabCheck::Outcome seen =
            XcbGrabCheck::check(m_connection, m_root, m_keycodes, *keysym, x, lockVariants());
        if (seen != XcbGrabCheck::Outcome::Free) {
            m_keptByManager = seen == XcbGrabCheck::Outcome::KeptByManager;
            return KeyTap::Status::Taken;
        }
        return watchModifiers() ? KeyTap::Status::Running : KeyTap::Status::Unavailable;
    }

    // Reads what is queued; false once the connection is gone.
    bool dispatch(const KeyTap::EventHandler& onEvent) {
        while (XcbSupport::Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
                std::optional<quint32> code;
                if (m_keycodes.contains(key->detail)) code = m_keyCode;
                else if (m_escapeKeycodes.contains(key->detail)) code = KeyCodes::kKeyEscape;
                if (!code) continue;
                const quint16 state = key->state & kModifierBits & ~quint16(KeyCodes::kXLock | m_numLockMask);
                KeyTapEvent tapEvent{type == XCB_KEY_PRESS ? KeyTapEvent::Type::KeyDown : KeyTapEvent::Type::KeyUp,
                                     *code, KeyCodes::modifiersForX(state)};
                setEscapeGrabbed(onEvent(tapEvent));
            } else if (const std::optional<quint8> mods = XcbSupport::modifierStateOf(event.get(), m_xkbBase)) {
                m_xMods = *mods;
                const quint32 held = heldModifiers();
                if (held == m_lastHeld) continue;
                m_lastHeld = held;
                setEscapeGrabbed(onEvent({KeyTapEvent::Type::Modifiers, 0, held}));
            } else if (type == XCB_MAPPING_NOTIFY) {
                auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
                xcb_refresh_keyboard_mapping(m_symbols, mapping);
                if (mapping->request == XCB_MAPPING_MODIFIER) readModifierMapping();
            }
        }
        xcb_flush(m_connection);
        return !xcb_connection_has_error(m_connection);
    }

    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }
    // Whether the last grab was refused because the manager's own settings bind it.
    bool keptByManager() const { return m_keptByManager; }

private:
    QList<quint8> keycodesFor(quint32 keysym) const {
        QList<quint8> result;
        std::unique_ptr<xcb_keycode_t, XcbSupport::FreeDeleter> codes(xcb_key_symbols_get_keycode(m_symbols, keysym));
        for (xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c)
            if (!result.contains(*c)) result.append(*c);
        return result;
    }

    QList<quint16> lockVariants() const {
        QList<quint16> variants{0, KeyCodes::kXLock};
        if (m_numLockMask && m_numLockMask != KeyCodes::kXLock)
            variants << m_numLockMask << quint16(m_numLockMask | KeyCodes::kXLock);
        return variants;
    }

    void readModifierMapping() {
        m_held.read(m_connection);
        m_numLockMask = 0;
        for (quint8 code : keycodesFor(kNumLockKeysym)) m_numLockMask |= m_held.modifierOf(code);
        m_lastHeld = heldModifiers();
    }

    quint32 heldModifiers() const {
        return KeyCodes::modifiersForX(m_xMods & ~quint16(KeyCodes::kXLock | m_numLockMask));
    }

    // Only the modifier state: the keys typed into other windows never reach this connection.
    bool watchModifiers() {
        const std::optional<XcbSupport::ModifierWatch> watch = XcbSupport::watchModifierState(m_connection);
        if (!watch) return false;
        m_xkbBase = watch->eventBase;
        m_xMods = watch->held;
        m_lastHeld = heldModifiers();
        return true;
    }

    void setEscapeGrabbed(bool wanted) {
        if (wanted == m_escapeGrabbed || m_escapeModifiers == 0) return;
        m_escapeGrabbed = wanted;
        for (quint16 mods : {m_escapeModifiers, quint16(m_escapeModifiers | KeyCodes::kXShift)})
            for (quint8 code : m_escapeKeycodes)
                for (quint16 variant : lockVariants()) {
                    if (wanted)
                        xcb_grab_key(m_connection, 0, m_root, mods | variant, code, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC);
                    else
                        xcb_ungrab_key(m_connection, code, m_root, mods | variant);
                }
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    quint32 m_keyCode = 0;
    QList<quint8> m_keycodes;
    QList<quint8> m_escapeKeycodes;
    QList<quint16> m_grabbedModifiers;
    quint16 m_escapeModifiers = 0;
    bool m_escapeGrabbed = false;
    bool m_keptByManager = false;
    quint16 m_numLockMask = 0;
    quint8 m_xkbBase = 0;
    quint16 m_xMods = 0;  // the effective core modifier mask, as XKB last reported it
    XcbSupport::HeldModifiers m_held;
    quint32 m_lastHeld = 0;
};
}  // namespace

XcbKeyTap::XcbKeyTap() = default;

XcbKeyTap::~XcbKeyTap() { stop(); }

bool XcbKeyTap::isAvailable() const {
    return !XcbSupport::isWaylandSession() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

KeyTap::Status XcbKeyTap::start(quint32 keyCode, quint32 modifiers, quint32 escapeModifiers, EventHandler onEvent,
                                LostHandler onLost) {
    stop();
    if (!isAvailable()) return Status::Unavailable;
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return Status::Unavailable;

    std::promise<Status> started;
    std::future<Status> result = started.get_future();
    const int wake = m_wake;
    m_thread = std::thread([=, this, started = std::move(started)]() mutable {
        pthread_setname_np(pthread_self(), "tolvane.keytap");
        xcb_window_t root = 0;
        xcb_connection_t* connection = XcbSupport::connect(&root, &xcb_xkb_id);
        if (!connection) {
            started.set_value(Status::Unavailable);
            return;
        }
        TapSession session(connection, root);
        const Status status = session.grab(keyCode, modifiers, escapeModifiers);
        // Read here, before the answer is handed over: the owner reads it after start() returns.
        m_windowManager = status == Status::Taken ? XcbGrabCheck::windowManagerName(connection, root) : QString();
        m_takenByWindowManager = status == Status::Taken && session.keptByManager();
        if (status != Status::Running) {
            started.set_value(status);
            return;
        }
        m_running = true;
        started.set_value(Status::Running);
        std::array<pollfd, 2> fds{pollfd{session.fileDescriptor(), POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        while (true) {
            // Replies read during a request may have queued events: drain before waiting.
            if (!session.dispatch(onEvent)) {
                m_running = false;
                if (onLost) onLost();
                return;
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) break;
        }
        m_running = false;
    });
    const Status status = result.get();
    if (status != Status::Running) stop();
    return status;
}

void XcbKeyTap::stop() {
    XcbSupport::wakeAndJoin(m_thread, m_wake);
    m_running = false;
}
