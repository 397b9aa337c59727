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

#include <QHash>
#include <QList>
#include <QSet>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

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
        m_keysym = *keysym;
        m_keycodes = keycodesFor(*keysym);
        m_escapeKeycodes = keycodesFor(kEscapeKeysym);
        if (m_keycodes.isEmpty()) return KeyTap::Status::Unavailable;
        const quint16 x = KeyCodes::xModifiersFor(modifiers);
        m_grabbedModifiers = {x, quint16(x ^ KeyCodes::kXShift)};
        m_escapeModifiers = KeyCodes::xModifiersFor(escapeModifiers & ~KeyCodes::kShift);
        m_grabbedVariants = lockVariants();

        const QSet<quint32> wanted = combinations(m_keycodes, m_grabbedModifiers, m_grabbedVariants);
        const KeyTap::Status status = grabAll(wanted);
        if (status != KeyTap::Status::Running) return status;
        const KeyTap::Status seen = look();
        if (seen != KeyTap::Status::Running) return seen;
        return watchModifiers() ? KeyTap::Status::Running : KeyTap::Status::Unavailable;
    }

    // Looks again, as grab() does, with the grabs kept throughout; a key the mapping moved is
    // grabbed where it is now first. Anything but Running has let go of every grab.
    KeyTap::Status recheck() {
        if (m_lost) {
            releaseAll();
            return KeyTap::Status::Taken;
        }
        const KeyTap::Status seen = look();
        if (seen != KeyTap::Status::Running) releaseAll();
        return seen;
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
                if (mapping->request != XCB_MAPPING_POINTER) m_mappingChanged = true;
            }
        }
        // Read anew once the queue is empty: a layout switch right behind another is not missed.
        if (m_mappingChanged) {
            m_mappingChanged = false;
            followMapping();
        }
        xcb_flush(m_connection);
        return !xcb_connection_has_error(m_connection);
    }

    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }
    // Whether the last grab was refused because the manager's own settings bind it.
    bool keptByManager() const { return m_keptByManager; }

private:
    static quint32 combination(quint8 keycode, quint16 mask) { return quint32(keycode) << 16 | mask; }

    static QSet<quint32> combinations(const QList<quint8>& keycodes, const QList<quint16>& modifiers,
                                      const QList<quint16>& variants) {
        QSet<quint32> all;
        for (quint16 mods : modifiers)
            for (quint8 code : keycodes)
                for (quint16 variant : variants) all.insert(combination(code, mods | variant));
        return all;
    }

    // Grabs what is not held yet; Taken when another client holds one of them (what this call got
    // is let go again then).
    KeyTap::Status grabAll(const QSet<quint32>& wanted) {
        QHash<quint32, xcb_void_cookie_t> cookies;
        for (quint32 c : wanted)
            if (!m_grabs.contains(c))
                cookies.insert(c, xcb_grab_key_checked(m_connection, 0, m_root, quint16(c & 0xffff), quint8(c >> 16),
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool taken = false;
        bool failed = false;
        QSet<quint32> got;
        for (auto it = cookies.constBegin(); it != cookies.constEnd(); ++it) {
            XcbSupport::Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, it.value()));
            if (error) (error->error_code == kBadAccess ? taken : failed) = true;
            else got.insert(it.key());
        }
        if (taken || failed) {
            for (quint32 c : std::as_const(got))
                xcb_ungrab_key(m_connection, quint8(c >> 16), m_root, quint16(c & 0xffff));
            xcb_flush(m_connection);
            return taken ? KeyTap::Status::Taken : KeyTap::Status::Unavailable;
        }
        if (xcb_connection_has_error(m_connection)) return KeyTap::Status::Unavailable;
        m_grabs.unite(got);
        return KeyTap::Status::Running;
    }

    void releaseAll() {
        for (quint32 c : std::as_const(m_grabs))
            xcb_ungrab_key(m_connection, quint8(c >> 16), m_root, quint16(c & 0xffff));
        m_grabs.clear();
        setEscapeGrabbed(false);
        xcb_flush(m_connection);
    }

    // Accepted is not delivered: mutter's own grabs of Super take Super+Tab before ours.
    KeyTap::Status look() {
        if (m_grabbedModifiers.isEmpty()) return KeyTap::Status::Unavailable;
        const XcbGrabCheck::Outcome seen =
            XcbGrabCheck::check(m_connection, m_root, m_keycodes, m_keysym, m_grabbedModifiers[0], m_grabbedVariants);
        if (seen == XcbGrabCheck::Outcome::Free) return KeyTap::Status::Running;
        m_keptByManager = seen == XcbGrabCheck::Outcome::KeptByManager;
        return KeyTap::Status::Taken;
    }

    // The keys (and Num Lock's modifier) may sit elsewhere now. The grabs move as a set: the new
    // ones are taken before any old one goes, so no press slips through to the focused window.
    void followMapping() {
        xcb_key_symbols_free(m_symbols);
        m_symbols = xcb_key_symbols_alloc(m_connection);
        readModifierMapping();
        const QList<quint8> keycodes = keycodesFor(m_keysym);
        const QList<quint16> variants = lockVariants();
        if (keycodes.isEmpty()) return;  // kept where it was until a layout has the key again
        const bool escape = m_escapeGrabbed;
        if (escape) setEscapeGrabbed(false);
        m_escapeKeycodes = keycodesFor(kEscapeKeysym);
        if (keycodes == m_keycodes && variants == m_grabbedVariants) {
            if (escape) setEscapeGrabbed(true);
            return;
        }
        const QSet<quint32> wanted = combinations(keycodes, m_grabbedModifiers, variants);
        if (grabAll(wanted) != KeyTap::Status::Running) {
            // Another client holds the new key: the next look says so.
            m_lost = true;
            return;
        }
        for (quint32 c : m_grabs - wanted) xcb_ungrab_key(m_connection, quint8(c >> 16), m_root, quint16(c & 0xffff));
        m_grabs = wanted;
        m_keycodes = keycodes;
        m_grabbedVariants = variants;
        if (escape) setEscapeGrabbed(true);
        xcb_flush(m_connection);
    }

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
    quint32 m_keysym = 0;
    QList<quint8> m_keycodes;
    QList<quint16> m_grabbedVariants;  // the lock variants the combination is grabbed with
    QSet<quint32> m_grabs;             // every grab of the combination: key code << 16 | mask
    bool m_mappingChanged = false;
    bool m_lost = false;  // a mapping change put the key where another client holds it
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

