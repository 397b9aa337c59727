/*
 * Answers questions about the windows of an EWMH desktop and asks its window manager to move,
 * activate or close them. The first question opens the connections through reader(): one for
 * reading, one for activation and closing, and, on the object's own thread, one whose events
 * become signals. The reading and activating methods lock their connection's mutex for a whole
 * exchange of requests and replies. Moves borrow an XcbFrameMover from a pool, so moves of
 * different windows can run side by side. A move that did not land is handed to the object's
 * thread, which watches whether it still does.
 */
#include "platform/linux/XcbWindowServer.h"

#include "platform/WindowIconData.h"

#include "platform/linux/EwmhFacts.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowIdentity.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using XcbSupport::Reply;

// The values index both kAtomNames and Connection::atoms, so a new entry goes at the same place in
// the name table and before AtomCount. For example StateHidden is 6, and kAtomNames[6] is
// "_NET_WM_STATE_HIDDEN". An entry without a name would leave a null pointer for strlen() in
// open().
enum Atom {
    ClientList,
    ClientListStacking,
    ActiveWindow,
    NetWmName,
    NetWmWindowType,
    NetWmState,
    StateHidden,
    StateFullscreen,
    StateSkipTaskbar,
    StateMaximizedVert,
    StateMaximizedHorz,
    FrameExtents,
    GtkApplicationId,
    KdeApplicationId,
    TolvaneTimestamp,
    CloseWindow,
    StateAbove,
    NetWmDesktop,
    NetCurrentDesktop,
    WindowOpacity,
    NetWmIcon,
    CompoundText,
    GtkFrameExtents,
    NetSupported,
    RequestFrameExtents,
    NetWorkarea,
    AtomCount
};

constexpr std::array<const char*, AtomCount> kAtomNames = {
    "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",
    "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_FRAME_EXTENTS",
    "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_TOLVANE_TIMESTAMP",
    "_NET_CLOSE_WINDOW", "_NET_WM_STATE_ABOVE", "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP", "_NET_WM_WINDOW_OPACITY", "_NET_WM_ICON",
    "COMPOUND_TEXT", "_GTK_FRAME_EXTENTS", "_NET_SUPPORTED",
    "_NET_REQUEST_FRAME_EXTENTS", "_NET_WORKAREA",
};

// The types read() can turn into names. The order carries no meaning here, as open() files each
// name under its atom.
constexpr std::array<const char*, 14> kWindowTypeNames = {
    "_NET_WM_WINDOW_TYPE_NORMAL",  "_NET_WM_WINDOW_TYPE_DIALOG",        "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",          "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",   "_NET_WM_WINDOW_TYPE_DND",
};

// The EWMH source indication for pagers: the request stands for a direct action of the user, not
// for an application's own wish.
constexpr quint32 kSourcePager = 2;
constexpr quint32 kAllDesktops = 0xFFFFFFFFu;
// Long enough for any title or list we read; the server cuts longer values.
constexpr quint32 kMaxLongs = 1u << 16;
// A title is read a little past its cap, so a character the cap splits is seen whole and dropped.
const quint32 kTitleLongs = XcbSupport::propertyLongs(EwmhFacts::kMaxTitleBytes + 1);

// The cap equals what property() asks for by default, 65536 units or 262144 bytes, so nothing
// requested that way is cut. A property whose format is not 32 gives an empty list.
QList<quint32> cardinals(const xcb_get_property_reply_t* reply) {
    return XcbSupport::propertyOf(reply, qsizetype(kMaxLongs) * 4).items32();
}

// A property of exactly `count` 32-bit values; none when it holds more or fewer.
QList<quint32> exactly(const xcb_get_property_reply_t* reply, qsizetype count) {
    // A longer value fails whole(). If four units were requested and the property holds five, four
    // items arrive but bytesAfter is 4, so the result is empty instead of a plausible first part.
    const XcbSupport::Property p = XcbSupport::propertyOf(reply, count * 4);
    QList<quint32> items = p.items32();
    return p.whole() && items.size() == count ? items : QList<quint32>();
}

// Text has format 8. A client that stored 16-bit or 32-bit items under a text property gives an
// empty string, so its numbers are not read as characters.
QByteArray bytes(const xcb_get_property_reply_t* reply) {
    const XcbSupport::Property p = XcbSupport::propertyOf(reply, qsizetype(kMaxLongs) * 4);
    return p.format == 8 ? p.bytes : QByteArray();
}

}  // namespace

