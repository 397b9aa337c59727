/*
 * Follows the pointer anywhere on the X screen over a connection of its own, opened on first need.
 * Raw XInput events on the root window wake dispatch, which turns each batch into presses, motion
 * and releases, asking the server for the position since it is not taken from the raw events.
 * While the left button is held, a timer also looks at the pointer, to catch moves and releases
 * that came by no raw event. Window watching shares the connection and its notifier, and works
 * whether or not the pointer watch has been started.
 */
#include "platform/linux/XInputPointerWatch.h"

#include "platform/linux/XcbSupport.h"

#include <QRect>
#include <QSocketNotifier>
#include <xcb/xinput.h>

using XcbSupport::Reply;

namespace {
constexpr quint16 kShiftMask = XCB_MOD_MASK_SHIFT;
constexpr quint16 kSuperMask = XCB_MOD_MASK_4;
// Any of these held counts as a button down, for buttonsDown.
constexpr quint16 kButtonMasks = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 |
                                 XCB_BUTTON_MASK_5;
}  // namespace

// The timer only runs between a left press and its release, looking 25 times a second.
XInputPointerWatch::XInputPointerWatch() {
    m_poll.setInterval(40);
    connect(&m_poll, &QTimer::timeout, this, &XInputPointerWatch::poll);
}

// The notifier goes first because disconnecting closes the descriptor it watches.
XInputPointerWatch::~XInputPointerWatch() {
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

// Tries once and remembers a failure too, so later calls return false at once instead of
// connecting again.
bool XInputPointerWatch::connectOnce() const {
    if (!m_tried) {
        m_tried = true;
        m_connection = XcbSupport::connect(&m_root, &xcb_input_id);
        if (m_connection) m_wmState = XcbSupport::intern(m_connection, "WM_STATE");
    }
    return m_connection != nullptr;
}

bool XInputPointerWatch::isAvailable() const { return connectOnce(); }

// Turns the raw events on or off for the root window. It needs an open connection, and it sets the
// opcode by which dispatch recognizes XInput events.
bool XInputPointerWatch::selectRawEvents(bool on) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present) return false;
    m_xiOpcode = extension->major_opcode;
    // The server has to be told the client's XInput version before it takes the selection of
    // version 2 events.
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2) return false;
    // The request expects the mask bits straight after the head, whose 1 is the number of 32-bit
    // mask words. An empty mask ends the selection.
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)
              : 0u};
    // The checked form waits for the server's verdict, so start can report a refusal.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head)));
    return !error;
}

bool XInputPointerWatch::start() {
    if (m_running) return true;
    if (!connectOnce() || !selectRawEvents(true)) return false;
    // Shift and Super during a drag come from XKB's modifier state, never from the keys typed;
    // without XKB the look at the pointer while the button is held still sees them.
    if (!m_xkbBase)
        if (const std::optional<XcbSupport::ModifierWatch> watch = XcbSupport::watchModifierState(m_connection)) {
            m_xkbBase = watch->eventBase;
            m_xkbModifiers = watch->held;
        }
    // The notifier may exist already from watchWindow, and stop leaves it in place because watched
    // windows still depend on it.
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &XInputPointerWatch::dispatch);
    }
    m_leftDown = buttonsDown();
    m_running = true;
    return true;
}

// Clearing m_running first makes dispatch drop raw events that are still queued. The XKB base goes
// back to 0 so that the next start asks for modifier events, and the keys held at that time,
// afresh.
void XInputPointerWatch::stop() {
    if (!m_running) return;
    m_running = false;
    m_leftDown = false;
    m_poll.stop();
    selectRawEvents(false);
    if (m_xkbBase) XcbSupport::unwatchModifierState(m_connection);
    m_xkbBase = 0;
    m_xkbModifiers.reset();
}

// Asks the server where the pointer is now, which costs a round trip. Without a reply the event
// keeps its default position but still gets the modifiers XKB told.
PointerEvent XInputPointerWatch::pointerEvent(PointerEvent::Kind kind) const {
    PointerEvent event;
    event.kind = kind;
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (pointer) {
        event.position = QPoint(pointer->root_x, pointer->root_y);
        event.shift = pointer->mask & kShiftMask;
        event.command = pointer->mask & kSuperMask;
    }
    // The pointer's mask is the keyboard's now, which may be well after the event read.
    if (m_xkbModifiers) {
        event.shift = *m_xkbModifiers & kShiftMask;
        event.command = *m_xkbModifiers & kSuperMask;
    }
    return event;
}

bool XInputPointerWatch::buttonsDown() const {
    if (!connectOnce()) return false;
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    return pointer && (pointer->mask & kButtonMasks);
}

