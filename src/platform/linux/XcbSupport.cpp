/*
 * Opens X connections within a time limit and wraps the requests made on them: properties, atoms,
 * raw input, XKB state, held modifiers, client process ids and messages to the root window.
 * connect() checks the session and DISPLAY, takes a connection from openConnection() and picks the
 * root; the other helpers mainly work on a connection handed to them and block for the server's
 * answer. Failures come back as null, zero, nullopt or an empty value. The state shared across
 * threads is the connect bound and the opening lock. Modifier watching has an order:
 * watchModifierState() first, then its event base goes to modifierStateOf() with each event.
 */
#include "platform/linux/XcbSupport.h"

#include "platform/LogCategories.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xinput.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace XcbSupport {

// Null before the application object exists or when Qt runs on another platform than X11. The
// connection stays Qt's, so a caller must not disconnect it.
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Either variable is enough: a session type of "wayland" in any letter case, or a WAYLAND_DISPLAY
// that isn't empty.
bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {
std::atomic<int> g_connectBoundMs{kConnectBoundMs};

// Connections open one at a time: libXau reads the authority file into one buffer of its own,
// which two threads opening at once both write. Nothing else is locked while held. Never freed: a
// connect the server never answered may hold it until the process ends.
std::timed_mutex& openingLock() {
    static auto* lock = new std::timed_mutex;
    return *lock;
}

// One connect, handed over by the thread that makes it unless its caller stopped waiting.
struct Attempt {
    // Guards the four fields below. Under it either the maker sets done or the caller sets
    // abandoned first, which settles who has to close the connection.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};
}  // namespace

void setConnectBound(int milliseconds) { g_connectBoundMs = milliseconds; }

// A connection returned here is the caller's to disconnect. It may still be a failed one, since
// xcb_connect reports failure through xcb_connection_has_error and not by a null pointer.
xcb_connection_t* openConnection(const char* display, int* screen) {
    // xcb_connect waits for the server's setup without a limit: a server (or a proxy in front of
    // one) that accepts and never answers would hold the caller for good, the GUI thread and its
    // signal handling with it. The connect runs on a thread of its own, and is given up after the
    // bound (closed once it ends, if ever).
    const std::chrono::milliseconds bound(g_connectBoundMs.load());
    // Shared by both sides because either may finish last: after a timeout the caller is gone
    // while the detached thread still needs the lock and the flag.
    auto attempt = std::make_shared<Attempt>();
    // The name is copied because the caller's string may be gone by the time a late thread reads
    // it. The separate flag keeps a null display, which makes xcb use DISPLAY, apart from an empty
    // name.
    const std::string name = display ? std::string(display) : std::string();
    const bool named = display != nullptr;
    std::thread([attempt, name, named, bound] {
        pthread_setname_np(pthread_self(), "tolvane.xconnect");
        int number = 0;
        xcb_connection_t* c = nullptr;
        {
            // A connect that never got its answer keeps the lock: this one fails in turn.
            std::unique_lock opening(openingLock(), std::defer_lock);
            if (opening.try_lock_for(bound)) c = xcb_connect(named ? name.c_str() : nullptr, &number);
        }
        std::lock_guard guard(attempt->lock);
        // Nobody will collect this connection any more, so the thread that made it closes it;
        // otherwise the socket would leak.
        if (attempt->abandoned) {
            if (c) xcb_disconnect(c);
            return;
        }
        attempt->connection = c;
        attempt->screen = number;
        attempt->done = true;
        attempt->finished.notify_all();
    }).detach();
    std::unique_lock guard(attempt->lock);
    // The predicate covers a connect that finished before the wait began, and spurious wakeups. It
    // is tested once more at the timeout, so a result that arrives just in time is still taken.
    if (!attempt->finished.wait_for(guard, bound, [&] { return attempt->done; })) {
        // Set with the lock still held from the wait, so the thread cannot publish a connection
        // between the timeout and this flag.
        attempt->abandoned = true;
        qCWarning(lcPlatform) << "The X server did not answer a new connection within" << bound.count() << "ms";
        return nullptr;
    }
    // Done without a connection: the thread did not get the opening lock within the bound.
    if (!attempt->connection) return nullptr;
    if (screen) *screen = attempt->screen;
    return attempt->connection;
}

xcb_connection_t* connect(xcb_window_t* root, xcb_extension_t* requiredExtension, InWayland inWayland,
                          int* screenNumber) {
    // In a Wayland session the caller has to ask for XWayland explicitly; an unset or empty
    // DISPLAY is refused in any session.
    if ((inWayland == InWayland::none && isWaylandSession()) || qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screen = 0;
    xcb_connection_t* c = openConnection(nullptr, &screen);
    if (!c) return nullptr;
    bool usable = !xcb_connection_has_error(c);
    if (usable && requiredExtension) {
        // This data is cached in the connection and belongs to xcb, so it must not be freed.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, requiredExtension);
        usable = ext && ext->present;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name chose: ":0.1" gives screen 1, so one step. If the
    // server has fewer screens, rem reaches 0 and the connection is closed below.
    for (int i = 0; usable && i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!usable || !it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    if (root) *root = it.data->root;
    if (screenNumber) *screenNumber = screen;
    return c;
}

// Reads the property twice because the one on the root can outlive the window manager that set it.
// The window it names must carry the same property naming itself; if that window is gone, or its
// id now belongs to something else, the answer is 0.
xcb_window_t windowManagerCheck(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t check = intern(connection, "_NET_SUPPORTING_WM_CHECK");
    if (!check) return 0;
    const auto onRoot = readProperty(connection, root, check, XCB_ATOM_WINDOW, 4);
    const xcb_window_t window = onRoot ? onRoot->items32().value(0) : 0;
    if (!window) return 0;
    const auto self = readProperty(connection, window, check, XCB_ATOM_WINDOW, 4);
    return self && self->items32().value(0) == window ? window : 0;
}

// Copies the value out, so the reply can be freed afterwards; a negative maxBytes means no limit.
// Example: format 16 with value_len 5 claims 10 bytes and a length of 3 carries 12, so 10 are
// taken. With maxBytes 7 that drops to 7, then to 6 for whole items, and cut is set.
Property propertyOf(const xcb_get_property_reply_t* reply, qsizetype maxBytes) {
    Property p;
    if (!reply) return p;
    p.type = reply->type;
    p.bytesAfter = reply->bytes_after;
    // A missing property has type NONE. Type and bytesAfter are filled in already, so the caller
    // can still tell that case from a value of another type.
    if (reply->type == XCB_ATOM_NONE || (reply->format != 8 && reply->format != 16 && reply->format != 32))
        return p;
    p.format = reply->format;
    // value_len counts items; the reply's own length (in 4-byte units) is what it really carries.
    const quint64 claimed = quint64(reply->value_len) * (reply->format / 8);
    const quint64 carried = quint64(reply->length) * 4;
    quint64 take = std::min(claimed, carried);
    if (maxBytes >= 0) take = std::min<quint64>(take, quint64(maxBytes));
    take -= take % (reply->format / 8);
    // Tells only that this copy is shorter than the reply claims. What the server itself held back
    // is in bytesAfter.
    p.cut = take < claimed;
    p.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), qsizetype(take));
    return p;
}

// xcb carries format 32 items as 4 bytes each, unlike Xlib's longs, so they are copied as they
// are. Other formats give an empty list, on which value(0) yields 0.
QList<quint32> Property::items32() const {
    QList<quint32> items;
    if (format != 32 || bytes.size() < 4) return items;
    items.resize(bytes.size() / 4);
    std::memcpy(items.data(), bytes.constData(), size_t(items.size()) * 4);
    return items;
}

// nullopt means the request failed, for instance because the window is gone; a property that isn't
// set still gives a Property, with type NONE. With remove, the server deletes the property only
// once the read reached its end, so a value longer than the limit stays.
std::optional<Property> readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, qsizetype maxBytes, bool remove) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection, xcb_get_property(connection, remove, window, property, type, 0, propertyLongs(maxBytes)),
        nullptr));
    if (!r) return std::nullopt;
    return propertyOf(r.get(), maxBytes);
}