// One connection to the X server with its atoms looked up in advance. It is made through open():
// read() uses `identities` without a test, and the atoms are zero until then.
struct XcbWindowServer::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t own = 0;  // a window of our own, for server timestamps
    std::array<xcb_atom_t, AtomCount> atoms{};
    QHash<xcb_atom_t, QString> typeNames;
    std::optional<XcbWindowIdentity> identities;
    // The methods here do not take it. A caller locks it before the first request and holds it
    // until the last reply. On the activator this also keeps one thread's serverTime() from
    // discarding the event another thread waits for. The watcher goes without it, as its users run
    // on the object's thread.
    mutable QMutex mutex;

    // The server destroys what a client made when its connection closes, so the window in `own`
    // needs no call of its own.
    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    // Gives none where XcbSupport::connect() gives none. A connection that uses serverTime() or
    // awaits an answer on its own window needs `withOwnWindow`; plain readers do without it.
    static std::unique_ptr<Connection> open(bool withOwnWindow) {
        xcb_window_t root = 0;
        xcb_connection_t* c = XcbSupport::connect(&root);
        if (!c) return nullptr;
        auto conn = std::make_unique<Connection>();
        conn->c = c;
        conn->root = root;
        conn->identities.emplace(c);

        // All 40 names are sent before the first reply is awaited, which costs one round trip
        // instead of 40. The 0 in each request (only_if_exists) lets the server create an unknown
        // atom, so a property a client first uses later already has its number here.
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, std::strlen(kAtomNames[i]), kAtomNames[i]);
        std::array<xcb_intern_atom_cookie_t, kWindowTypeNames.size()> typeCookies{};
        for (size_t i = 0; i < kWindowTypeNames.size(); ++i)
            typeCookies[i] = xcb_intern_atom(c, 0, std::strlen(kWindowTypeNames[i]), kWindowTypeNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
            conn->atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        for (size_t i = 0; i < kWindowTypeNames.size(); ++i) {
            Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, typeCookies[i], nullptr));
            if (r) conn->typeNames.insert(r->atom, QString::fromLatin1(kWindowTypeNames[i]));
        }
        if (withOwnWindow) {
            conn->own = xcb_generate_id(c);
            const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // The window is never mapped and serves as a holder of properties. Its event mask is
            // given at creation, so there is no moment in which a property change on it would go
            // unreported.
            xcb_create_window(c, XCB_COPY_FROM_PARENT, conn->own, conn->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
        return conn;
    }

    xcb_atom_t atom(Atom a) const { return atoms[a]; }

    // Sends the request without waiting. `longs` counts 32-bit units whatever the property's
    // format is, and a missing property gives a reply of type none, not an error.
    xcb_get_property_cookie_t property(xcb_window_t w, xcb_atom_t a, xcb_atom_t type = XCB_ATOM_ANY,
                                       quint32 longs = kMaxLongs) const {
        return xcb_get_property(c, 0, w, a, type, 0, longs);
    }

    // Waits for the reply, so each call costs a round trip and shows the property as it stands
    // now. The waiting loops in activate() depend on that.
    QList<quint32> rootCardinals(Atom a) const {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, property(root, atom(a)), nullptr));
        return cardinals(r.get());
    }

    // Sends a client message to the root window, where the window manager listens.
    bool sendToRoot(xcb_window_t window, xcb_atom_t type, const std::array<quint32, 5>& data) const {
        return XcbSupport::sendToRoot(c, root, window, type, data);
    }

    // Asks for the attributes because the server answers that for any live window, whether mapped
    // or managed. A broken connection brings no reply either and counts as not existing.
    bool exists(xcb_window_t w) const {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error));
        std::free(error);
        return bool(r);
    }

    // The server's current time: touch a property of our own window and read the event's stamp.
    xcb_timestamp_t serverTime() const {
        if (!own) return XCB_CURRENT_TIME;
        // Appending zero bytes leaves the value as it is, yet the server still sends a
        // PropertyNotify stamped with its time. Without a window or an answer within 200 ms the
        // result is XCB_CURRENT_TIME, which is 0.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, own, atom(TolvaneTimestamp), XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 200) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                Reply<xcb_generic_event_t> owned(event);
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notify->window == own) return notify->time;
                }
            }
            if (xcb_connection_has_error(c)) break;
            // The queue is emptied before this wait, since poll() sees the socket alone and not
            // the events xcb has already taken from it. Slices of 20 ms bring the loop back to its
            // time limit and its error test even when nothing arrives.
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return XCB_CURRENT_TIME;
    }

    QList<WindowFacts> read(const QList<quint64>& windows) const;
    QList<OnScreenWindow> readOnScreen(const QList<quint64>& windows) const;
};

