#include "platform/DisplayKeyWatch.h"
#include "platform/KeyRepeatLog.h"
#include "platform/linux/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <xcb/xcb.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

class XcbKeyEventReader : public QAbstractNativeEventFilter {
public:
    explicit XcbKeyEventReader(KeyRepeatLog& log) : m_log(log) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const quint8 kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        // Key press and release are one layout, of the fixed size every core event has.
        // Only read and marked: Qt handles every key as before.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(message);
        if (kind == XCB_KEY_PRESS)
            key->state = quint16(DisplayKeyWatch::pressed(key->detail, key->time, key->state));
        else
            m_log.released(key->detail, key->time);
        return false;
    }

private:
    KeyRepeatLog& m_log;
};

// Whether the server sends this connection a held key's repeats as presses without releases: a
// question that changes nothing (no flag to change), answered with the flags in force.
bool repeatsWithoutRelease(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present) return false;
    const XcbSupport::Reply<xcb_xkb_per_client_flags_reply_t> flags(
        xcb_xkb_per_client_flags_reply(c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0), nullptr));
    return flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
}

}  // namespace

namespace DisplayKeyWatch {

KeyRepeatLog& log() {
    static KeyRepeatLog keys;
    return keys;
}

quint32 pressed(quint32 keycode, quint64 time, quint32 state) {
    return log().pressed(keycode, time) ? state | kRepeatMark : state & ~kRepeatMark;
}

bool start() {
    static QPointer<QCoreApplication> startedFor;
    static XcbKeyEventReader* reader = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    xcb_connection_t* connection = XcbSupport::qtConnection();
    if (!app || !connection) return false;
    if (startedFor == app) return true;
    log().setRepeatsWithoutRelease(repeatsWithoutRelease(connection));
    if (!reader) reader = new XcbKeyEventReader(log());  // lives as long as the process
    app->installNativeEventFilter(reader);
    startedFor = app;
    return true;
}

}  // namespace DisplayKeyWatch
