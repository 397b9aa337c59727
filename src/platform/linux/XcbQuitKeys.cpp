#include "platform/linux/XcbQuitKeys.h"

#include "platform/ApplicationIdentity.h"
#include "platform/HeldCombinations.h"
#include "platform/HotKeys.h"
#include "platform/KeyRepeatLog.h"
#include "platform/linux/EwmhFacts.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowIdentity.h"

#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using XcbSupport::Reply;

namespace {
constexpr xcb_keysym_t kQ = 0x71, kEscape = 0xff1b, kControlL = 0xffe3, kControlR = 0xffe4, kNumLock = 0xff7f;
constexpr quint16 kShift = XCB_MOD_MASK_SHIFT, kLock = XCB_MOD_MASK_LOCK, kControl = XCB_MOD_MASK_CONTROL;
}  // namespace

struct XcbQuitKeys::Session {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    Listener* listener = nullptr;
    std::shared_ptr<HeldCombinations> heldElsewhere;
    QList<xcb_keycode_t> q, escape, control;
    quint16 numLock = 0;
    bool escapeGrabbed = false;
    bool quitHeld = false;     // the shortcut is grabbed: a protected window is in front
    bool qHeldByGrab = false;  // a swallowed press keeps the keyboard grabbed until Q goes up
    bool delivered = false;    // a quit was typed past the grab, which let the keyboard go
    xcb_atom_t activeAtom = 0, closeAtom = 0, gtkIdAtom = 0, kdeIdAtom = 0, utf8Atom = 0;
    std::optional<XcbWindowIdentity> identities;

