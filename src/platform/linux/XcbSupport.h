#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Small helpers shared by the xcb backends.
namespace XcbSupport {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// An xcb reply or event, freed with free().
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A new connection to $DISPLAY and its screen's root window; none in a Wayland session, without a
// display, or when the extension given is missing.
xcb_connection_t* connect(xcb_window_t* root, xcb_extension_t* requiredExtension = nullptr);

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name);

}  // namespace XcbSupport