// The caller holds the mutex. Windows that vanished are left out, so the result keeps the order of
// `windows` but may be shorter: match entries by WindowFacts::window, not by index.
QList<WindowFacts> XcbWindowServer::Connection::read(const QList<quint64>& windows) const {
    // The append below fills these by position. Most fields share one cookie type, so two of them
    // swapped would still compile and put one property's value in another's place.
    struct Cookies {
        xcb_get_property_cookie_t netName, name, type, transient, state, extents, wmClass, gtkId, kdeId;
        xcb_get_property_cookie_t shadow, desktop;
        XcbWindowIdentity::Question identity;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // Send everything first and read afterwards: one round trip for the whole list.
    QList<Cookies> cookies;
    cookies.reserve(windows.size());
    for (quint64 id : windows) {
        const auto w = xcb_window_t(id);
        cookies.append({property(w, atom(NetWmName), XCB_ATOM_ANY, kTitleLongs),
                        property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, kTitleLongs),
                        property(w, atom(NetWmWindowType)), property(w, XCB_ATOM_WM_TRANSIENT_FOR),
                        property(w, atom(NetWmState)), property(w, atom(FrameExtents)),
                        property(w, XCB_ATOM_WM_CLASS), property(w, atom(GtkApplicationId)),
                        property(w, atom(KdeApplicationId)),
                        property(w, atom(GtkFrameExtents), XCB_ATOM_CARDINAL, 4),
                        property(w, atom(NetWmDesktop), XCB_ATOM_CARDINAL, 1), identities->ask(w), xcb_get_geometry(c, w),
                        xcb_translate_coordinates(c, w, root, 0, 0)});
    }
    QList<WindowFacts> out;
    out.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        // Set by any failed request. A window closed halfway through the list of requests answers
        // the early ones and fails the later ones, and such a half-read window is dropped whole. A
        // property that is merely absent does not set it.
        bool gone = false;
        auto take = [&](xcb_get_property_cookie_t cookie) {
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
            if (error) gone = true;
            std::free(error);
            return r;
        };
        // Every reply is collected even after an error, so none is left behind in the queue.
        auto netName = take(k.netName), name = take(k.name), type = take(k.type), transient = take(k.transient),
             state = take(k.state), extents = take(k.extents), wmClass = take(k.wmClass), gtkId = take(k.gtkId),
             kdeId = take(k.kdeId), shadow = take(k.shadow), desktop = take(k.desktop);
        const WindowIdentity identity = identities->answer(k.identity);
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, &error));
        if (error) gone = true;
        std::free(error);
        error = nullptr;
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, k.origin, &error));
        if (error) gone = true;
        std::free(error);
        if (gone || !geometry || !origin) continue;

        WindowFacts f;
        f.window = windows[i];
        f.pid = identity.process;
        f.client = identity.client;
        f.title = EwmhFacts::title(bytes(netName.get()), bytes(name.get()),
                                   EwmhFacts::legacyEncoding(name ? name->type : 0, atom(CompoundText)));
        QStringList types;
        // A type outside kWindowTypeNames becomes an empty string and keeps its place, as clients
        // list their types in order of preference.
        for (quint32 t : cardinals(type.get())) types.append(typeNames.value(t));
        // The property must really hold a window id. The id itself is not looked at, so a dialog
        // that names the root or 0 counts as transient too.
        const bool isTransient = transient && transient->type == XCB_ATOM_WINDOW &&
                                 !cardinals(transient.get()).isEmpty();
        f.kind = EwmhFacts::kindOf(types, isTransient);
        const QList<quint32> states = cardinals(state.get());
        f.minimized = states.contains(atom(StateHidden));
        f.fullscreen = states.contains(atom(StateFullscreen));
        f.skipTaskbar = states.contains(atom(StateSkipTaskbar));
        f.maximizedVertically = states.contains(atom(StateMaximizedVert));
        f.maximizedHorizontally = states.contains(atom(StateMaximizedHorz));
        const QList<quint32> netExtents = cardinals(extents.get());
        // The position comes from the translated origin because the x and y of the geometry reply
        // count from the parent, which under most managers is the frame and not the root. A shadow
        // property that does not hold exactly four values is passed on as an empty list.
        f.frame = EwmhFacts::visibleFrame(
            EwmhFacts::outerFrame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, netExtents),
            netExtents, exactly(shadow.get(), 4));
        // A window without the property, or with more than one value in it, keeps the default of
        // WindowFacts::desktop.
        if (const QList<quint32> onDesktop = exactly(desktop.get(), 1); !onDesktop.isEmpty()) f.desktop = onDesktop.first();
        const auto [instance, className] = EwmhFacts::wmClass(bytes(wmClass.get()));
        f.classInstance = instance;
        f.className = className;
        f.applicationId = EwmhFacts::applicationId(bytes(gtkId.get()), bytes(kdeId.get()));
        out.append(std::move(f));
    }
    return out;
}

XcbWindowServer::XcbWindowServer(QObject* parent) : WindowServer(parent) {}

// Opens the connections on the first question, from whichever thread asks it; others wait in
// call_once until that is done. The attempt is made once: after a failure, or once the connection
// has broken, every later call gives none. The pointer stays owned by this object, and the caller
// locks its mutex before use.
XcbWindowServer::Connection* XcbWindowServer::reader() const {
    std::call_once(m_opened, [this] {
        // Under Wayland the X server sees only the X clients: a partial list would mislead.
        if (XcbSupport::isWaylandSession()) return;
        auto* self = const_cast<XcbWindowServer*>(this);
        self->m_reader = Connection::open(false);
        if (!m_reader) return;
        // A connection of its own, because activate() keeps the mutex while it waits for the
        // window manager and readers must not wait with it. If it cannot be opened, reading still
        // works and activator() gives none.
        self->m_activator = Connection::open(true);
        // The watcher's notifier belongs to this object's thread.
        QMetaObject::invokeMethod(self, &XcbWindowServer::startWatching, Qt::QueuedConnection);
    });
    return m_reader && !xcb_connection_has_error(m_reader->c) ? m_reader.get() : nullptr;
}

// reader() comes first because it is what opens the activator.
XcbWindowServer::Connection* XcbWindowServer::activator() const {
    if (!reader()) return nullptr;
    return m_activator && !xcb_connection_has_error(m_activator->c) ? m_activator.get() : nullptr;
}

void XcbWindowServer::startWatching() {
    if (m_watcher) return;
    // Events get their own connection, apart from the ones that block for replies or throw events
    // away, as serverTime() does.
    m_watcher = Connection::open(false);
    if (!m_watcher) return;
    // Substructure: unmanaged windows (override-redirect) mapped or restacked over the others.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_watcher->c, m_watcher->root, XCB_CW_EVENT_MASK, &mask);
    // One round trip: every change after this call is seen.
    std::free(xcb_get_input_focus_reply(m_watcher->c, xcb_get_input_focus(m_watcher->c), nullptr));
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_watcher->c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbWindowServer::readEvents);
}

