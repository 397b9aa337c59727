/*
 * Finds out who made a window by sending three questions to the X server and later turning the
 * replies into a WindowIdentity. ask() just sends the requests and keeps their cookies in the
 * Question, and answer() waits for them and passes the raw facts to EwmhFacts::identityOf. Neither
 * changes the object, so many questions can be open at once on the one connection.
 */
#include "platform/linux/XcbWindowIdentity.h"

#include "platform/linux/EwmhFacts.h"

#include <QSysInfo>

namespace {
// More than any host name; the rest is not needed to tell hosts apart.
constexpr quint32 kMachineLongs = 64;
}  // namespace

XcbWindowIdentity::XcbWindowIdentity(xcb_connection_t* connection, const QString& hostName)
    : m_connection(connection), m_serverPids(connection),
      m_hostName(hostName.isEmpty() ? QSysInfo::machineHostName() : hostName) {
    if (connection) m_pidAtom = XcbSupport::intern(connection, "_NET_WM_PID");
}

XcbWindowIdentity::Question XcbWindowIdentity::ask(xcb_window_t window) const {
    Question q;
    q.window = window;
    // Such a question holds no sent cookie. answer() tests the same two conditions, so it does not
    // wait for replies to requests that never went out.
    if (!m_connection || !window) return q;
    q.pid = xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    q.machine = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, kMachineLongs);
    q.server = m_serverPids.ask(window);
    return q;
}

WindowIdentity XcbWindowIdentity::answer(const Question& q) const {
    if (!m_connection || !q.window) return {};
    const auto take = [&](xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        XcbSupport::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, &error));
        std::free(error);
        return reply;
    };
    const auto pid = take(q.pid);
    const auto machine = take(q.machine);
    const quint32 serverPid = m_serverPids.pidOf(q.server);
    // Four bytes are one 32-bit item, as much as ask() requested.
    const QList<quint32> pids = XcbSupport::propertyOf(pid.get(), 4).items32();
    const XcbSupport::Property machineName = XcbSupport::propertyOf(machine.get(), qsizetype(kMachineLongs) * 4);
    return EwmhFacts::identityOf(q.window, XcbSupport::clientOf(m_connection, q.window), serverPid,
                                 pids.isEmpty() ? 0 : pids.first(), machineName.format == 8 ? machineName.bytes : QByteArray(),
                                 m_hostName);
}