// Creates the atom if the server doesn't know it yet, so NONE means a failed request and not an
// unknown name. Each call costs a round trip.
xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

quint8 selectRawEvents(xcb_connection_t* connection, xcb_window_t root, quint32 mask) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) return 0;
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return 0;
    // The mask has to lie directly behind the head, where xcb reads it; the 1 counts mask words of
    // 4 bytes.
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &selection.head)));
    return error ? 0 : extension->major_opcode;
}

// XKB must be enabled on this connection before the other XKB requests are accepted. The result
// pairs the event base for modifierStateOf() with the modifiers at the start.
std::optional<ModifierWatch> watchModifierState(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present) return std::nullopt;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return std::nullopt;
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_MODIFIER_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_MODIFIER_STATE;
    // A client that turned XKB on gets the core MappingNotify only for the map parts it selected.
    const quint16 map = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection,
        xcb_xkb_select_events_aux_checked(connection, XCB_XKB_ID_USE_CORE_KBD,
                                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0, 0,
                                          map, map, &details)));
    if (error) return std::nullopt;
    // Read after selecting, so a change in between still arrives as an event; the other way round
    // it would be lost.
    Reply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state) return std::nullopt;
    return ModifierWatch{extension->first_event, state->mods};
}

// Opens a connection of its own for the few round trips and closes it again. An empty result
// stands for any failure on the way.
QByteArray keymapSymbolsName() {
    xcb_window_t root = 0;
    xcb_connection_t* c = connect(&root, &xcb_xkb_id);
    if (!c) return {};
    QByteArray name;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    Reply<xcb_xkb_get_names_reply_t> names(
        use && use->supported
            ? xcb_xkb_get_names_reply(c, xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_SYMBOLS),
                                      nullptr)
            : nullptr);
    // Asked for the symbols alone, the value list is that one atom.
    if (names && names->which == XCB_XKB_NAME_DETAIL_SYMBOLS && names->length >= 1) {
        xcb_xkb_get_names_value_list_t list{};
        xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.get()), names->nTypes, names->indicators,
                                            names->virtualMods, names->groupNames, names->nKeys, names->nKeyAliases,
                                            names->nRadioGroups, names->which, &list);
        Reply<xcb_get_atom_name_reply_t> atom(
            list.symbolsName ? xcb_get_atom_name_reply(c, xcb_get_atom_name(c, list.symbolsName), nullptr) : nullptr);
        if (atom) {
            // The claimed length is held to what the reply carries: a 30-byte name is padded to
            // 32, so length is 8 and 30 is kept. The next line caps it at 4096.
            const int length = std::min(xcb_get_atom_name_name_length(atom.get()), int(atom->length * 4));
            name = QByteArray(xcb_get_atom_name_name(atom.get()), std::min(length, 4096));
        }
    }
    xcb_disconnect(c);
    return name;
}