XcbWindowServer::~XcbWindowServer() = default;

// Empties the queue first and emits afterwards, so a burst is reported once: three changes of the
// active window in one go give one activeWindowChanged() and one stackingChanged(0). The 0 stands
// for the managed windows' order, while an unmanaged window is named by its id.
void XcbWindowServer::readEvents() {
    bool changed = false;
    bool restacked = false;
    bool lateMoveSeen = false;
    QList<quint32> unmanaged;
    // Runs until nothing is left, because the notifier tells of new data on the socket and not of
    // events xcb already holds.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_watcher->c)) {
        Reply<xcb_generic_event_t> owned(event);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->atom == m_watcher->atom(ActiveWindow)) changed = true;
            if (notify->atom == m_watcher->atom(ClientListStacking)) restacked = true;
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // Managed windows show up through the client lists, so just the override-redirect ones
            // are collected. A window under watchLateMove() reports the same change a second time
            // under its own id; the test for the root drops that copy.
            if (notify->override_redirect && notify->event == m_watcher->root && !unmanaged.contains(notify->window))
                unmanaged << notify->window;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            // A window or frame moved while a refused move may still land.
            if (!m_lateMoves.isEmpty()) lateMoveSeen = true;
            // Moves and resizes come this way too: only a new place in the stack counts.
            auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (!notify->override_redirect || notify->event != m_watcher->root) break;
            // above_sibling is the window directly beneath this one. A popup first seen above
            // window 40 is reported, dragging it sends 40 again and is not, and raising it above
            // window 52 is. The map is updated after the comparison, or nothing would ever count
            // as moved.
            const auto seen = m_aboveOf.constFind(notify->window);
            const bool moved = seen == m_aboveOf.constEnd() || *seen != notify->above_sibling;
            m_aboveOf.insert(notify->window, notify->above_sibling);
            if (moved && !unmanaged.contains(notify->window)) unmanaged << notify->window;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Window ids are reused, so a later window must not be compared with the place of a
            // dead one. It also keeps the map from growing.
            m_aboveOf.remove(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        default: break;
        }
    }
    // The socket of a broken connection stays readable, and the notifier would fire without end.
    if (xcb_connection_has_error(m_watcher->c)) m_notifier->setEnabled(false);
    // All watched windows are looked at, since the event may name the manager's frame and not the
    // client window inside it. keys() gives a copy, which checkLateMoves() needs because it
    // removes entries on the way.
    if (lateMoveSeen) checkLateMoves(m_lateMoves.keys());
    if (changed) emit activeWindowChanged();
    if (changed || restacked) emit stackingChanged(0);
    for (quint32 window : std::as_const(unmanaged)) emit stackingChanged(window);
}

bool XcbWindowServer::isAvailable() const { return reader() != nullptr; }

bool XcbWindowServer::isTrusted() const {
    Connection* x = reader();
    if (!x) return false;
    QMutexLocker lock(&x->mutex);
    // A compliant window manager names a child window that names itself back.
    return XcbSupport::windowManagerCheck(x->c, x->root) != 0;
}

// Gives the windows from top to bottom: a property holding 5, 9, 7 becomes 7, 9, 5.
QList<quint64> XcbWindowServer::stackingOrder() const {
    Connection* x = reader();
    if (!x) return {};
    QMutexLocker lock(&x->mutex);
    QList<quint32> ids = x->rootCardinals(ClientListStacking);
    // A manager without the stacking list still offers the plain one, which runs from the oldest
    // window to the newest. Reversed like the other, it puts the newest first, an approximation of
    // the real order.
    if (ids.isEmpty()) ids = x->rootCardinals(ClientList);
    QList<quint64> out;
    out.reserve(ids.size());
    // The stacking list runs bottom to top.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) out.append(*it);
    return out;
}

QList<WindowFacts> XcbWindowServer::factsOf(const QList<quint64>& windows) const {
    Connection* x = reader();
    if (!x || windows.isEmpty()) return {};
    QMutexLocker lock(&x->mutex);
    return x->read(windows);
}

// stackingOrder() has released the reader's mutex before factsOf() locks it, which matters as the
// mutex is not recursive. A window closed between the two calls drops out in read().
QList<WindowFacts> XcbWindowServer::windows() const { return factsOf(stackingOrder()); }

std::optional<WindowFacts> XcbWindowServer::facts(quint64 window) const {
    const QList<WindowFacts> read = factsOf({window});
    if (read.isEmpty()) return std::nullopt;
    return read.first();
}

std::optional<quint64> XcbWindowServer::activeWindow() const {
    Connection* x = reader();
    if (!x) return std::nullopt;
    QMutexLocker lock(&x->mutex);
    const QList<quint32> active = x->rootCardinals(ActiveWindow);
    // Managers write 0 when no window has the focus, which is the same to the caller as a missing
    // property.
    if (active.isEmpty() || active.first() == 0) return std::nullopt;
    return active.first();
}

