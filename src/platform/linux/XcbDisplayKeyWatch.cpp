#include "platform/DisplayKeyWatch.h"
#include "platform/KeyRepeatLog.h"
#include "platform/linux/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <xcb/xcb.h>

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
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (kind == XCB_KEY_PRESS)
            m_log.pressed(key->detail, key->time);
        else
            m_log.released(key->detail, key->time);
        return false;  // only read: Qt handles every key as before
    }

private:
    KeyRepeatLog& m_log;
};

}  // namespace

namespace DisplayKeyWatch {

KeyRepeatLog& log() {
    static KeyRepeatLog keys;
    return keys;
}

bool start() {
    static QPointer<QCoreApplication> startedFor;
    static XcbKeyEventReader* reader = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !XcbSupport::qtConnection()) return false;
    if (startedFor == app) return true;
    if (!reader) reader = new XcbKeyEventReader(log());  // lives as long as the process
    app->installNativeEventFilter(reader);
    startedFor = app;
    return true;
}

}  // namespace DisplayKeyWatch