void XInputPointerWatch::dispatch() {
    bool emitted = false;
    bool moved = false;
    bool modifiers = false;
    // Motion is coalesced to one sample per batch; presses and releases keep their order.
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        // The top bit marks an event another client sent: 0x96 becomes 0x16, which is
        // ConfigureNotify.
        const quint8 type = event->response_type & 0x7f;
        // Handled before the check of m_running, so watched windows are reported while the pointer
        // watch is stopped.
        if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
            if (m_watched.contains(configure->window)) emit windowChanged(configure->window);
            continue;
        }
        if (const std::optional<quint8> state = XcbSupport::modifierStateOf(event.get(), m_xkbBase)) {
            m_xkbModifiers = *state;
            modifiers = true;
            continue;
        }
        if (type != XCB_GE_GENERIC || !m_running) continue;
        const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
        if (ge->extension != m_xiOpcode) continue;
        switch (ge->event_type) {
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event.get());
            const bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            // Buttons 4 to 7 are wheel steps, not clicks.
            if (press && raw->detail >= 1 && raw->detail <= 3)
                emit buttonPressed(pointerEvent(PointerEvent::Kind::Press).position, int(raw->detail));
            if (raw->detail != 1) break;
            // Motion read before this button event is sent first. A queue of motion, motion,
            // release gives one Motion and then the Release; motion before a press is dropped, as
            // no drag was under way.
            if (moved && m_leftDown) send(pointerEvent(PointerEvent::Kind::Motion));
            // Cleared so that the end of the batch does not report the same change again.
            moved = modifiers = false;
            m_leftDown = press;
            if (press) m_poll.start();
            else m_poll.stop();
            send(pointerEvent(press ? PointerEvent::Kind::Press : PointerEvent::Kind::Release));
            emitted = true;
            break;
        }
        case XCB_INPUT_RAW_MOTION: moved = true; break;
        default: break;
        }
    }
    // A Motion carries the modifiers as well, so a separate event is only sent when the pointer
    // stayed still.
    if (m_leftDown && moved) send(pointerEvent(PointerEvent::Kind::Motion));
    else if (m_running && m_leftDown && modifiers) send(pointerEvent(PointerEvent::Kind::Modifiers));
    // A pass that sent something queues another one. The chain ends with a pass that finds nothing
    // to send.
    emitted = emitted || (m_running && m_leftDown && (moved || modifiers));
    xcb_flush(m_connection);
    // Waiting for a reply may have read events into xcb's queue, where the socket no longer shows them.
    if (emitted) QMetaObject::invokeMethod(this, &XInputPointerWatch::dispatch, Qt::QueuedConnection);
}

// Every event goes through here so that poll can compare with the last one. The parameter hides
// the signal of the same name, hence `this->`.
void XInputPointerWatch::send(const PointerEvent& event) {
    m_lastSent = event;
    emit this->event(event);
}

void XInputPointerWatch::poll() {
    if (!m_running || !m_leftDown) {
        m_poll.stop();
        return;
    }
    if (!buttonsDown()) {  // a release that came by no raw event
        m_leftDown = false;
        m_poll.stop();
        send(pointerEvent(PointerEvent::Kind::Release));
        return;
    }
    // A still pointer gives no event, but pressing Shift without moving does, as a Motion at the
    // same position.
    PointerEvent now = pointerEvent(PointerEvent::Kind::Motion);
    if (m_lastSent && now.position == m_lastSent->position && now.shift == m_lastSent->shift &&
        now.command == m_lastSent->command)
        return;
    send(now);
    QMetaObject::invokeMethod(this, &XInputPointerWatch::dispatch, Qt::QueuedConnection);
}

// Finds the client window inside a window manager's frame, which is marked by WM_STATE. It
// searches depth first with the topmost children first; `depth` is how many levels below `window`
// may still be entered, which bounds the round trips.
std::optional<xcb_window_t> XInputPointerWatch::clientOf(xcb_window_t window, int depth) const {
    // Only whether the window has the property: none of its value is read.
    const auto state = XcbSupport::readProperty(m_connection, window, m_wmState, XCB_GET_PROPERTY_TYPE_ANY, 0);
    if (state && state->type != XCB_ATOM_NONE) return window;
    if (depth == 0) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (const std::optional<xcb_window_t> client = clientOf(children[i], depth - 1)) return client;
    return std::nullopt;
}

std::optional<quint64> XInputPointerWatch::windowAt(const QPoint& point) const {
    if (!connectOnce()) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QList<xcb_get_window_attributes_cookie_t> attributes;
    QList<xcb_get_geometry_cookie_t> geometries;
    // All requests go out before any reply is awaited, so a hundred windows cost about one wait
    // instead of two hundred.
    for (int i = 0; i < count; ++i) {
        attributes.append(xcb_get_window_attributes(m_connection, children[i]));
        geometries.append(xcb_get_geometry(m_connection, children[i]));
    }
    std::optional<xcb_window_t> hit;
    // Children come bottom to top; the last viewable one under the point is on top.
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_connection, geometries[i], nullptr));
        // Windows that are not shown, or that only take input and draw nothing, do not count as
        // being under the point. A window that closed in the meantime has no reply and is passed
        // over.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        // The position is the outer corner of the border, but the size leaves the border out: a
        // width of 200 with a border of 2 covers 204 pixels.
        const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        if (frame.contains(point)) hit = children[i];
    }
    if (!hit) return std::nullopt;
    // If the topmost window holds no client, as with many menus and tooltips, the result is empty;
    // the windows beneath it are not tried.
    const std::optional<xcb_window_t> client = clientOf(*hit, 3);
    return client ? std::optional<quint64>(*client) : std::nullopt;
}

// Asks for the window's structure events, which dispatch passes on as windowChanged while the
// window is in m_watched. The event mask belongs to this connection alone, so other programs'
// selections on the window stay as they are.
void XInputPointerWatch::watchWindow(quint64 window) {
    if (!connectOnce()) return;
    m_watched.insert(window);
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(m_connection);
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &XInputPointerWatch::dispatch);
    }
}

// Does nothing for a window that is not watched. Events still queued for it are dropped by
// dispatch, as it has left m_watched.
void XInputPointerWatch::unwatchWindow(quint64 window) {
    if (!m_connection || !m_watched.remove(window)) return;
    const quint32 mask = 0;
    xcb_change_window_attributes(m_connection, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}