// Naming the modifier part as affected with no details set switches it off. Only state events are
// addressed, so the map events selected by watchModifierState() keep coming. The request has no
// reply, hence the flush.
void unwatchModifierState(xcb_connection_t* connection) {
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_MODIFIER_STATE;
    xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                              &details);
    xcb_flush(connection);
}

// The 0x7f drops the flag of events sent by another client: 213 becomes 85. An event base of 0
// means no watch, so nothing matches.
std::optional<quint8> modifierStateOf(const xcb_generic_event_t* event, quint8 eventBase) {
    if (eventBase == 0 || (event->response_type & 0x7f) != eventBase) return std::nullopt;
    // Every XKB event shares the response type; the second byte says which one it is.
    const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (state->xkbType != XCB_XKB_STATE_NOTIFY) return std::nullopt;
    return state->mods;
}

// Rebuilds both tables from the server. Each is cleared first, so a failed request leaves no old
// keys behind and xMask() then gives 0.
void HeldModifiers::read(xcb_connection_t* connection) {
    m_modifierOf.fill(0);
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (reply) {
        const int perModifier = reply->keycodes_per_modifier;
        // The reply's own length bounds the table: a short reply gives fewer keys, never a read past it.
        const int count = modifierMappingCount(reply.get());
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        // The rows follow the modifier bits in order. With 4 keys per modifier, index 9 is in row
        // 2 and sets bit 4, Control. Code 0 marks an unused slot, and the or keeps a key that is
        // listed under several modifiers. A width of 0 gives a count of 0, so the division is not
        // reached.
        for (int i = 0; i < count; ++i)
            if (const xcb_keycode_t code = codes[i]) m_modifierOf[code] |= quint16(1u << (i / perModifier));
    }
    Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    // The keymap holds one bit per keycode: code 37 is bit 5 of byte 4.
    m_down.fill(false);
    if (keymap)
        for (int code = 0; code < 256; ++code) m_down[code] = keymap->keys[code / 8] & (1u << (code % 8));
}