std::optional<WindowIconImage> XcbWindowServer::windowIcon(quint64 window, int preferredSize) const {
    Connection* connection = reader();
    if (!connection) return std::nullopt;
    QMutexLocker lock(&connection->mutex);
    const Connection& x = *connection;
    // Several sizes of up to 1024 pixels square fit in 16 MB.
    constexpr quint32 kIconLongs = 1u << 22;
    // Each image takes two values for its size and one for each pixel. At 1024 by 1024 that is
    // 1048578 values, so three such images fit in the 4194304 asked for. A longer property gives
    // its first part, whose last image may be incomplete.
    const auto icon = XcbSupport::readProperty(x.c, xcb_window_t(window), x.atom(NetWmIcon), XCB_ATOM_CARDINAL,
                                              qsizetype(kIconLongs) * 4);
    if (!icon || icon->format != 32) return std::nullopt;
    const QList<quint32> values = icon->items32();
    return WindowIconData::pick(values.constData(), values.size(), preferredSize);
}

// None both when the window is gone and when its facts carry no frame.
std::optional<QRect> XcbWindowServer::frame(quint64 window) const {
    const std::optional<WindowFacts> f = facts(window);
    if (!f) return std::nullopt;
    return f->frame;
}

std::optional<WindowSizeHints> XcbWindowServer::sizeHints(quint64 window) const {
    Connection* connection = reader();
    if (!connection) return std::nullopt;
    QMutexLocker lock(&connection->mutex);
    const Connection& x = *connection;
    const auto w = xcb_window_t(window);
    // WM_NORMAL_HINTS is 18 values; an older client's 15 still carry the aspect ratio.
    const auto normalCookie = x.property(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_ANY, 18);
    const auto extentsCookie = x.property(w, x.atom(FrameExtents), XCB_ATOM_CARDINAL, 4);
    const auto shadowCookie = x.property(w, x.atom(GtkFrameExtents), XCB_ATOM_CARDINAL, 4);
    const auto geometryCookie = xcb_get_geometry(x.c, w);
    const auto originCookie = xcb_translate_coordinates(x.c, w, x.root, 0, 0);
    Reply<xcb_get_property_reply_t> normal(xcb_get_property_reply(x.c, normalCookie, nullptr));
    Reply<xcb_get_property_reply_t> extents(xcb_get_property_reply(x.c, extentsCookie, nullptr));
    Reply<xcb_get_property_reply_t> shadow(xcb_get_property_reply(x.c, shadowCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(x.c, originCookie, nullptr));
    // Checked after all five replies are in, so none stays behind in the connection. The three
    // properties may be missing; without the geometry or the origin there is nothing to measure
    // against.
    if (!geometry || !origin) return std::nullopt;
    const QList<quint32> normalHints = XcbSupport::propertyOf(normal.get(), 18 * 4).items32();
    const QList<quint32> netExtents = exactly(extents.get(), 4);
    const QRect client(EwmhFacts::sanePosition(origin->dst_x), EwmhFacts::sanePosition(origin->dst_y),
                       EwmhFacts::sane(geometry->width), EwmhFacts::sane(geometry->height));
    // An aspect ratio with a base size is read one way by some managers and the other way by
    // others: fit the window as its manager will hold it.
    const EwmhFacts::AspectReading reading = EwmhFacts::aspectReading(
        normalHints, client.size(),
        EwmhFacts::sizeHints(normalHints).aspectBase.isNull() ? QString()
                                                              : XcbGrabCheck::windowManagerName(x.c, x.root));
    // The hints were parsed once above just to see whether they hold an aspect base, so that the
    // manager's name is asked of the server only when the reading depends on it. This second pass
    // applies the reading chosen.
    WindowSizeHints hints = EwmhFacts::sizeHints(normalHints, reading);
    const QRect visible = EwmhFacts::visibleFrame(
        EwmhFacts::outerFrame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, netExtents), netExtents,
        exactly(shadow.get(), 4));
    // The distance from the client area to the visible frame on each side. With the client
    // spanning 100 to 899 and the visible frame 96 to 903, left and right are both 4. They turn
    // negative when the visible frame lies inside the client area, as with shadows the client
    // draws itself. QRect's inclusive right and bottom cancel out in the subtraction.
    hints.frame = QMargins(client.left() - visible.left(), client.top() - visible.top(),
                           visible.right() - client.right(), visible.bottom() - client.bottom());
    return hints;
}

// Lends a mover and marks the window as moving. Each success must be followed by returnMover() for
// the same window, or the next move of that window waits forever. Moves of one window thus run one
// after the other, and the pool grows to the largest number of moves that ran at once.
std::unique_ptr<XcbFrameMover> XcbWindowServer::takeMover(quint64 window) {
    if (!reader()) return nullptr;
    QMutexLocker lock(&m_moversMutex);
    while (m_windowsMoving.contains(window)) m_moverReturned.wait(&m_moversMutex);
    // Marked before the lock is let go for an open: a second move of the window waits from now.
    m_windowsMoving.insert(window);
    if (!m_freeMovers.empty()) {
        std::unique_ptr<XcbFrameMover> mover = std::move(m_freeMovers.back());
        m_freeMovers.pop_back();
        return mover;
    }
    // Opening may take long, and moves of other windows must be able to take and return movers
    // meanwhile.
    lock.unlock();
    std::unique_ptr<XcbFrameMover> mover = XcbFrameMover::open();
    if (mover) return mover;
    lock.relock();
    // The mark is taken back and the waiting threads are woken, so a second move of this window
    // makes its own attempt instead of waiting for a mover that will not come.
    m_windowsMoving.remove(window);
    m_moverReturned.wakeAll();
    return nullptr;
}

