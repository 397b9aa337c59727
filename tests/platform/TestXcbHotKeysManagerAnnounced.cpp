// tolvane-test: display
// A window manager announcing itself over the running one, one step at a time, as a second X
// client of this process plays it: the root's _NET_SUPPORTING_WM_CHECK, the check window's pointer
// to itself and its _NET_WM_NAME, in any order. The running openbox keeps its core grabs meanwhile,
// as a replaced manager on its way out does.
#include "core/HotKeyManager.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum class Step { PointRoot, PointItself, Name };

// The new manager's check window, and the root pointed back at the old one's when it goes.
class AnnouncingManager {
public:
    AnnouncingManager() {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_check = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_get_property_reply_t* old = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (old && xcb_get_property_value_length(old) == 4)
            std::memcpy(&m_oldWindow, xcb_get_property_value(old), sizeof m_oldWindow);
        std::free(old);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, 0, m_window, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
    }
    ~AnnouncingManager() {
        if (m_oldWindow) pointAt(m_root, m_oldWindow);
        sync();
        xcb_disconnect(m_connection);
    }
    xcb_window_t oldWindow() const { return m_oldWindow; }
    void take(Step step) {
        if (step == Step::PointRoot) pointAt(m_root, m_window);
        if (step == Step::PointItself) pointAt(m_window, m_window);
        if (step == Step::Name)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_NAME"),
                                atom("UTF8_STRING"), 8, 6, "Mutter");
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    void pointAt(xcb_window_t on, xcb_window_t window) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, on, m_check, XCB_ATOM_WINDOW, 32, 1, &window);
    }
    // Every request above is in effect once this reply is back.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_window_t m_oldWindow = 0;
    xcb_atom_t m_check = XCB_ATOM_NONE;
};

constexpr quint32 kCtrlAlt = 0x1800;
constexpr quint32 kSuper = 0x100;

const char* stepName(Step step) {
    return step == Step::PointRoot ? "root" : step == Step::PointItself ? "itself" : "name";
}

}  // namespace

// Whatever the order of the announcement, the new manager's settings are read under its name,
// and what they bind is said to be its own: a combination the old manager's grab still refuses
// too, which would otherwise stay "busy" once that grab has gone with it.
TEST(XHotKeysManagerAnnounced, ItsSettingsDecideInEveryOrderEvenWhileTheOldManagersGrabsStay) {
    if (testWindowManager() != QStringLiteral("openbox"))
        GTEST_SKIP() << "the old manager played here is openbox, which holds Ctrl+Alt+arrows";
    XcbHotKeys service;
    HotKeyManager keys{&service};
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Openbox"); }));
    // Refused by openbox's grab, while no settings say it is anyone's own.
    ASSERT_EQ(keys.registerShortcut(1, {123, kCtrlAlt}, [] {}), HotKeys::AlreadyTaken);

    struct Row {
        VaneShortcut shortcut;
        qint32 status;
        const char* why;
    };
    const Row rows[] = {
        {{123, kCtrlAlt}, HotKeys::KeptByWindowManager, "refused by openbox's grab, bound in mutter's settings"},
        {{48, kSuper}, HotKeys::KeptByWindowManager, "granted by X, bound in mutter's settings"},
        {{38, kCtrlAlt}, HotKeys::NoError, "free, and bound by neither"},
    };
    Step order[] = {Step::PointRoot, Step::PointItself, Step::Name};
    do {
        const std::string label =
            std::string(stepName(order[0])) + ", " + stepName(order[1]) + ", " + stepName(order[2]);
        {
            AnnouncingManager mutter;
            ASSERT_NE(mutter.oldWindow(), 0u);
            for (Step step : order) {
                mutter.take(step);
                // Each step seen before the next: settings read for whatever is named now, none
                // while the root points at a window not yet pointing at itself or not yet named.
                ASSERT_TRUE(waitUntil([&] {
                    return WindowManagerBindings::current().manager == keys.windowManagerName();
                })) << label
                    << " at " << stepName(step) << ": read for "
                    << WindowManagerBindings::current().manager.toStdString() << ", named "
                    << keys.windowManagerName().toStdString();
            }
            EXPECT_TRUE(waitUntil(
                [&] {
                    return WindowManagerBindings::current().manager == QStringLiteral("Mutter") &&
                           keys.windowManagerName() == QStringLiteral("Mutter");
                },
                15000))
                << label << ": read for " << WindowManagerBindings::current().manager.toStdString();
            quint32 id = 10;
            for (const Row& row : rows) {
                EXPECT_EQ(keys.registerShortcut(++id, row.shortcut, [] {}), row.status) << label << ": " << row.why;
                EXPECT_EQ(keys.isGrabbed(id), row.status == HotKeys::NoError) << label << ": " << row.why;
                keys.unregister(id);
            }
        }
        // openbox back: mutter's settings say nothing of it any more.
        ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Openbox"); }))
            << label;
        EXPECT_EQ(keys.registerShortcut(1, {123, kCtrlAlt}, [] {}), HotKeys::AlreadyTaken) << label;
    } while (std::next_permutation(order, order + 3, [](Step a, Step b) { return int(a) < int(b); }));
}