// A look the owner asks the tap's thread for, answered there.
struct XcbKeyTap::Asks {
    std::mutex lock;
    std::optional<std::promise<KeyTap::Status>> pending;
    bool closed = false;  // the thread has ended: nothing would answer

    // Answers a look still waiting, once the thread ends.
    void close() {
        std::lock_guard guard(lock);
        closed = true;
        if (pending) pending->set_value(KeyTap::Status::Unavailable);
        pending.reset();
    }
};

KeyTap::Status XcbKeyTap::start(quint32 keyCode, quint32 modifiers, quint32 escapeModifiers, EventHandler onEvent,
                                LostHandler onLost) {
    stop();
    if (!isAvailable()) return Status::Unavailable;
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_ask = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0 || m_ask < 0) {
        stop();
        return Status::Unavailable;
    }
    m_asks = std::make_shared<Asks>();

    std::promise<Status> started;
    std::future<Status> result = started.get_future();
    const int wake = m_wake;
    const int ask = m_ask;
    m_thread = std::thread([=, this, asks = m_asks, started = std::move(started)]() mutable {
        pthread_setname_np(pthread_self(), "tolvane.keytap");
        const std::unique_ptr<Asks, void (*)(Asks*)> closing(asks.get(), [](Asks* a) { a->close(); });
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
        std::array<pollfd, 3> fds{pollfd{session.fileDescriptor(), POLLIN, 0}, pollfd{wake, POLLIN, 0},
                                  pollfd{ask, POLLIN, 0}};
        while (true) {
            // Replies read during a request may have queued events: drain before waiting.
            if (!session.dispatch(onEvent)) {
                m_running = false;
                if (onLost) onLost();
                return;
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) break;
            if (!(fds[2].revents & POLLIN)) continue;
            quint64 count = 0;
            if (::read(ask, &count, sizeof count) < 0) {}
            std::optional<std::promise<Status>> pending;
            {
                std::lock_guard guard(asks->lock);
                pending.swap(asks->pending);
            }
            if (!pending) continue;
            // What the server sent before the look (a mapping change) is followed first.
            if (!session.dispatch(onEvent)) {
                m_running = false;
                pending->set_value(Status::Unavailable);
                if (onLost) onLost();
                return;
            }
            const Status looked = session.recheck();
            m_windowManager = looked == Status::Taken ? XcbGrabCheck::windowManagerName(connection, root) : QString();
            m_takenByWindowManager = looked == Status::Taken && session.keptByManager();
            if (looked != Status::Running) m_running = false;
            pending->set_value(looked);
            if (looked != Status::Running) return;
        }
        m_running = false;
    });
    const Status status = result.get();
    if (status != Status::Running) stop();
    return status;
}

KeyTap::Status XcbKeyTap::recheck() {
    if (!m_running || !m_asks) return Status::Unavailable;
    std::future<Status> answer;
    {
        std::lock_guard guard(m_asks->lock);
        if (m_asks->closed) return Status::Unavailable;
        m_asks->pending.emplace();
        answer = m_asks->pending->get_future();
    }
    const quint64 one = 1;
    if (::write(m_ask, &one, sizeof one) < 0) {}
    const Status status = answer.get();
    if (status != Status::Running) stop();
    return status;
}

void XcbKeyTap::stop() {
    XcbSupport::wakeAndJoin(m_thread, m_wake);
    if (m_ask >= 0) ::close(m_ask);
    m_ask = -1;
    m_asks.reset();
    m_running = false;
}
