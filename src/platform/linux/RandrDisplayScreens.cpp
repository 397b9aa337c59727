/*
 * Lists the screens with their ids, names and built-in flag, and tells whether a compositing
 * manager is running. reloadOutputs() fills two tables keyed by output name, and screens() looks
 * up each QScreen's name in them. A separate X connection only delivers the compositor's comings
 * and goings to readCompositorEvents(); the answer itself is asked over Qt's connection in
 * overlaysBlend(). Without Qt's X connection the tables stay empty, ids come from idForName() and
 * overlaysBlend() is false.
 */
#include "platform/linux/RandrDisplayScreens.h"

#include "platform/linux/XcbSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {
// The compositing manager's selection of the screen DISPLAY names (":0.1" is screen 1, else 0).
QByteArray compositorSelection() {
    // For ":0.1" the part after the last colon is "0.1" and its second field "1". For ":0" that
    // field is empty, which toInt() turns into 0.
    const int screen = qEnvironmentVariable("DISPLAY").section(':', -1).section('.', 1, 1).toInt();
    return "_NET_WM_CM_S" + QByteArray::number(screen);
}
}  // namespace

// Exists only once the watch is fully set up, so whoever finds m_compositor set may use the
// connection and the notifier without checking them.
struct RandrDisplayScreens::CompositorWatch {
    xcb_connection_t* c = nullptr;
    quint8 firstEvent = 0;
    xcb_atom_t selection = XCB_ATOM_NONE;
    // The answer last announced, kept so that a signal goes out only when it changes.
    bool blends = false;
    QSocketNotifier* notifier = nullptr;
};

RandrDisplayScreens::RandrDisplayScreens(QObject* parent) : DisplayScreens(parent) {
    reloadOutputs();
    if (!qGuiApp) return;
    watchCompositor();
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // The tables are reloaded before the signal, so a receiver that calls screens() at once
        // finds the new output's id.
        watch(screen);
        reloadOutputs();
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        reloadOutputs();
        emit screensChanged();
    });
}

RandrDisplayScreens::~RandrDisplayScreens() {
    if (!m_compositor) return;
    // The notifier has no parent and watches the connection's socket, so it goes before the
    // disconnect closes that socket.
    delete m_compositor->notifier;
    xcb_disconnect(m_compositor->c);
    delete m_compositor;
}

void RandrDisplayScreens::watchCompositor() {
    // overlaysBlend() is false without Qt's X connection, so there would be no change to follow.
    if (!XcbSupport::qtConnection()) return;
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root, &xcb_xfixes_id);
    if (!c) return;
    // XFixes expects a client to state its version before any other request; selection events
    // exist since version 1.
    XcbSupport::Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    // This data belongs to the connection and must not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!version || !extension || !extension->present) {
        xcb_disconnect(c);
        return;
    }
    auto* watch = new CompositorWatch;
    watch->c = c;
    watch->firstEvent = extension->first_event;
    watch->selection = XcbSupport::intern(c, compositorSelection());
    // The last two events cover a compositor that quits or crashes without handing the selection
    // over.
    xcb_xfixes_select_selection_input(c, root, watch->selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // xcb buffers requests, and nothing sent later on this connection would push this one out.
    xcb_flush(c);
    // Read after the events are asked for; the other order would leave a gap in which a change
    // goes unnoticed.
    watch->blends = overlaysBlend();
    watch->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(watch->notifier, &QSocketNotifier::activated, this, &RandrDisplayScreens::readCompositorEvents);
    m_compositor = watch;
}

void RandrDisplayScreens::readCompositorEvents() {
    CompositorWatch* watch = m_compositor;
    bool seen = false;
    // The queue is emptied each time, because events xcb has already taken off the socket would
    // not wake the notifier again. The mask removes the bit that marks events sent by another
    // client.
    while (XcbSupport::Reply<xcb_generic_event_t> event{xcb_poll_for_event(watch->c)})
        if ((event->response_type & 0x7f) == watch->firstEvent + XCB_XFIXES_SELECTION_NOTIFY) seen = true;
    // The socket of a broken connection stays readable and would wake the notifier without end.
    if (xcb_connection_has_error(watch->c)) watch->notifier->setEnabled(false);
    if (!seen) return;
    const bool blends = overlaysBlend();
    // One compositor replacing another raises events but leaves the answer as it was, so nothing
    // is announced.
    if (blends == watch->blends) return;
    watch->blends = blends;
    emit overlaysBlendChanged();
}

void RandrDisplayScreens::watch(QScreen* screen) {
    // The signal is passed straight on, since screens() reads the geometry afresh and the tables
    // do not depend on it.
    connect(screen, &QScreen::geometryChanged, this, &DisplayScreens::screensChanged);
}