// A width of 4 gives 32 entries, but a reply of length 5 carries only 20 bytes, so 20 is returned.
// Null gives 0.
int modifierMappingCount(const xcb_get_modifier_mapping_reply_t* reply) {
    // xcb's own count is the rows' width times eight, whatever the reply holds.
    return reply ? int(std::min<qint64>(qint64(reply->keycodes_per_modifier) * 8, qint64(reply->length) * 4)) : 0;
}

// Built from keys physically down, so a locked modifier such as Caps Lock doesn't count once its
// key is up, unlike in the XKB state. With one Control and one Shift key held the result is 4 | 1
// = 5.
quint16 HeldModifiers::xMask() const {
    quint16 x = 0;
    for (size_t code = 0; code < m_down.size(); ++code)
        if (m_down[code]) x |= m_modifierOf[code];
    return x;
}

// Asking for client ids needs version 1.2 of the X-Resource extension. Without it, or without a
// connection, m_offered isn't set here and ask() sends nothing.
ClientPids::ClientPids(xcb_connection_t* connection) : m_connection(connection) {
    if (!connection) return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present) return;
    Reply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr));
    m_offered = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

// Sends without waiting, so many windows can be asked before the first pidOf() and share one round
// trip. Each question sent should be collected, or its reply stays queued in the connection.
ClientPids::Question ClientPids::ask(xcb_window_t window) const {
    if (!m_offered || !window) return {};
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return {xcb_res_query_client_ids(m_connection, 1, &spec).sequence, true};
}

// Returns 0 whenever the process is unknown: nothing asked, a failed request, a malformed reply or
// no process id in it.
quint32 ClientPids::pidOf(const Question& question) const {
    if (!question.asked) return 0;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(m_connection, {question.sequence}, &error));
    std::free(error);
    if (!reply) return 0;
    // Walk the values within the reply's own length: each is a spec, a length and that many bytes.
    const auto* begin = reinterpret_cast<const char*>(reply.get());
    // The fixed part is 32 bytes and length counts 4-byte units after it. A single process id has
    // length 4, so total is 48: the walk reads 12 bytes of header at 32 and the id at 44.
    const qsizetype total = 32 + qsizetype(reply->length) * 4;
    qsizetype at = 32;
    for (quint32 i = 0; i < reply->num_ids; ++i) {
        if (at + qsizetype(sizeof(xcb_res_client_id_value_t)) > total) return 0;
        xcb_res_client_id_value_t value;
        std::memcpy(&value, begin + at, sizeof value);
        at += sizeof value;
        const qsizetype bytes = qsizetype(value.length);
        // Tested before the bytes are read or skipped, so a wrong length ends the walk instead of
        // leading it past the reply.
        if (bytes % 4 || at + bytes > total) return 0;
        if ((value.spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && bytes >= 4) {
            quint32 pid = 0;
            std::memcpy(&pid, begin + at, 4);
            return pid;
        }
        at += bytes;
    }
    return 0;
}

// Sent with the event masks a window manager selects on the root, which is how its requests reach
// it. True means only that the server reported no error, not that a window manager acted on it.
// Waits for the server.
bool sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<quint32, 5>& data) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool refused = error != nullptr;
    std::free(error);
    return !refused;
}

// Clears the bits a client numbers its own resources with, leaving the base the server gave it.
// With mask 0x1fffff, 0x2a00007 becomes 0x2a00000, so two windows of one client compare equal.
// This is no process id.
quint32 clientOf(xcb_connection_t* connection, quint32 resource) {
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    return setup ? resource & ~setup->resource_id_mask : 0;
}

// The write only wakes the thread; whatever makes it return must be set before the call, or the
// join waits forever. It must not run on that thread itself. The descriptor is closed after the
// join because the thread may still be waiting on it, and -1 makes a second call do nothing.
void wakeAndJoin(std::thread& thread, int& wake) {
    if (thread.joinable()) {
        const quint64 one = 1;
        if (::write(wake, &one, sizeof one) < 0) {
        }
        thread.join();
    }
    if (wake >= 0) {
        ::close(wake);
        wake = -1;
    }
}

}  // namespace XcbSupport