void XcbWindowServer::returnMover(quint64 window, std::unique_ptr<XcbFrameMover> mover) {
    QMutexLocker lock(&m_moversMutex);
    m_windowsMoving.remove(window);
    m_freeMovers.push_back(std::move(mover));
    // All are woken because threads waiting for different windows share this condition; waking a
    // single one could pick a thread whose window is still moving.
    m_moverReturned.wakeAll();
}

// Blocks the calling thread while the manager answers. m_lateMoves belongs to the object's thread,
// so it is changed through queued calls, which arrive in the order posted: the old watch is
// dropped before a new one is set.
WindowServer::Status XcbWindowServer::setFrame(quint64 window, const QRect& target) {
    std::unique_ptr<XcbFrameMover> frameMover = takeMover(window);
    if (!frameMover) return Status::Failed;
    // A new move of the window ends the watch for an earlier one landing late.
    QMetaObject::invokeMethod(this, [this, window] { forgetLateMove(window); }, Qt::QueuedConnection);
    const XcbFrameMover::Outcome outcome = frameMover->move(window, target, m_moveAnswerLimitMs);
    returnMover(window, std::move(frameMover));
    m_lastMoveAnswer = outcome.answer;
    // A Refused or Kept outcome whose answer is Limit is returned as Unanswered, and with another
    // answer it is returned as it is. Resizing stays Resizing in both cases. All of these start a
    // watch; the remaining outcomes go straight back to the caller.
    if (outcome.status == Status::Refused || outcome.status == Status::Kept || outcome.status == Status::Resizing) {
        // A manager that carries the move out after all (late, or after a client's redraw) turns
        // the refusal into a move, reported by moveLanded().
        // A window still changing its own size is said so, whatever the manager answered.
        const bool unanswered = outcome.answer == XcbFrameMover::Answer::Limit && outcome.status != Status::Resizing;
        // The lambda runs later on another thread, when `outcome` and the arguments of this call
        // are gone, so it carries copies.
        QMetaObject::invokeMethod(
            this,
            [this, window, target, hints = outcome.normalHints, unanswered, at = outcome.frame] {
                watchLateMove(window, target, hints, unanswered, at);
            },
            Qt::QueuedConnection);
        // Past the limit the manager has said nothing yet: no refusal is known.
        if (unanswered) return Status::Unanswered;
    }
    return outcome.status;
}

// Waits until the window manager has worked through the requests sent before this call, by asking
// it something and awaiting the answer. It returns in the same way when the manager answers, does
// not support the question or takes longer than kManagerAnswerLimitMs, so callers cannot take the
// return as proof.
void XcbWindowServer::awaitManager() {
    if (!reader()) return;
    // Opened on first need, and apart from the activator, so this wait and a long activation do
    // not hold each other up.
    std::call_once(m_askerOpened, [this] { m_asker = Connection::open(true); });
    Connection* asker = m_asker.get();
    if (!asker || xcb_connection_has_error(asker->c)) return;
    QMutexLocker lock(&asker->mutex);
    Connection& x = *asker;
    // Answers to a question that ran out of time are no answer to this one.
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) std::free(event);
    // Only a manager that answers _NET_REQUEST_FRAME_EXTENTS says when it has handled what came first.
    if (!x.rootCardinals(NetSupported).contains(x.atom(RequestFrameExtents))) return;
    // The question is about our own window, so the answer arrives there as a change of
    // _NET_FRAME_EXTENTS. Writing the same value again is also notified, so repeated questions
    // work.
    if (!x.sendToRoot(x.own, x.atom(RequestFrameExtents), {0, 0, 0, 0, 0})) return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kManagerAnswerLimitMs && !xcb_connection_has_error(x.c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
            Reply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == x.own && notify->atom == x.atom(FrameExtents)) return;
        }
        // At least 1 ms: a negative time would make poll() wait without limit if the deadline
        // passed after the loop's test, and 0 would not wait at all.
        pollfd fd{xcb_get_file_descriptor(x.c), POLLIN, 0};
        ::poll(&fd, 1, int(qMax<qint64>(1, kManagerAnswerLimitMs - timer.elapsed())));
    }
}

// The property holds four values for each desktop: x, y, width and height. For desktop 2 the list
// must have at least 12 values, and those at 8 to 11 are used. Without a current desktop the first
// one is taken.
std::optional<QRect> XcbWindowServer::workArea() const {
    Connection* x = reader();
    if (!x) return std::nullopt;
    QMutexLocker lock(&x->mutex);
    const QList<quint32> areas = x->rootCardinals(NetWorkarea);
    const QList<quint32> current = x->rootCardinals(NetCurrentDesktop);
    const qsizetype desktop = current.isEmpty() ? 0 : qsizetype(current.first());
    // The test for a negative number matters where qsizetype has 32 bits, as 0xFFFFFFFF becomes -1
    // there.
    if (desktop < 0 || areas.size() < (desktop + 1) * 4) return std::nullopt;
    const qsizetype at = desktop * 4;
    const QRect area(EwmhFacts::sanePosition(qint32(areas[at])), EwmhFacts::sanePosition(qint32(areas[at + 1])),
                     EwmhFacts::sane(areas[at + 2]), EwmhFacts::sane(areas[at + 3]));
    if (area.isEmpty()) return std::nullopt;
    return area;
}