bool RandrDisplayScreens::isBuiltInConnector(const QString& connector) {
    // Only the start of the name counts: "eDP-1" matches, "DP-1" does not.
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (connector.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

bool RandrDisplayScreens::isBuiltIn(const QString& connector, const QString& connectorType) {
    return isBuiltInConnector(connector) || connectorType.compare(QLatin1String("Panel"), Qt::CaseInsensitive) == 0;
}

quint32 RandrDisplayScreens::idForName(const QString& name) {
    // FNV-1a over the UTF-8 name.
    quint32 hash = 2166136261u;
    for (char c : name.toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    // screens() takes 0 to mean that no output was found, so a hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

namespace {
// The atom name a ConnectorType reply holds; empty when the output has no such property.
QString connectorTypeValue(xcb_connection_t* connection, xcb_randr_get_output_property_cookie_t cookie) {
    xcb_randr_get_output_property_reply_t* reply = xcb_randr_get_output_property_reply(connection, cookie, nullptr);
    xcb_atom_t value = XCB_ATOM_NONE;
    // Type, format and count are checked before the data is read as an atom; a missing property or
    // one of another type leaves the value at none.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32 && reply->num_items >= 1)
        value = *reinterpret_cast<const xcb_atom_t*>(xcb_randr_get_output_property_data(reply));
    std::free(reply);
    if (value == XCB_ATOM_NONE) return {};
    xcb_get_atom_name_reply_t* name =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr);
    QString result;
    if (name)
        result = QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
    std::free(name);
    return result;
}
}  // namespace

// Requests to the X server (not to another client), answered at once.
void RandrDisplayScreens::reloadOutputs() {
    // Cleared before anything can fail, so an early return leaves empty tables rather than
    // outdated ids.
    m_outputIds.clear();
    m_connectorTypes.clear();
    xcb_connection_t* connection = XcbSupport::qtConnection();
    if (!connection) return;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root) return;
    // The "current" request returns what the server already knows and does not probe the outputs,
    // which can be slow.
    xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root->root), nullptr);
    if (!resources) return;
    // This points into the resources reply, which is therefore freed only at the end.
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
    QList<xcb_randr_get_output_info_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies << xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp);
    // Drivers that know the connector's kind say so in an atom-valued property.
    static const QByteArray typeName("ConnectorType");
    // The 1 asks for the atom only if it exists already. If no one has created it, no output can
    // have the property, and typeCookies stays empty.
    xcb_intern_atom_reply_t* typeAtom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, typeName.size(), typeName.constData()), nullptr);
    const xcb_atom_t connectorType = typeAtom ? typeAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(typeAtom);
    QList<xcb_randr_get_output_property_cookie_t> typeCookies;
    if (connectorType != XCB_ATOM_NONE)
        for (int i = 0; i < count; ++i)
            typeCookies << xcb_randr_get_output_property(connection, outputs[i], connectorType, XCB_ATOM_ATOM, 0, 1,
                                                         0, 0);
    for (int i = 0; i < count; ++i) {
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(connection, cookies[i], nullptr);
        // Read before the check on info, so the reply is collected even for an output that is
        // skipped.
        const QString type = i < typeCookies.size() ? connectorTypeValue(connection, typeCookies[i]) : QString();
        if (!info) continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                                               xcb_randr_get_output_info_name_length(info));
        m_outputIds.insert(name, outputs[i]);
        if (!type.isEmpty()) m_connectorTypes.insert(name, type);
        std::free(info);
    }
    std::free(resources);
}

bool RandrDisplayScreens::overlaysBlend() const {
    xcb_connection_t* connection = XcbSupport::qtConnection();
    if (!connection) return false;
    const QByteArray name = compositorSelection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A failed request counts as no owner.
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

QList<ScreenOutput> RandrDisplayScreens::screens() const {
    QList<ScreenOutput> list;
    if (!qGuiApp) return list;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QString connector = screen->name();
        // Skipped only if both are empty. A nameless screen with an area stays and, if no output
        // matches, gets the empty name's hash, 2166136261.
        if (connector.isEmpty() && screen->geometry().isEmpty()) continue;
        ScreenOutput output;
        output.id = m_outputIds.value(connector, 0);
        if (output.id == 0) output.id = idForName(connector);
        // Trimming removes the joining space when one part is missing; if both are, the text is
        // empty and the connector name is shown.
        const QString model = (screen->manufacturer() + ' ' + screen->model()).trimmed();
        output.name = model.isEmpty() ? connector : model;
        output.isBuiltIn = isBuiltIn(connector, m_connectorTypes.value(connector));
        output.frame = screen->geometry();
        list << output;
    }
    return list;
}
