#include "platform/linux/XcbKeyboardGrab.h"

#include "platform/linux/XcbSupport.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QList>
#include <array>
#include <cerrno>

namespace {
using XcbSupport::kEscapeKeysym;

// Everything the grab's thread owns; made and dropped on that thread.
class GrabSession {
public:
    GrabSession(xcb_connection_t* connection, xcb_window_t root) : m_connection(connection), m_root(root) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        std::unique_ptr<xcb_keycode_t, XcbSupport::FreeDeleter> codes(
            xcb_key_symbols_get_keycode(symbols, kEscapeKeysym));
        for (xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) m_escapeKeycodes.append(*c);
        xcb_key_symbols_free(symbols);
        m_rawKeys = selectRawKeys();
    }
    ~GrabSession() {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

    // One attempt; true when this connection now holds the keyboard.
    bool grab() {
        XcbSupport::Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }

    bool broken() const { return xcb_connection_has_error(m_connection); }

    // Reads what is queued; false once the connection is gone.
    bool dispatch(const KeyboardGrab::EscapeHandler& onEscape) {
        while (XcbSupport::Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
            const quint8 type = event->response_type & 0x7f;
            // The server sends the grabbing client its key events; raw events come as well where
            // the server delivers them to a grabbing client (not every server does).
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
                if (m_escapeKeycodes.contains(key->detail)) onEscape();
            } else if (type == XCB_GE_GENERIC && m_rawKeys) {
                const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
                if (ge->extension != m_xiOpcode || ge->event_type != XCB_INPUT_RAW_KEY_PRESS) continue;
                const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event.get());
                if (m_escapeKeycodes.contains(quint8(raw->detail))) onEscape();
            }
            // Every other key event is swallowed by simply being read here.
        }
        xcb_flush(m_connection);
        return !broken();
    }

    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

private:
    bool selectRawKeys() {
        m_xiOpcode = XcbSupport::selectRawEvents(m_connection, m_root, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS);
        return m_xiOpcode != 0;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QList<quint8> m_escapeKeycodes;
    bool m_rawKeys = false;
    quint8 m_xiOpcode = 0;
};

// Waits for the wake descriptor up to `ms` (-1: for ever) and for `fd` when given; false when woken.
bool waitFor(int wake, int fd, int ms) {
    std::array<pollfd, 2> fds{pollfd{wake, POLLIN, 0}, pollfd{fd, POLLIN, 0}};
    const int count = fd >= 0 ? 2 : 1;
    while (::poll(fds.data(), count, ms) < 0)
        if (errno != EINTR) return false;
    return !(fds[0].revents & POLLIN);
}
}  // namespace

XcbKeyboardGrab::XcbKeyboardGrab() = default;

XcbKeyboardGrab::~XcbKeyboardGrab() { stop(); }

bool XcbKeyboardGrab::isAvailable() const {
    return !XcbSupport::isWaylandSession() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

void XcbKeyboardGrab::start(StartedHandler onStarted, EscapeHandler onEscape, LostHandler onLost) {
    stop();
    if (!isAvailable() || (m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        if (onStarted) onStarted(Status::Unavailable);
        return;
    }
    const int wake = m_wake;
    m_thread = std::thread([=] {
        pthread_setname_np(pthread_self(), "tolvane.cleanertap");
        xcb_window_t root = 0;
        xcb_connection_t* connection = XcbSupport::connect(&root);
        if (!connection) {
            if (onStarted) onStarted(Status::Unavailable);
            return;
        }
        GrabSession session(connection, root);
        bool grabbed = false;
        for (int attempt = 0; attempt < kAttempts && !grabbed && !session.broken(); ++attempt) {
            if (attempt > 0 && !waitFor(wake, -1, kRetryMs)) return;  // stopped while retrying
            grabbed = session.grab();
        }
        if (onStarted) onStarted(grabbed ? Status::Grabbed : Status::Refused);
        if (!grabbed) return;
        while (true) {
            // Replies read during a request may have queued events: drain before waiting.
            if (!session.dispatch(onEscape)) {
                if (onLost) onLost();
                return;
            }
            if (!waitFor(wake, session.fileDescriptor(), -1)) return;
        }
    });
}

void XcbKeyboardGrab::stop() {
    XcbSupport::wakeAndJoin(m_thread, m_wake);
}
