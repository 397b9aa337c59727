// tolvane-test: display
// The title the clipboard credits a copy to, read from the source window as the window list reads it.
#include "platform/linux/EwmhFacts.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Sets the window's WM_NAME to these bytes under the named type, and returns only once the server
// has handled it all. A megabyte goes as one replacing request of 65536 bytes and fifteen appended
// ones.
void putTitle(xcb_connection_t* c, xcb_window_t w, const char* type, const QByteArray& value) {
    // In pieces: one request of a megabyte is more than a server need take.
    constexpr qsizetype piece = 1 << 16;
    const xcb_atom_t name = XCB_ATOM_WM_NAME, kind = XcbSupport::intern(c, type);
    // Replacing drops the previous title; a value no longer than one piece is complete here and
    // the loop does not run.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, kind, 8, quint32(qMin(piece, value.size())),
                        value.constData());
    for (qsizetype at = piece; at < value.size(); at += piece)
        xcb_change_property(c, XCB_PROP_MODE_APPEND, w, name, kind, 8, quint32(qMin(piece, value.size() - at)),
                            value.constData() + at);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it
}

TEST(SourceWindowTitles, AreReadInTheirOwnTypeAndCapped) {
    X11DesktopWindows windows;
    ASSERT_TRUE(windows.isAvailable());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure, so the connection has to be asked for its
    // error.
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    static const char wmClass[] = "copier\0Copier";
    // WM_CLASS holds two strings, each ended by a NUL. sizeof counts both NULs, giving 14 bytes,
    // where strlen would stop after "copier".
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    putTitle(c, w, "STRING", "start");
    xcb_map_window(c, w);
    xcb_flush(c);
    // Only a window the window manager manages names where a copy was made.
    ASSERT_TRUE(waitUntil([&] {
        // Nothing is found until the manager has taken the window in, which happens some time
        // after the map request, hence the wait.
        const auto found = windows.windowOf(w);
        return found && found->title == "start";
    }, 10000));

    // Each value is raw bytes in the encoding its type names: é is the single byte e9 as STRING,
    // while ż takes two, c5 bc, as UTF8_STRING. The last row is longer than the cap and must come
    // back cut to kMaxTitleBytes characters.
    const struct {
        const char* name;
        const char* type;
        QByteArray value;
        QString expected;
    } cases[] = {
        {"latin1", "STRING", "caf\xe9", QString("café")},
        {"compound text as Xlib writes it", "COMPOUND_TEXT", "\x1b-_\xf0\xfe \x1b$(BCfJ8", QString("ŵŷ 中文")},
        {"utf8", "UTF8_STRING", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", QString("zażółć")},
        {"a megabyte", "STRING", QByteArray(1 << 20, 'a'), QString(EwmhFacts::kMaxTitleBytes, 'a')},
    };
    for (const auto& k : cases) {
        putTitle(c, w, k.type, k.value);
        // No wait is needed, as putTitle has already made its round trip to the server. The same
        // window serves every row, so a title kept from the row before would fail the comparison.
        const auto found = windows.windowOf(w);
        ASSERT_TRUE(found) << k.name;
        EXPECT_EQ(found->title, k.expected) << k.name;
    }
    xcb_destroy_window(c, w);
    xcb_disconnect(c);
}

}  // namespace
