// tolvane-test: display
// tolvane-test: managers i3 mutter
// Where the server sends the keys, and the focus completed only for the window the manager already
// names active: on windows of a real X server (override-redirect, so no manager moves the focus
// meanwhile), with the active window named on the root as a manager names it.
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

class FocusWindows : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(windows.isAvailable());
        ASSERT_FALSE(xcb_connection_has_error(c));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        panel = make(root, 10, screen->root_visual);
        inner = make(panel, 5, screen->root_visual);
        other = make(root, 300, screen->root_visual);
        activeAtom = XcbSupport::intern(c, "_NET_ACTIVE_WINDOW");
        ASSERT_NE(activeAtom, xcb_atom_t(XCB_NONE));
    }
    void TearDown() override {
        xcb_delete_property(c, root, activeAtom);
        xcb_disconnect(c);
    }

    xcb_window_t make(xcb_window_t parent, int16_t x, xcb_visualid_t visual) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, x, 10, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(c, w);
        sync();
        return w;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    void focus(xcb_window_t w) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        sync();
    }
    void nameActive(xcb_window_t w) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &w);
        sync();
    }
    xcb_window_t namedActive() {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t at = XCB_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&at, xcb_get_property_value(reply), sizeof at);
        std::free(reply);
        return at;
    }
    xcb_window_t focused() {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t at = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return at;
    }

    X11DesktopWindows windows;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = 0, panel = 0, inner = 0, other = 0;
    xcb_atom_t activeAtom = XCB_NONE;
};

TEST_F(FocusWindows, TheKeyboardIsHeldByTheWindowOrAWindowInsideIt) {
    const struct {
        const char* name;
        xcb_window_t FocusWindows::*focusOn;  // none: the focus follows the pointer
        bool held;
    } cases[] = {
        {"the window itself", &FocusWindows::panel, true},
        {"a window inside it", &FocusWindows::inner, true},
        {"another window", &FocusWindows::other, false},
        {"the root", &FocusWindows::root, false},
        {"the pointer's window", nullptr, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        focus(row.focusOn ? this->*row.focusOn : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
        EXPECT_EQ(windows.holdsKeyboard(panel), row.held);
    }
}

TEST_F(FocusWindows, TheFocusFollowsOnlyAnActivationTheManagerAlreadyNamed) {
    const struct {
        const char* name;
        xcb_window_t FocusWindows::*active;  // what the root names the active window
        xcb_window_t FocusWindows::*focusBefore;
        xcb_window_t FocusWindows::*focusAfter;
    } cases[] = {
        // The manager made the window active but the focus stayed behind: it is moved there.
        {"named active, focus elsewhere", &FocusWindows::panel, &FocusWindows::other, &FocusWindows::panel},
        // Another window is the active one: nothing is taken from it.
        {"another named active", &FocusWindows::other, &FocusWindows::other, &FocusWindows::other},
        // Already in the window: a field inside it keeps the keys.
        {"named active, focus inside it", &FocusWindows::panel, &FocusWindows::inner, &FocusWindows::inner},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A running manager names the active window again when the focus moves (mutter names none
        // for a window it does not manage): a step it overwrote before the activation read the
        // name is taken again.
        bool namedThroughout = false;
        for (int attempt = 0; attempt < 50 && !namedThroughout; ++attempt) {
            focus(this->*row.focusBefore);
            nameActive(this->*row.active);
            windows.completeActivation(panel);
            windows.holdsKeyboard(panel);  // a round trip on its connection: the focus request is done
            namedThroughout = namedActive() == this->*row.active;
        }
        ASSERT_TRUE(namedThroughout) << "the manager kept naming another window active";
        EXPECT_EQ(focused(), this->*row.focusAfter);
    }
}

}  // namespace
