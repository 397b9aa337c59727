#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <thread>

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

// Asks for the XInput2 raw events in `mask` (XCB_INPUT_XI_EVENT_MASK_RAW_*) of every master
// device on the root window; they arrive whatever client holds the device. Needs XInput 2.1.
// Gives the extension's opcode (the `extension` of the events), or 0 when refused.
quint8 selectRawEvents(xcb_connection_t* connection, xcb_window_t root, quint32 mask);

// Ends a backend's thread that waits on the eventfd `wake`: signals it, joins the thread and
// closes the descriptor (set to -1). Nothing when neither runs.
void wakeAndJoin(std::thread& thread, int& wake);

}  // namespace XcbSupport
