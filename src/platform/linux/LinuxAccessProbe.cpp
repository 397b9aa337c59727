/*
 * Answers whether the desktop offers what the program needs: a window manager, a way to observe
 * input and a notification service. Each check connects, asks and disconnects again, and a failed
 * connection or query counts as "no".
 */
#include "platform/linux/LinuxAccessProbe.h"

#include "platform/linux/XcbSupport.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstring>

namespace {

using XcbSupport::Reply;

// Closes the X connection on every return path; `c` must be tested before use.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Connection() { c = XcbSupport::connect(&root); }
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

// Waits for the server's answer; no reply counts as not present.
bool hasExtension(xcb_connection_t* c, const char* name) {
    Reply<xcb_query_extension_reply_t> r(
        xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(name), name), nullptr));
    return r && r->present;
}

}  // namespace

bool LinuxAccessProbe::windowAccess() const {
    Connection x;
    if (!x.c) return false;
    // A compliant window manager names a child window that names itself back.
    return XcbSupport::windowManagerCheck(x.c, x.root) != 0;
}

bool LinuxAccessProbe::inputMonitoring() const {
    Connection x;
    if (!x.c) return false;
    if (hasExtension(x.c, "XInputExtension")) {
        // The server answers with the version it supports. One below 2, or no reply, leaves the
        // decision to RECORD.
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(x.c, xcb_input_xi_query_version(x.c, 2, 0), nullptr));
        if (version && version->major_version >= 2) return true;
    }
    return hasExtension(x.c, "RECORD");
}

bool LinuxAccessProbe::notificationServer() const {
    // A connection of this thread's own, so a check never waits on the main thread's.
    static const QString kName = QStringLiteral("tolvane-access-probe");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName);
    bool owned = false;
    if (bus.isConnected()) {
        // The question goes to the bus itself, so asking does not start a notification service;
        // one that is not running yet counts as absent. The wait ends after one second.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << QStringLiteral("org.freedesktop.Notifications");
        const QDBusReply<bool> reply = bus.call(ask, QDBus::Block, 1000);
        owned = reply.isValid() && reply.value();
    }
    QDBusConnection::disconnectFromBus(kName);
    return owned;
}
