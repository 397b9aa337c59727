#include "platform/linux/XcbRunningApplications.h"

#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowIdentity.h"

#include <QByteArray>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}


}  // namespace

QHash<qint32, QString> XcbRunningApplications::byProcessId() const {
    QHash<qint32, QString> apps;
    // Under Wayland, XWayland's clients.
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root, nullptr, XcbSupport::InWayland::xwayland);
    if (!c) return apps;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const auto listed = XcbSupport::readProperty(c, root, clientList, XCB_ATOM_WINDOW, 4096 * 4);
    const QList<quint32> windows = listed ? listed->items32() : QList<quint32>();
    const int count = int(windows.size());
    // Ask for everything first, then collect the answers: one round trip in all.
    const XcbWindowIdentity identities(c);
    QList<xcb_get_property_cookie_t> classCookies;
    QList<XcbWindowIdentity::Question> identityQuestions;
    for (int i = 0; i < count; ++i) {
        classCookies << xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
        identityQuestions << identities.ask(windows[i]);
    }
    for (int i = 0; i < count; ++i) {
        xcb_get_property_reply_t* classReply = xcb_get_property_reply(c, classCookies[i], nullptr);
        // A window of another machine names a process over there: no name for one of ours.
        const qint32 pid = identities.answer(identityQuestions[i]).process;
        QString name;
        if (classReply) {
            // WM_CLASS is "instance\0Class\0".
            const QByteArray raw = XcbSupport::propertyOf(classReply, 64 * 4).bytes;
            const QList<QByteArray> parts = raw.split('\0');
            name = QString::fromUtf8(parts.value(1).isEmpty() ? parts.value(0) : parts.value(1));
        }
        std::free(classReply);
        if (pid <= 0 || apps.contains(pid)) continue;  // the first window's name wins
        apps.insert(pid, name);  // empty without WM_CLASS: the name shown then is core's
    }
    xcb_disconnect(c);
    return apps;
}
