/*
 * Reports each screen's frame together with the part of it that docks and panels leave free.
 * areas() takes the frames from Qt, gathers struts and the work area over an X connection of its
 * own, and passes all three to workAreas(). The connection is opened by the first call that finds
 * a screen, kept for later calls and closed in the destructor. Without it, Qt's available geometry
 * stands in.
 */
#include "platform/linux/QtScreens.h"
#include "platform/linux/EwmhFacts.h"

#include "platform/linux/XcbSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>

using XcbSupport::Reply;

QtScreens::~QtScreens() {
    if (m_connection) xcb_disconnect(m_connection);
}

QRect QtScreens::primaryFrame() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QList<ScreenArea> QtScreens::areas() const {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen goes first. The order is settled before the frames are taken, because the
    // loop at the end uses one index for screens, frames and visible parts.
    if (primary && screens.removeOne(primary)) screens.prepend(primary);
    QList<QRect> frames;
    for (const QScreen* screen : screens) frames.append(screen->geometry());
    if (frames.isEmpty()) return {};

    // The attempt is made once: after a failure later calls go straight to Qt's answer instead of
    // trying to connect again.
    if (!m_triedConnection) {
        m_triedConnection = true;
        m_connection = XcbSupport::connect(&m_root);
    }
    QList<ScreenStrut> struts;
    std::optional<QRect> workArea;
    if (m_connection) {
        // The X server answers all of these itself: one round trip for the lists, one for the struts.
        const xcb_atom_t clientList = XcbSupport::intern(m_connection, "_NET_CLIENT_LIST");
        const xcb_atom_t strutPartial = XcbSupport::intern(m_connection, "_NET_WM_STRUT_PARTIAL");
        const xcb_atom_t workAreaAtom = XcbSupport::intern(m_connection, "_NET_WORKAREA");
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(m_connection, m_root);
        // Lengths in these requests count 32-bit units, while propertyOf() below is given bytes:
        // 4096 ids make 4096 * 4 bytes.
        const xcb_get_property_cookie_t listCookie =
            xcb_get_property(m_connection, 0, m_root, clientList, XCB_ATOM_WINDOW, 0, 4096);
        const xcb_get_property_cookie_t areaCookie =
            xcb_get_property(m_connection, 0, m_root, workAreaAtom, XCB_ATOM_CARDINAL, 0, 4);
        // Both sources are needed: a window manager may put clients inside frames, so they are not
        // children of the root, and a dock it does not manage is missing from the client list. The
        // set asks a window found in both just once.
        QSet<xcb_window_t> candidates;
        if (Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(m_connection, treeCookie, nullptr)}) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) candidates.insert(children[i]);
        }
        if (Reply<xcb_get_property_reply_t> list{xcb_get_property_reply(m_connection, listCookie, nullptr)})
            for (const quint32 id : XcbSupport::propertyOf(list.get(), 4096 * 4).items32()) candidates.insert(id);
        if (Reply<xcb_get_property_reply_t> area{xcb_get_property_reply(m_connection, areaCookie, nullptr)}) {
            // The property holds x, y, width and height for each desktop in turn; the first
            // desktop's four are used.
            if (const QList<quint32> v = XcbSupport::propertyOf(area.get(), 16).items32(); v.size() >= 4)
                workArea = QRect(EwmhFacts::sane(v[0]), EwmhFacts::sane(v[1]), EwmhFacts::sane(v[2]),
                                 EwmhFacts::sane(v[3]));
        }
        // All requests go out before a reply is awaited, so the wait does not grow by a round trip
        // per window.
        QList<xcb_get_property_cookie_t> cookies;
        for (xcb_window_t window : std::as_const(candidates))
            cookies.append(xcb_get_property(m_connection, 0, window, strutPartial, XCB_ATOM_CARDINAL, 0, 12));
        for (const xcb_get_property_cookie_t& cookie : std::as_const(cookies)) {
            Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(m_connection, cookie, nullptr)};
            const QList<quint32> v = XcbSupport::propertyOf(reply.get(), 48).items32();
            // Windows without a full strut of twelve values, which is the usual case, are skipped.
            if (v.size() < 12) continue;
            // Any client may set a strut: bounded before the band arithmetic.
            const auto at = [&v](int i) { return EwmhFacts::sane(v[i]); };
            struts.append({at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11)});
        }
    }
    const QList<QRect> visible = workAreas(frames, struts, workArea);
    QList<ScreenArea> result;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Qt knows the primary screen's available part from the window manager too.
        QRect usable = visible[i];
        if (!m_connection) usable = screens[i]->availableGeometry();
        result.append({frames[i], usable});
    }
    return result;
}