    QList<xcb_keycode_t> codes(xcb_keysym_t sym) const {
        QList<xcb_keycode_t> out;
        Reply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, sym));
        for (xcb_keycode_t* k = list.get(); k && *k != XCB_NO_SYMBOL; ++k)
            if (!out.contains(*k)) out << *k;
        return out;
    }
    QList<quint16> lockVariants() const {
        QList<quint16> v{0, kLock};
        if (numLock && numLock != kLock) v << numLock << quint16(numLock | kLock);
        return v;
    }
    void readMapping() {
        q = codes(kQ);
        escape = codes(kEscape);
        control = codes(kControlL) + codes(kControlR);
        numLock = 0;
        const QList<xcb_keycode_t> numCodes = codes(kNumLock);
        Reply<xcb_get_modifier_mapping_reply_t> map(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        if (!map) return;
        const xcb_keycode_t* k = xcb_get_modifier_mapping_keycodes(map.get());
        const int count = XcbSupport::modifierMappingCount(map.get());
        for (int i = 0; i < count; ++i)
            if (numCodes.contains(k[i])) numLock = quint16(1u << (i / map->keycodes_per_modifier));
    }
    using Grab = std::pair<xcb_keycode_t, quint16>;
    // Ctrl+Q and Ctrl+Shift+Q in every Lock and Num Lock variant of the current keymap.
    QList<Grab> quitGrabs() const {
        QList<Grab> out;
        for (xcb_keycode_t k : q)
            for (quint16 base : {kControl, quint16(kControl | kShift)})
                for (quint16 v : lockVariants()) out << Grab{k, quint16(base | v)};
        return out;
    }
    // False when another client holds one of them (what was granted stays: the caller lets go).
    // Asynchronous: the keyboard never waits for us.
    bool grab(const QList<Grab>& grabs) {
        QList<xcb_void_cookie_t> cookies;
        for (const Grab& g : grabs)
            cookies << xcb_grab_key_checked(c, 0, root, g.second, g.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        bool ok = true;
        for (auto cookie : cookies)
            if (Reply<xcb_generic_error_t> e{xcb_request_check(c, cookie)}) ok = false;
        return ok;
    }
    void ungrab(const QList<Grab>& grabs) {
        for (const Grab& g : grabs) xcb_ungrab_key(c, g.first, root, g.second);
    }
    // The shortcut's combinations (and Escape's) in the memory of keys other clients hold. The
    // grabs take the key wherever any group has it, so a combination held in any group counts.
    static constexpr quint16 kAnyModifier = XCB_MOD_MASK_ANY;
    bool heldElsewhereNow(xcb_keysym_t sym, const QList<quint16>& modifiers) const {
        for (quint16 m : modifiers)
            for (int g = 0; g < HeldCombinations::kGroups; ++g)
                if (heldElsewhere->status(sym, m, g)) return true;
        return false;
    }
    void noteHeld(xcb_keysym_t sym, const QList<quint16>& modifiers) {
        for (quint16 m : modifiers) heldElsewhere->note(sym, m, HeldCombinations::kEveryGroup, HotKeys::AlreadyTaken);
    }
    bool quitHeldElsewhere() const { return heldElsewhereNow(kQ, {kControl, quint16(kControl | kShift)}); }
    // All or nothing: another client's grab of one of them keeps none, and is remembered, so that
    // no later try (a keymap change, the next protected window) takes it while its holder reads
    // the new keymap.
    bool grabQuit() {
        if (q.isEmpty() || quitHeldElsewhere()) return false;
        if (grab(quitGrabs())) return true;
        ungrabQuit();
        noteHeld(kQ, {kControl, quint16(kControl | kShift)});
        return false;
    }
    void ungrabQuit() { ungrab(quitGrabs()); }
    // Holds the grabs while the window in front is protected, and only then.
    void holdQuit(bool wanted) {
        if (wanted == quitHeld) return;
        if (wanted && !grabQuit()) return;
        if (!wanted) ungrabQuit();
        quitHeld = wanted;
    }
    // Types Ctrl+Q past our own grab with XTest and grabs again. The passive grabs go before the
    // keyboard is let go: a key repeat of the held Q landing in between would start a new grab
    // that catches the keys typed below. The server is held meanwhile: the modifier state read
    // below stays true while the keys are typed, with no key of another client (xdotool, an input
    // method) landing in between.
    void typeQuit() {
        xcb_grab_server(c);
        if (quitHeld) ungrabQuit();
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        qHeldByGrab = false;
        delivered = true;
        Reply<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        auto down = [&](xcb_keycode_t k) { return keys && (keys->keys[k / 8] & (1 << (k % 8))); };
        const xcb_keycode_t qKey = q.value(0), controlKey = control.value(0);
        const bool pressControl = controlKey && !std::any_of(control.begin(), control.end(), down);
        if (pressControl) xcb_test_fake_input(c, XCB_KEY_PRESS, controlKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (down(qKey)) xcb_test_fake_input(c, XCB_KEY_RELEASE, qKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, qKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, qKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (pressControl) xcb_test_fake_input(c, XCB_KEY_RELEASE, controlKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The server handles our requests in order: once this reply is back the keys were typed.
        Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (quitHeld) quitHeld = grabQuit();
        xcb_ungrab_server(c);
        xcb_flush(c);
    }
    void followFront(ApplicationDirectory* applications) {
        QuitKeyEvent e;
        e.kind = QuitKeyEvent::Kind::ActiveWindowChanged;
        describeFront(e, applications);
        holdQuit(listener->key(e));
    }
    // A new keymap (also each time the keyboard the keys come from changes): grabs that stay are
    // never lifted, so no Ctrl+Q slips past while they are renewed.
    void remap() {
        const QList<Grab> before = quitHeld ? quitGrabs() : QList<Grab>{};
        const QList<Grab> escapeBefore = escapeGrabbed ? escapeGrabs() : QList<Grab>{};
        readMapping();
        const QList<Grab> after = quitHeld ? quitGrabs() : QList<Grab>{};
        QList<Grab> gone, added;
        for (const Grab& g : before)
            if (!after.contains(g)) gone << g;
        for (const Grab& g : after)
            if (!before.contains(g)) added << g;
        if (!grab(added)) {
            // Another client holds the shortcut where the new keymap puts it: none is held.
            ungrab(before + after);
            noteHeld(kQ, {kControl, quint16(kControl | kShift)});
            quitHeld = false;
        } else {
            ungrab(gone);
        }
        // Escape likewise: the grabs that stay are never lifted, so none is taken anew in the
        // moment another client re-reads the keymap.
        if (!escapeGrabbed) return;
        const QList<Grab> escapeAfter = escapeGrabs();
        QList<Grab> escapeAdded;
        for (const Grab& g : escapeAfter)
            if (!escapeBefore.contains(g)) escapeAdded << g;
        for (const Grab& g : escapeBefore)
            if (!escapeAfter.contains(g)) xcb_ungrab_key(c, g.first, root, g.second);
        if (!grab(escapeAdded)) {
            ungrab(escapeBefore + escapeAfter);
            noteHeld(kEscape, {kAnyModifier});
            escapeGrabbed = false;
        }
    }
    QList<Grab> escapeGrabs() const {
        QList<Grab> out;
        for (xcb_keycode_t k : escape) out << Grab{k, kAnyModifier};
        return out;
    }
    void setEscapeGrab(bool wanted) {
        if (wanted == escapeGrabbed) return;
        if (!wanted) {
            ungrab(escapeGrabs());
            escapeGrabbed = false;
            return;
        }
        // Another client's grab of Escape with any modifiers refuses ours: none is held then.
        if (heldElsewhereNow(kEscape, {kAnyModifier})) return;
        if (!grab(escapeGrabs())) {
            ungrab(escapeGrabs());
            noteHeld(kEscape, {kAnyModifier});
            return;
        }
        escapeGrabbed = true;
    }
    QByteArray property(xcb_window_t w, xcb_atom_t atom, xcb_atom_t type) {
        const auto p = XcbSupport::readProperty(c, w, atom, type, 256 * 4);
        return p ? p->bytes : QByteArray();
    }
    xcb_window_t activeWindow() {
        const QByteArray v = property(root, activeAtom, XCB_ATOM_WINDOW);
        return v.size() >= 4 ? *reinterpret_cast<const quint32*>(v.constData()) : 0;
    }
    void describeFront(QuitKeyEvent& e, ApplicationDirectory* applications) {
        e.window = activeWindow();
        if (!e.window) return;
        ApplicationHints hints;
        // The process as the window list takes it, so protection and the switcher name a window alike.
        hints.pid = identities->read(e.window).process;
        std::tie(hints.classInstance, hints.className) =
            EwmhFacts::wmClass(property(e.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
        hints.applicationId = EwmhFacts::applicationId(property(e.window, gtkIdAtom, utf8Atom),
                                                       property(e.window, kdeIdAtom, XCB_ATOM_ANY));
        e.pid = hints.pid;
        if (applications) {
            if (auto id = applications->identify(hints)) e.desktopId = id->desktopId;
        } else {
            e.desktopId = hints.className;
        }
    }
};

XcbQuitKeys::XcbQuitKeys(ApplicationDirectory* applications) : m_applications(applications) {}

XcbQuitKeys::~XcbQuitKeys() { stop(); }

bool XcbQuitKeys::start(Listener* listener) {
    if (m_session) return true;
    auto s = std::make_unique<Session>();
    s->c = XcbSupport::connect(&s->root, &xcb_test_id);
    if (!s->c) return false;
    s->listener = listener;
    // Without the program's memory, one of the session's own: no refused key is tried again.
    s->heldElsewhere = m_heldElsewhere ? m_heldElsewhere : std::make_shared<HeldCombinations>();
    s->symbols = xcb_key_symbols_alloc(s->c);
    s->activeAtom = XcbSupport::intern(s->c, "_NET_ACTIVE_WINDOW");
    s->identities.emplace(s->c);
    s->closeAtom = XcbSupport::intern(s->c, "_NET_CLOSE_WINDOW");
    s->gtkIdAtom = XcbSupport::intern(s->c, "_GTK_APPLICATION_ID");
    s->kdeIdAtom = XcbSupport::intern(s->c, "_KDE_NET_WM_DESKTOP_FILE");
    s->utf8Atom = XcbSupport::intern(s->c, "UTF8_STRING");
    s->readMapping();
    // Only a check that nobody else holds the shortcut: the thread grabs it when a protected
    // window comes to the front.
    const bool free = s->grabQuit();
    if (free) s->ungrabQuit();
    if (!free) {
        xcb_key_symbols_free(s->symbols);
        xcb_disconnect(s->c);
        return false;
    }
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(s->c, s->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(s->c);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stopping = false;
    m_refresh = true;  // the thread asks about the window in front first
    m_session = s.release();
    m_thread = std::thread([this] { run(); });
    return true;
}

void XcbQuitKeys::stop() {
    if (!m_session) return;
    m_stopping = true;
    const quint64 one = 1;
    [[maybe_unused]] auto written = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    Session* s = m_session;
    m_session = nullptr;
    s->ungrabQuit();
    s->setEscapeGrab(false);
    xcb_ungrab_keyboard(s->c, XCB_CURRENT_TIME);
    xcb_flush(s->c);
    xcb_key_symbols_free(s->symbols);
    xcb_disconnect(s->c);
    delete s;
    close(m_wakeFd);
    m_wakeFd = -1;
}

void XcbQuitKeys::refresh() {
    if (!m_session) return;
    m_refresh = true;
    const quint64 one = 1;
    [[maybe_unused]] auto written = write(m_wakeFd, &one, sizeof one);
}

bool XcbQuitKeys::deliverQuit(quint64 window, qint32 pid) {
    Session* s = m_session;
    if (!s) return false;
    xcb_connection_t* c = s->c;
    Reply<xcb_get_window_attributes_reply_t> alive(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr));
    if (!alive) return false;  // gone: never quit whatever is in front now
    if (s->activeWindow() == window) {
        s->typeQuit();
        return true;
    }
    // Not in front any more: ask the window manager to close the window instead.
    xcb_client_message_event_t msg{};
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = xcb_window_t(window);
    msg.type = s->closeAtom;
    msg.data.data32[1] = 2;  // source: a pager-like tool
    xcb_send_event(c, 0, s->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&msg));
    xcb_flush(c);
    Q_UNUSED(pid);
    return true;
}

void XcbQuitKeys::run() {
    Session* s = m_session;
    xcb_connection_t* c = s->c;
    auto keycodeIs = [](const QList<xcb_keycode_t>& list, xcb_keycode_t k) { return list.contains(k); };
    qint64 waitMs = -1;
    Reply<xcb_generic_event_t> pushedBack;
    for (;;) {
        xcb_flush(c);
        Reply<xcb_generic_event_t> event = pushedBack ? std::move(pushedBack) : Reply<xcb_generic_event_t>(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c)) return;
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = m_refresh ? 0 : poll(fds, 2, int(waitMs));
            if (fds[1].revents) {
                quint64 count = 0;
                [[maybe_unused]] auto got = read(m_wakeFd, &count, sizeof count);
            }
            if (m_stopping) return;
            if (m_refresh.exchange(false)) {
                s->followFront(m_applications);
                continue;
            }
            if (ready == 0) {
                // Before a due timer runs, take in every event the server sent until now: a key-up
                // that came before the deadline is an early release, however late it is read.
                Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                pushedBack.reset(xcb_poll_for_queued_event(c));
                if (pushedBack) continue;
                waitMs = s->listener->wake();
                s->setEscapeGrab(s->listener->wantsEscape());
            }
            continue;
        }
        const quint8 type = event->response_type & 0x7f;
        QuitKeyEvent e;
        bool decide = true;
        if (type == XCB_KEY_PRESS) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
            if (keycodeIs(s->q, key->detail) && (key->state & kControl)) {
                e.kind = QuitKeyEvent::Kind::QPress;
                e.autoRepeat = s->qHeldByGrab;
                s->describeFront(e, m_applications);
                s->delivered = false;
                const bool swallow = s->listener->key(e);
                if (!swallow && !s->delivered) {
                    // The front changed before we heard of it: the press is the application's.
                    s->followFront(m_applications);
                    s->typeQuit();
                }
                s->qHeldByGrab = swallow && !s->delivered;
                decide = false;
            } else if (keycodeIs(s->escape, key->detail)) {
                e.kind = QuitKeyEvent::Kind::EscapePress;
            } else {
                decide = false;  // another key while the keyboard is held: not the application's
            }
        } else if (type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_release_event_t*>(event.get());
            if (keycodeIs(s->q, key->detail)) {
                // Auto-repeat comes as a release and a press with the same time: a repeat, not a
                // release.
                Reply<xcb_generic_event_t> next{xcb_poll_for_queued_event(c)};
                if (!next) {
                    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
                    if (poll(&fd, 1, 5) > 0) next.reset(xcb_poll_for_event(c));
                }
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(next.get());
                if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS &&
                    KeyRepeatLog::pressRepeatsRelease(key->detail, key->time, press->detail, press->time)) {
                    e.kind = QuitKeyEvent::Kind::QPress;
                    e.autoRepeat = true;
                    s->describeFront(e, m_applications);
                } else {
                    e.kind = QuitKeyEvent::Kind::QRelease;
                    s->qHeldByGrab = false;
                    pushedBack = std::move(next);  // handled on the next turn
                }
            } else if (keycodeIs(s->control, key->detail) && s->qHeldByGrab) {
                e.kind = QuitKeyEvent::Kind::ControlReleased;
            } else {
                decide = false;
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (p->window == s->root && p->atom == s->activeAtom) s->followFront(m_applications);
            decide = false;
        } else if (type == XCB_MAPPING_NOTIFY) {
            auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
            xcb_refresh_keyboard_mapping(s->symbols, m);
            s->remap();
            decide = false;
        } else {
            decide = false;
        }
        if (decide) s->listener->key(e);
        // Due timers run only once the events already read are handled (see the timeout above).
        if (!pushedBack) pushedBack.reset(xcb_poll_for_queued_event(c));
        if (pushedBack) continue;
        waitMs = s->listener->wake();
        s->setEscapeGrab(s->listener->wantsEscape());
    }
}
