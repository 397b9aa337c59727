#include "platform/linux/XcbSupport.h"

#include "platform/linux/XcbHotKeys.h"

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

}  // namespace XcbSupport