void XcbWindowServer::watchLateMove(quint64 window, const QRect& target, const QList<quint32>& normalHints,
                                    bool unanswered, const std::optional<QRect>& decidedAt) {
    if (!m_watcher) return;
    const auto w = xcb_window_t(window);
    // Replaces an earlier watch of the same window, with a fresh deadline.
    m_lateMoves.insert(w, {target, normalHints, QDeadlineTimer(kLateMoveWatchMs), unanswered, decidedAt});
    // The frame's changes come through the root's substructure; the window's own through this.
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_watcher->c, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_watcher->c);
    // It may have landed between the refusal and now.
    checkLateMoves({w});
    // The extra 10 ms let the deadline pass before it is tested. The test is needed because a
    // timer cannot be tied to its watch: one left over from a replaced watch finds a later
    // deadline and leaves the new watch alone.
    QTimer::singleShot(kLateMoveWatchMs + 10, this, [this, w] {
        const auto late = m_lateMoves.constFind(w);
        if (late != m_lateMoves.constEnd() && late->until.hasExpired()) forgetLateMove(w);
    });
}

// Does nothing for a window that is not watched, so setFrame() can post it before every move.
void XcbWindowServer::forgetLateMove(quint64 window) {
    const auto w = xcb_window_t(window);
    if (!m_lateMoves.remove(w) || !m_watcher) return;
    const quint32 none = 0;
    // Clears this connection's selection on the window and no other client's; the one on the root
    // stays. If the window is already destroyed, the error arrives as an event of type 0, which
    // readEvents() skips.
    xcb_change_window_attributes(m_watcher->c, w, XCB_CW_EVENT_MASK, &none);
    xcb_flush(m_watcher->c);
}

// Compares each watched window with its target. A window that reached it is forgotten and reported
// by moveLanded(), one that is gone is forgotten silently, and one that is elsewhere stays watched
// until its deadline.
void XcbWindowServer::checkLateMoves(const QList<quint32>& windows) {
    for (quint32 w : windows) {
        const auto late = m_lateMoves.find(w);
        if (late == m_lateMoves.end()) continue;
        // Copied because forgetLateMove() removes the entry before the signal is emitted.
        const QRect target = late->target;
        const std::optional<QRect> now = frame(w);
        if (now && !EwmhFacts::frameReached(*now, target, late->normalHints)) {
            // The manager acted on a move it had not answered, and not as asked: its answer is no.
            if (late->unanswered && late->decidedAt && *now != *late->decidedAt) {
                // Cleared first, so the refusal is reported once. The watch goes on, and the
                // window may still land. `late` is not used after the signal, as a slot may change
                // the map.
                late->unanswered = false;
                emit moveRefused(w, target);
            }
            continue;
        }
        forgetLateMove(w);
        if (now) emit moveLanded(w, target);
    }
}

// Holds the activator's mutex throughout, including up to three waits of kActivationLimitMs each:
// for the desktop, for the activation and for a second try after mapping. Other activations and
// close requests queue up behind it.
WindowServer::Status XcbWindowServer::activate(quint64 window) {
    Connection* connection = activator();
    if (!connection) return Status::Failed;
    QMutexLocker lock(&connection->mutex);
    Connection& x = *connection;
    const auto w = xcb_window_t(window);
    if (!x.exists(w)) return Status::InvalidWindow;
    // One timestamp serves every message of this call. Managers compare it with the user's latest
    // input when they decide whether a window may take the focus.
    const xcb_timestamp_t time = x.serverTime();
    const auto firstOf = [](const QList<quint32>& values) { return values.isEmpty() ? std::optional<quint32>() : values.first(); };
    const auto windowCardinal = [&](Atom a) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(x.c, x.property(w, x.atom(a)), nullptr));
        return cardinals(r.get());
    };
    const auto hidden = [&] { return windowCardinal(NetWmState).contains(x.atom(StateHidden)); };
    // Looks every 10 ms, as the window manager answers on its own time.
    const auto waitFor = [&](const std::function<bool()>& done) {
        // Each wait has its own limit. The condition is tested before the clock, so one that
        // already holds costs no sleep.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() >= kActivationLimitMs || xcb_connection_has_error(x.c)) return false;
            ::usleep(10 * 1000);
        }
        return true;
    };
    // In a pager's order: to the window's desktop first, then the activation. Mapped from
    // another desktop, some managers (metacity) bring the window over to the current one.
    const std::optional<quint32> onDesktop = firstOf(windowCardinal(NetWmDesktop));
    const std::optional<quint32> current = firstOf(x.rootCardinals(NetCurrentDesktop));
    // A window on desktop 2 while 0 is current needs the switch. One shown on all desktops does
    // not, and when either number is unknown the step is skipped and the choice is left to the
    // manager.
    if (onDesktop && current && *onDesktop != *current && *onDesktop != kAllDesktops) {
        if (!x.sendToRoot(x.root, x.atom(NetCurrentDesktop), {*onDesktop, time, 0, 0, 0})) return Status::Failed;
        // The result is not looked at: if the switch does not show in time, the activation is
        // still tried.
        waitFor([&] { return firstOf(x.rootCardinals(NetCurrentDesktop)) == onDesktop; });
    }
    const auto askActive = [&] {
        // EWMH expects the window active at the moment, or 0, in the third place. It is read anew
        // for each request, as the second try may find another one.
        return x.sendToRoot(w, x.atom(ActiveWindow), {kSourcePager, time, firstOf(x.rootCardinals(ActiveWindow)).value_or(0), 0, 0});
    };
    // Being named active is not enough, since a window still marked hidden has not been restored.
    const auto isActive = [&] { return firstOf(x.rootCardinals(ActiveWindow)) == w && !hidden(); };
    // A message may fail because the window closed in the meantime, so exists() tells that case
    // from a real failure. The later returns do the same.
    if (!askActive()) return x.exists(w) ? Status::Failed : Status::InvalidWindow;
    if (waitFor(isActive)) return Status::Done;
    if (!x.exists(w)) return Status::InvalidWindow;
    if (hidden()) {
        // A manager that does not restore a minimised window it is asked to activate: an
        // iconic window returns to normal state when mapped, here on its own desktop.
        Reply<xcb_generic_error_t> error(xcb_request_check(x.c, xcb_map_window_checked(x.c, w)));
        // XCB_WINDOW is xcb's name for the BadWindow error code, so here the window closed before
        // it could be mapped.
        if (error) return error->error_code == XCB_WINDOW ? Status::InvalidWindow : Status::Failed;
        if (!askActive()) return x.exists(w) ? Status::Failed : Status::InvalidWindow;
        if (waitFor(isActive)) return Status::Done;
    }
    return x.exists(w) ? Status::Refused : Status::InvalidWindow;
}

