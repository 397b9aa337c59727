#include "platform/linux/XcbSupport.h"

#include "platform/linux/XcbHotKeys.h"

#include <unistd.h>
#include <xcb/xinput.h>

namespace XcbSupport {

xcb_connection_t* connect(xcb_window_t* root, xcb_extension_t* requiredExtension) {
    if (XcbHotKeys::isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    bool usable = !xcb_connection_has_error(c);
    if (usable && requiredExtension) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, requiredExtension);
        usable = ext && ext->present;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; usable && i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!usable || !it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    if (root) *root = it.data->root;
    return c;
}

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    return r ? r->atom : XCB_ATOM_NONE;
}

quint8 selectRawEvents(xcb_connection_t* connection, xcb_window_t root, quint32 mask) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) return 0;
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return 0;
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &selection.head)));
    return error ? 0 : extension->major_opcode;
}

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
