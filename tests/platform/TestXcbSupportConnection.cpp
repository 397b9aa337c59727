// tolvane-test: display
// The shared X connection and the one test that an EWMH window manager runs.
#include "platform/linux/XcbSupport.h"
#include "support/ScopedVariable.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// `type` is separate from `value` so that a case can label a window id as something else. No flush
// is needed: the server takes one connection's requests in order, so a later read over `c` finds
// the change.
void setWindowProperty(xcb_connection_t* c, xcb_window_t on, xcb_atom_t property, xcb_atom_t type, xcb_window_t value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, property, type, 32, 1, &value);
}

}  // namespace

TEST(XcbSupportConnection, NoneInAWaylandSessionUnlessXWaylandsIsAskedFor) {
    const struct {
        const char* name;
        const char* sessionType;
        const char* waylandDisplay;
        XcbSupport::InWayland inWayland;
        bool connects;
    } cases[] = {
        {"an X session", "x11", nullptr, XcbSupport::InWayland::none, true},
        {"a Wayland session by its type", "wayland", nullptr, XcbSupport::InWayland::none, false},
        {"a Wayland session by its type, any case", "Wayland", nullptr, XcbSupport::InWayland::none, false},
        {"a Wayland display", nullptr, "wayland-0", XcbSupport::InWayland::none, false},
        {"XWayland's, asked for", "wayland", "wayland-0", XcbSupport::InWayland::xwayland, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable type("XDG_SESSION_TYPE", c.sessionType);
        ScopedVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        // Neither start value, 0 here and -1 for the screen, passes the checks below, so `connect`
        // must have written both.
        xcb_window_t root = 0;
        int screen = -1;
        xcb_connection_t* connection = XcbSupport::connect(&root, nullptr, c.inWayland, &screen);
        EXPECT_EQ(connection != nullptr, c.connects);
        if (!connection) continue;
        EXPECT_NE(root, 0u);
        EXPECT_EQ(screen, 0);
        xcb_disconnect(connection);
    }
    // Set only after the loop, whose connecting cases need a display. Asking for XWayland here
    // rules out the session type as the reason for the null result.
    ScopedVariable display("DISPLAY", nullptr);
    EXPECT_EQ(XcbSupport::connect(nullptr, nullptr, XcbSupport::InWayland::xwayland), nullptr) << "no display";
}

// A manager's check window names itself; one left behind by a manager that died, or a property of
// another type, is no manager.
TEST(XcbSupportConnection, TheManagerCheckWindowMustNameItself) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    ASSERT_TRUE(c);
    const xcb_atom_t check = XcbSupport::intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t manager = XcbSupport::windowManagerCheck(c, root);
    ASSERT_NE(manager, 0u) << "the test's window manager";

    // Never mapped, the window only carries a property. An InputOnly window must have depth 0,
    // which is the value of XCB_COPY_FROM_PARENT.
    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // A window that exists, so the case naming it fails on the mismatch and not on a bad id.
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const struct {
        const char* name;
        xcb_atom_t rootType;  // of the root's property; none: deleted
        xcb_window_t ownNames;  // what `own`'s property names; 0: none
        xcb_window_t expected;
    } cases[] = {
        {"names itself", XCB_ATOM_WINDOW, own, own},
        {"names nothing back", XCB_ATOM_WINDOW, 0, 0},
        {"names another window", XCB_ATOM_WINDOW, other, 0},
        {"a cardinal on the root", XCB_ATOM_CARDINAL, own, 0},
        {"no property on the root", XCB_ATOM_NONE, own, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Both properties are written or deleted in each round, since they outlast it: without the
        // delete below, "names nothing back" would still find `own` naming itself from the case
        // before.
        if (t.rootType == XCB_ATOM_NONE) xcb_delete_property(c, root, check);
        else setWindowProperty(c, root, check, t.rootType, own);
        if (t.ownNames) setWindowProperty(c, own, check, XCB_ATOM_WINDOW, t.ownNames);
        else xcb_delete_property(c, own, check);
        EXPECT_EQ(XcbSupport::windowManagerCheck(c, root), t.expected);
    }
    // The root's property is shared by every client of the server. Left deleted, as the last case
    // leaves it, it would hide the running manager from later readers.
    setWindowProperty(c, root, check, XCB_ATOM_WINDOW, manager);
    EXPECT_EQ(XcbSupport::windowManagerCheck(c, root), manager);
    xcb_disconnect(c);
}