// Done means that the request was sent, not that the window closed: the application may ask the
// user first or decline.
WindowServer::Status XcbWindowServer::requestClose(quint64 window) {
    Connection* connection = activator();
    if (!connection) return Status::Failed;
    QMutexLocker lock(&connection->mutex);
    Connection& x = *connection;
    const auto w = xcb_window_t(window);
    if (!x.exists(w)) return Status::InvalidWindow;
    // The time comes first and the source second here, the other way round than in the activation
    // message.
    if (!x.sendToRoot(w, x.atom(CloseWindow), {x.serverTime(), kSourcePager, 0, 0, 0}))
        return x.exists(w) ? Status::Failed : Status::InvalidWindow;
    return Status::Done;
}

// Keeps the order of `windows` and leaves out those that cannot be seen at the moment. The caller
// holds the mutex, as for read().
QList<OnScreenWindow> XcbWindowServer::Connection::readOnScreen(const QList<quint64>& windows) const {
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t state, desktop, opacity;
    };
    const QList<quint32> current = rootCardinals(NetCurrentDesktop);
    QList<Cookies> cookies;
    cookies.reserve(windows.size());
    for (quint64 id : windows) {
        const auto w = xcb_window_t(id);
        cookies.append({xcb_get_window_attributes(c, w), property(w, atom(NetWmState)), property(w, atom(NetWmDesktop)),
                        property(w, atom(WindowOpacity))});
    }
    QList<OnScreenWindow> out;
    // read() sends and collects its own requests while the ones above are still open. This works
    // because xcb files replies by request and hands each out when its cookie is asked for.
    const QList<WindowFacts> facts = read(windows);
    QHash<quint64, WindowFacts> factsOf;
    // read() leaves out vanished windows, so its result cannot be matched with `windows` by index.
    for (const WindowFacts& f : facts) factsOf.insert(f.window, f);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, k.state, nullptr));
        Reply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(c, k.desktop, nullptr));
        Reply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(c, k.opacity, nullptr));
        const auto f = factsOf.constFind(windows[i]);
        // Viewable means that the window and all its ancestors are mapped, so a window whose frame
        // the manager has unmapped is dropped as well. The four replies are collected before this
        // point, so skipping leaves none behind.
        if (f == factsOf.cend() || !f->frame || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const QList<quint32> states = cardinals(state.get());
        if (states.contains(atom(StateHidden))) continue;
        const QList<quint32> onDesktop = cardinals(desktop.get());
        // 0xFFFFFFFF: shown on every desktop.
        if (!onDesktop.isEmpty() && !current.isEmpty() && onDesktop.first() != current.first() &&
            onDesktop.first() != kAllDesktops)
            continue;
        OnScreenWindow w;
        w.window = f->window;
        w.application = applicationKey(*f);
        w.frame = *f->frame;
        w.normalLayer = (f->kind == WindowKind::Standard || f->kind == WindowKind::Dialog) &&
                        !states.contains(atom(StateAbove));
        // The property scales opacity over the full 32-bit range: 0xFFFFFFFF gives 1.0 and
        // 0x80000000 about 0.5. Without it the default of OnScreenWindow::alpha stays.
        if (const QList<quint32> alpha = cardinals(opacity.get()); !alpha.isEmpty())
            w.alpha = double(alpha.first()) / double(0xFFFFFFFFu);
        out.append(w);
    }
    return out;
}

QList<OnScreenWindow> XcbWindowServer::onScreenWindows() const {
    // Read before the lock below, as stackingOrder() locks the same mutex itself. The result keeps
    // its order from top to bottom.
    const QList<quint64> order = stackingOrder();
    Connection* x = reader();
    if (!x || order.isEmpty()) return {};
    QMutexLocker lock(&x->mutex);
    return x->readOnScreen(order);
}
