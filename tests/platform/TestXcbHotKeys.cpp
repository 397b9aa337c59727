// tolvane-test: display
// tolvane-test: managers xfwm4 mutter i3:XHotKeysHonesty,XHotKeysLayoutSwitch,XHotKeysLayoutSequence,XcbKeyTapLayouts
// Global shortcuts against a real X server: key presses come from xdotool, and a second X client
// in this process plays another program holding a combination.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "support/ManagerSettings.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "ui/ShortcutRecorder.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {
constexpr quint16 kNumLock = 0x10;  // Mod2 in the server's default keymap
constexpr quint16 kCapsLock = KeyCodes::kXLock;
constexpr quint16 kAlt = KeyCodes::kXMod1;

// Another program on the same display.
class OtherClient {
public:
    OtherClient() {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool grab(quint32 keysym, quint16 modifiers) { return grabCode(keycode(keysym), modifiers); }
    void ungrab(quint32 keysym, quint16 modifiers) { ungrabCode(keycode(keysym), modifiers); }
    bool grabCode(xcb_keycode_t code, quint16 modifiers) {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    void ungrabCode(xcb_keycode_t code, quint16 modifiers) {
        xcb_request_check(m_connection, xcb_ungrab_key_checked(m_connection, code, m_root, modifiers));
    }
    // A passive grab as mutter makes its own: through XInput2, which never clashes with a core grab.
    bool grabThroughXInput(xcb_keycode_t code, quint32 modifiers) {
        free(xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        quint32 events = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
        auto* reply = xcb_input_xi_passive_grab_device_reply(
            m_connection,
            xcb_input_xi_passive_grab_device(m_connection, XCB_CURRENT_TIME, m_root, XCB_NONE, code,
                                             XCB_INPUT_DEVICE_ALL_MASTER, 1, 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &events,
                                             &modifiers),
            nullptr);
        const bool ok = reply && reply->num_modifiers == 0;
        std::free(reply);
        return ok;
    }
    void ungrabThroughXInput(xcb_keycode_t code, quint32 modifiers) {
        xcb_input_xi_passive_ungrab_device(m_connection, m_root, code, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                           XCB_INPUT_GRAB_TYPE_KEYCODE, &modifiers);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // A window of this client that can take the keyboard focus, listening for keys; unmanaged, so
    // no window manager moves the focus away from it.
    xcb_window_t focusedWindow() {
        const xcb_window_t w = xcb_generate_id(m_connection);
        const quint32 values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                         XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, w);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return w;
    }
    bool focus(xcb_window_t w) {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool ok = reply && reply->focus == w;
        std::free(reply);
        return ok;
    }
    // The key events this client's windows received so far.
    int keyEvents() {
        readEvents();
        return m_keys;
    }
    // The focus changes its windows saw (a grab that activates sends the focused one FocusOut).
    int focusEvents() {
        readEvents();
        return m_focus;
    }
    // Raw key events of every keyboard, whoever holds it, as a key logger sees them.
    void listenRaw() {
        free(xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    int rawEvents() {
        readEvents();
        return m_raw;
    }
    // An active grab of the whole keyboard, as a screen locker or a full-screen game holds it.
    bool grabKeyboard(xcb_window_t w) {
        auto* reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return ok;
    }
    void ungrabKeyboard() {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // AccessX Slow Keys: a key counts only once held this long.
    void setSlowKeys(bool on) {
        free(xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr));
        constexpr quint32 kEnabledControls = 0x80000000u, kSlowKeysDelay = 0x2;
        const quint8 perKey[32] = {};
        xcb_xkb_set_controls(m_connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             XCB_XKB_BOOL_CTRL_SLOW_KEYS, on ? XCB_XKB_BOOL_CTRL_SLOW_KEYS : 0,
                             kEnabledControls | kSlowKeysDelay, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, perKey);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    bool slowKeys() {
        auto* reply = xcb_xkb_get_controls_reply(m_connection,
                                                 xcb_xkb_get_controls(m_connection, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const bool on = reply && (reply->enabledControls & XCB_XKB_BOOL_CTRL_SLOW_KEYS);
        std::free(reply);
        return on;
    }
    // The key code of a keysym in the keyboard mapping this client read when it connected.
    xcb_keycode_t keycode(quint32 keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // The keyboard's modifier and lock state.
    quint16 state() {
        auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const quint16 mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

    // Returns once the window manager has handled every event the server sent it before now: it
    // answers a frame extents request in its turn. A loaded manager may get to the last test's
    // focused window going (and move the focus) long after the next test has set its own.
    bool syncWithWindowManager() {
        const auto atom = [this](const char* name) {
            auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return a;
        };
        m_extentsWindow = xcb_generate_id(m_connection);
        m_extentsAnswered = false;
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_extentsWindow, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = m_extentsWindow;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        const bool answered = waitUntil([this] {
            readEvents();
            return m_extentsAnswered;
        }, 30000);
        xcb_destroy_window(m_connection, m_extentsWindow);
        m_extentsWindow = 0;
        return answered;
    }

private:
    void readEvents() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            const quint8 type = e->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY && m_extentsWindow &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->window == m_extentsWindow)
                m_extentsAnswered = true;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) ++m_keys;
            if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) ++m_focus;
            if (type == XCB_GE_GENERIC) ++m_raw;
            std::free(e);
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    int m_keys = 0;
    int m_focus = 0;
    int m_raw = 0;
    xcb_window_t m_extentsWindow = 0;
    bool m_extentsAnswered = false;
};

// The X backend, counting the presses that reach the handler and what it answered.
class CountingHotKeys : public XcbHotKeys {
public:
    qint32 installHandler(Handler handler) override {
        return XcbHotKeys::installHandler([this, handler](const HotKeyId& id) {
            ++presses;
            lastStatus = handler ? handler(id) : NotHandled;
            return lastStatus;
        });
    }
    int presses = 0;
    qint32 lastStatus = 1;
};

void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

void setLock(OtherClient& other, const char* key, quint16 mask, bool on) {
    if (bool(other.state() & mask) == on) return;
    xdotool({"key", key});
    ASSERT_TRUE(waitUntil([&] { return bool(other.state() & mask) == on; })) << key;
}

class XHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.isAvailable()); }
    void TearDown() override {
        if (other.slowKeys()) other.setSlowKeys(false);
        if (other.state() & (KeyCodes::kXShift | KeyCodes::kXControl | kAlt)) xdotool({"keyup", "shift", "ctrl", "alt", "p"});
        setLock(other, "Num_Lock", kNumLock, false);
        setLock(other, "Caps_Lock", kCapsLock, false);
    }
    HotKeyManager::Action count() {
        return [this] { ++runs; };
    }
    // Focuses the window until a typed key is seen to reach it: a window manager may still move
    // the focus after the set (mutter, once the last test's window has gone). Returns the key
    // events seen by then.
    int focusUntilTypingArrives(xcb_window_t window) {
        EXPECT_TRUE(other.syncWithWindowManager()) << "the window manager never answered";
        int seen = -1;
        const bool arrived = waitUntil(
            [&] {
                const int before = other.keyEvents();
                if (!other.focus(window)) return false;
                xdotool({"key", "x"});
                if (!waitUntil([&] { return other.keyEvents() >= before + 2; }, 1000)) return false;
                seen = other.keyEvents();
                return true;
            },
            30000);
        EXPECT_TRUE(arrived) << "typing never reached the focused window";
        return seen;
    }
    OtherClient other;
    CountingHotKeys service;
    HotKeyManager manager{&service};
    int runs = 0;
};
}  // namespace

TEST_F(XHotKeysTest, AltVRunsTheActionWithAnyLockState) {
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, {9, 0x800}, count()), 0);
    struct Locks { bool num; bool caps; };
    const Locks states[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Locks& locks : states) {
        setLock(other, "Num_Lock", kNumLock, locks.num);
        setLock(other, "Caps_Lock", kCapsLock, locks.caps);
        const int before = runs;
        xdotool({"key", "alt+v"});
        EXPECT_TRUE(waitUntil([&] { return runs == before + 1; })) << locks.num << locks.caps;
    }
    EXPECT_EQ(service.lastStatus, 0);
    // Another combination on the same key does not run it.
    xdotool({"key", "ctrl+v"});
    xdotool({"key", "alt+v"});
    ASSERT_TRUE(waitUntil([&] { return service.presses == 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 5);
}

TEST_F(XHotKeysTest, CombinationHeldByAnotherClientIsRefusedAndNothingIsKept) {
    // The other program holds Alt+B only with Num Lock on.
    ASSERT_TRUE(other.grab('b', kAlt | kNumLock));
    EXPECT_EQ(manager.registerShortcut(1, {11, 0x800}, count()), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(1));
    EXPECT_FALSE(manager.definition(1));
    other.ungrab('b', kAlt | kNumLock);
    // None of the variants grabbed before the refusal is still ours.
    for (quint16 locks : {quint16(0), kCapsLock, kNumLock, quint16(kCapsLock | kNumLock)})
        EXPECT_TRUE(other.grab('b', kAlt | locks)) << locks;
}

// mutter takes its keys through XInput2 grabs, which never clash with ours: X grants our grab and
// the presses still go to mutter. The grab is checked, refused and nothing is kept.
TEST_F(XHotKeysTest, ACombinationTakenThroughXInputIsHeldElsewhereAndNothingIsKept) {
    constexpr quint16 kControl = KeyCodes::kXControl;
    const xcb_keycode_t key = other.keycode('j');
    ASSERT_TRUE(other.grabThroughXInput(key, kControl | kAlt));
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), HotKeys::HeldElsewhere);
    EXPECT_FALSE(manager.isGrabbed(HotKeyIds::WindowZoneGroupBase));
    other.ungrabThroughXInput(key, kControl | kAlt);
    // None of our variants is left behind.
    for (quint16 locks : {quint16(0), kCapsLock, kNumLock, quint16(kCapsLock | kNumLock)})
        EXPECT_TRUE(other.grabCode(key, kControl | kAlt | locks)) << locks;
    for (quint16 locks : {quint16(0), kCapsLock, kNumLock, quint16(kCapsLock | kNumLock)})
        other.ungrabCode(key, kControl | kAlt | locks);
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), 0);
}

// mutter grabs Super alone (its overview key): a Super+Tab press is its own before Tab is typed.
// The same with Shift here, which no window manager tried keeps for itself.
TEST_F(XHotKeysTest, AModifierKeyAnotherClientGrabsMakesItsCombinationsHeldElsewhere) {
    const xcb_keycode_t shift = other.keycode(0xffe1);
    ASSERT_TRUE(other.grabThroughXInput(shift, 0x80000000u));  // any modifiers
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::PlainTextPaste, {101, 0x200}, count()), HotKeys::HeldElsewhere);
    // Combinations without Shift are not its business.
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, {9, 0x800}, count()), 0);
    other.ungrabThroughXInput(shift, 0x80000000u);
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::PlainTextPaste, {101, 0x200}, count()), 0);
}

// Combinations no window manager tried keeps: Alt+V, Alt+S, Ctrl+Alt+J, Ctrl+Alt+K.
const VaneShortcut kFreeShortcuts[] = {{9, 0x800}, {1, 0x800}, {38, 0x1800}, {40, 0x1800}};

// Nothing is typed to find out whether a shortcut works: the focused window, a key logger on the
// root and the window's focus see no event from any registration or from the tap's check.
TEST_F(XHotKeysTest, RegisteringMakesNoKeyEventAnywhere) {
    const xcb_window_t window = other.focusedWindow();
    const int typed = focusUntilTypingArrives(window);
    ASSERT_GE(typed, 2);
    other.listenRaw();
    xdotool({"key", "x"});
    ASSERT_TRUE(waitUntil([&] { return other.keyEvents() == typed + 2 && other.rawEvents() == 2; }))
        << other.rawEvents();
    const int focus = other.focusEvents();
    for (quint32 i = 0; i < std::size(kFreeShortcuts); ++i)
        EXPECT_EQ(manager.registerShortcut(10 + i, kFreeShortcuts[i], count()), 0) << i;
    XcbKeyTap tap;
    if (tap.start(48, 0x100, 0x100, [](const KeyTapEvent&) { return false; }, {}) == KeyTap::Status::Running) tap.stop();
    // The server keeps the order of events: anything made above is in before this key.
    xdotool({"key", "x"});
    ASSERT_TRUE(waitUntil([&] { return other.keyEvents() >= typed + 4; }));
    EXPECT_EQ(other.keyEvents(), typed + 4);
    EXPECT_EQ(other.rawEvents(), 4);
    EXPECT_EQ(other.focusEvents(), focus);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.presses, 0);
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// A key held while the program starts (Shift, as at login): every shortcut is registered, the
// focused window gets only what was typed, and the shortcuts work once the key is let go.
TEST_F(XHotKeysTest, AKeyHeldAtStartRefusesNothingAndTypesNothing) {
    const xcb_window_t window = other.focusedWindow();
    const int typed = focusUntilTypingArrives(window);
    ASSERT_GE(typed, 2);
    xdotool({"keydown", "shift"});
    ASSERT_TRUE(waitUntil([&] { return (other.state() & KeyCodes::kXShift) && other.keyEvents() == typed + 1; }));
    for (quint32 i = 0; i < std::size(kFreeShortcuts); ++i)
        EXPECT_EQ(manager.registerShortcut(10 + i, kFreeShortcuts[i], count()), 0) << i;
    xdotool({"keyup", "shift"});
    xdotool({"key", "x"});
    ASSERT_TRUE(waitUntil([&] { return other.keyEvents() >= typed + 4; }));
    EXPECT_EQ(other.keyEvents(), typed + 4);  // Shift down and up, x down and up
    xdotool({"key", "ctrl+alt+j"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// A client holding the whole keyboard at start (a screen locker): it is sent nothing, nothing is
// refused, and the shortcuts work once it lets go.
TEST_F(XHotKeysTest, AClientHoldingTheKeyboardGetsNothingAndNothingIsRefused) {
    const xcb_window_t window = other.focusedWindow();
    ASSERT_TRUE(waitUntil([&] { return other.grabKeyboard(window); }));
    for (quint32 i = 0; i < std::size(kFreeShortcuts); ++i)
        EXPECT_EQ(manager.registerShortcut(10 + i, kFreeShortcuts[i], count()), 0) << i;
    xdotool({"key", "x"});
    ASSERT_TRUE(waitUntil([&] { return other.keyEvents() >= 2; }));
    EXPECT_EQ(other.keyEvents(), 2);
    other.ungrabKeyboard();
    xdotool({"key", "alt+s"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// A recording ends while its keys are still down (Ctrl+Alt+P) and every shortcut is grabbed again
// then; the keys are held on as a person holds them. The others still work, and so does the new.
TEST_F(XHotKeysTest, ShortcutsGrabbedAgainWhileTheRecordedKeysAreHeldAllWork) {
    int search = 0, panel = 0, recorded = 0;
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::SwitcherSearch, {1, 0x800}, [&] { ++search; }), 0);
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, {9, 0x800}, [&] { ++panel; }), 0);
    manager.beginRecording();
    xdotool({"keydown", "ctrl+alt+p"});
    ASSERT_TRUE(waitUntil([&] { return (other.state() & (KeyCodes::kXControl | kAlt)) == (KeyCodes::kXControl | kAlt); }));
    manager.endRecording();
    EXPECT_EQ(manager.registerShortcut(7, {35, 0x1800}, [&] { ++recorded; }), 0);
    // The hold itself (key repeat included) is what is played here, not a wait for a result.
    QTest::qWait(1500);
    xdotool({"keyup", "p", "alt", "ctrl"});
    EXPECT_TRUE(manager.isGrabbed(HotKeyIds::SwitcherSearch));
    xdotool({"key", "alt+s"});
    EXPECT_TRUE(waitUntil([&] { return search == 1; })) << search;
    const int before = recorded;
    xdotool({"key", "ctrl+alt+p"});
    EXPECT_TRUE(waitUntil([&] { return recorded == before + 1; })) << recorded;
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return panel == 1; })) << panel;
}

// AccessX Slow Keys on at start: nothing is refused, and with it off again the shortcuts work.
TEST_F(XHotKeysTest, SlowKeysOnAtStartRefusesNothing) {
    other.setSlowKeys(true);
    ASSERT_TRUE(other.slowKeys());
    for (quint32 i = 0; i < std::size(kFreeShortcuts); ++i)
        EXPECT_EQ(manager.registerShortcut(10 + i, kFreeShortcuts[i], count()), 0) << i;
    other.setSlowKeys(false);
    ASSERT_FALSE(other.slowKeys());
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// Managers whose own grabs can come after a test starts (see below).
static bool lateGrabbingManager() { return testWindowManager() == "xfwm4" || testWindowManager() == "metacity"; }

// A manager that keeps Super+Tab may take it only some time after it manages windows. mutter
// grabs Super once its settings are read, and keeps it by them: waits until the program has read
// them too. xfwm4 and metacity grab theirs again once their settings answer: waits, through a tap
// of its own, until the take-over is refused there.
static void waitUntilTheManagerKeepsSuperTab() {
    const QString wm = testWindowManager();
    if (wm == "mutter") {
        XcbHotKeys reading;
        ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); },
                              15000));
        return;
    }
    if (wm != "xfwm4" && wm != "metacity") return;
    waitUntil([] {
        XcbKeyTap probe;
        const KeyTap::Status status = probe.start(48, 0x100, 0x100, [](const KeyTapEvent&) { return false; }, {});
        if (status == KeyTap::Status::Running) probe.stop();
        return status != KeyTap::Status::Running;
    }, 15000);
}

// What each window manager does with Super+Tab, the switcher's take-over: openbox leaves it to us
// and the press arrives; mutter lets X grant our grab and takes the presses through its own grab
// of Super, which its settings (the overlay key) say, so the registration says so and names it;
// xfwm4 and metacity hold it outright.
TEST_F(XHotKeysTest, SuperTabIsRegisteredOrSaidHeldAsEachWindowManagerDoes) {
    const qint32 expected = perTestWindowManager<qint32>(
        {{"openbox", HotKeys::NoError}, {"mutter", HotKeys::KeptByWindowManager}, {"xfwm4", HotKeys::AlreadyTaken},
         {"metacity", HotKeys::AlreadyTaken}},
        -1);
    if (expected == -1) GTEST_SKIP() << "not yet tried under " << testWindowManager().toStdString();
    waitUntilTheManagerKeepsSuperTab();
    const qint32 status = manager.registerShortcut(HotKeyIds::SwitcherNext, {48, 0x100}, count());
    // xfwm4 and metacity grab their keys again once their settings answer, which on a loaded
    // machine can come after this test starts: a confirmed grab is right then too, and the press
    // below must arrive.
    if (!(lateGrabbingManager() && status == HotKeys::NoError)) {
        EXPECT_EQ(status, expected);
    }
    EXPECT_EQ(manager.isGrabbed(HotKeyIds::SwitcherNext), status == HotKeys::NoError);
    const QString name = manager.windowManagerName();
    EXPECT_EQ(name, perTestWindowManager<QString>({{"openbox", QStringLiteral("Openbox")}, {"mutter", QStringLiteral("Mutter")}}, name));
    if (status != HotKeys::NoError) return;
    xdotool({"key", "super+Tab"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// The switcher's take-over of Super+Tab runs only where nothing is seen to take its presses first,
// and nothing but the presses typed reaches the tap.
TEST(XcbKeyTapOnDisplay, SuperTabRunsOnlyWhereItsPressArrives) {
    const KeyTap::Status expected = perTestWindowManager<KeyTap::Status>(
        {{"openbox", KeyTap::Status::Running}, {"mutter", KeyTap::Status::Taken}, {"xfwm4", KeyTap::Status::Taken},
         {"metacity", KeyTap::Status::Taken}},
        KeyTap::Status::Unavailable);
    if (expected == KeyTap::Status::Unavailable) GTEST_SKIP() << "not yet tried under " << testWindowManager().toStdString();
    waitUntilTheManagerKeepsSuperTab();
    XcbKeyTap tap;
    std::atomic<int> keys{0};
    const KeyTap::Status status = tap.start(
        48, 0x100, 0x100,
        [&](const KeyTapEvent& e) {
            if (e.type != KeyTapEvent::Type::Modifiers) ++keys;
            return false;
        },
        {});
    if (!(lateGrabbingManager() && status == KeyTap::Status::Running)) {
        EXPECT_EQ(status, expected);
    }
    EXPECT_EQ(tap.windowManagerName(),
              status == KeyTap::Status::Taken && testWindowManager() == "mutter" ? QStringLiteral("Mutter")
                                                                                : tap.windowManagerName());
    // mutter's settings say it keeps Super; xfwm4's and metacity's grabs say only that a client does.
    EXPECT_EQ(tap.takenByWindowManager(), testWindowManager() == "mutter");
    if (status == KeyTap::Status::Running) {
        EXPECT_EQ(keys.load(), 0);
        xdotool({"key", "super+Tab"});
        EXPECT_TRUE(waitUntil([&] { return keys.load() == 2; }));
    }
    tap.stop();
}

// The table of what each manager does with the program's combinations, printed for the record:
// which fact decided each (settings, another client's grab, a refused core grab, or nothing), and
// honest everywhere: each combination said registered gets its real press.
class XHotKeysHonesty : public XHotKeysTest {};

struct ShortcutRow {
    const char* label;
    VaneShortcut shortcut;
    const char* typed;
};
// The program's default combinations: the switcher's, the zones' (with 16:9) and the clipboard's.
// clang-format off
const ShortcutRow kDefaultShortcuts[] = {
    {"Super+Tab", {48, 0x100}, "super+Tab"},     {"Alt+Tab", {48, 0x800}, "alt+Tab"},
    {"Ctrl+Alt+Left", {123, 0x1800}, "ctrl+alt+Left"}, {"Ctrl+Alt+Right", {124, 0x1800}, "ctrl+alt+Right"},
    {"Ctrl+Alt+Up", {126, 0x1800}, "ctrl+alt+Up"},  {"Ctrl+Alt+U", {32, 0x1800}, "ctrl+alt+u"},
    {"Ctrl+Alt+I", {34, 0x1800}, "ctrl+alt+i"},     {"Ctrl+Alt+J", {38, 0x1800}, "ctrl+alt+j"},
    {"Ctrl+Alt+K", {40, 0x1800}, "ctrl+alt+k"},     {"Ctrl+Alt+C", {8, 0x1800}, "ctrl+alt+c"},
    {"Ctrl+Alt+F", {3, 0x1800}, "ctrl+alt+f"},      {"Alt+S", {1, 0x800}, "alt+s"},
    {"Alt+V", {9, 0x800}, "alt+v"},
};
// clang-format on

TEST_F(XHotKeysHonesty, EveryCombinationSaidRegisteredGetsItsPress) {
    const auto& rows = kDefaultShortcuts;
    waitUntilTheManagerKeepsSuperTab();
    const auto name = [](qint32 status) {
        switch (status) {
        case HotKeys::NoError: return "registered (nothing seen to hold it)";
        case HotKeys::AlreadyTaken: return "refused: core grab BadAccess";
        case HotKeys::HeldElsewhere: return "held: another client's XInput 2 grab";
        case HotKeys::KeptByWindowManager: return "kept: the manager's settings";
        default: return "other";
        }
    };
    QList<int> hits(std::size(rows), 0);
    for (quint32 i = 0; i < std::size(rows); ++i) {
        const qint32 status = manager.registerShortcut(200 + i, rows[i].shortcut, [&hits, i] { ++hits[i]; });
        std::cout << "[table] " << testWindowManager().toStdString() << " | " << rows[i].label << " | "
                  << name(status) << std::endl;
    }
    for (quint32 i = 0; i < std::size(rows); ++i) {
        if (!manager.isGrabbed(200 + i)) continue;
        xdotool({"key", rows[i].typed});
        EXPECT_TRUE(waitUntil([&] { return hits[i] == 1; })) << rows[i].label << " said registered, never arrived";
    }
}

// The window manager's name is another program's text: shown as plain text on one line, cut at a
// whole character, its stacked marks capped.
TEST(XcbGrabCheck, TheWindowManagersNameIsShownAsPlainTextOnOneShortLine) {
    // Where breaks go is checked below; here only what is kept.
    const auto shownName = [](const QByteArray& name) { return XcbGrabCheck::shownName(name).remove(QChar(0x200B)); };
    EXPECT_EQ(shownName("Mutter (Certified)"), QStringLiteral("Mutter (Certified)"));
    EXPECT_EQ(shownName(QByteArray("<b>Xfwm4</b>\0trailing", 21)), QStringLiteral("<b>Xfwm4</b>"));
    EXPECT_EQ(shownName("  Open\x1b[31mbox\n "), QStringLiteral("Open[31mbox"));
    EXPECT_EQ(shownName("Open\u2028box\u2029 3"), QStringLiteral("Openbox 3"));
    // Cut, and a long run given places to break at.
    const QString zw(QChar(0x200B));
    EXPECT_EQ(XcbGrabCheck::shownName(QByteArray(64, 'w')),
              QString(8, u'w') + zw + QString(8, u'w') + zw + QString(8, u'w') + zw + QString(7, u'w') + QChar(0x2026));
    // A cut through a pair of surrogates would leave half of it.
    const QString emoji = XcbGrabCheck::shownName("Open box " + QByteArray(20, 'a') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
    EXPECT_EQ(emoji, "Open box " + QString(8, u'a') + zw + QString(8, u'a') + zw + QString(4, u'a') + QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80") +
                         QChar(0x2026));
    EXPECT_EQ(QString::fromUtf8(emoji.toUtf8()), emoji);
    QByteArray stacked("Z");
    for (int i = 0; i < 12; ++i) stacked += "\xcc\x81";  // U+0301 twelve times
    EXPECT_EQ(shownName(stacked + "algo"), QString::fromUtf8("Z\xcc\x81\xcc\x81" "algo"));
    EXPECT_EQ(shownName(""), QString());
}

TEST_F(XHotKeysTest, OneCombinationCannotServeTwoIds) {
    ASSERT_EQ(manager.registerShortcut(1, {9, 0x800}, count()), 0);
    EXPECT_EQ(manager.registerShortcut(2, {9, 0x800}, count()), HotKeys::AlreadyTaken);
    manager.unregister(1);
    EXPECT_EQ(manager.registerShortcut(2, {9, 0x800}, count()), 0);
    // Our own grab keeps other programs out.
    EXPECT_FALSE(other.grab('v', kAlt));
}

TEST_F(XHotKeysTest, SuspendedDropsThePressAndResumingRunsTheNext) {
    ASSERT_EQ(manager.registerShortcut(1, {9, 0x800}, count()), 0);
    manager.setSuspended(true);
    xdotool({"key", "alt+v"});
    ASSERT_TRUE(waitUntil([&] { return service.presses == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(service.lastStatus, 0);
    manager.setSuspended(false);
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

TEST_F(XHotKeysTest, WhileRecordingThePressReachesTheRecorderAndEndingGrabsAgain) {
    ASSERT_EQ(manager.registerShortcut(1, {9, 0x800}, count()), 0);
    ASSERT_EQ(manager.registerShortcut(4, {1, 0x800}, count()), 0);
    QWidget window;
    auto* recorder = new ShortcutRecorder(&window, &manager);
    recorder->resize(200, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    // Other programs could take the combination now: nothing of ours is grabbed.
    ASSERT_TRUE(other.grab('s', kAlt));
    other.ungrab('s', kAlt);

    xdotool({"key", "alt+v"});
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_EQ(recorder->shortcut(), VaneShortcut({9, 0x800}));
    EXPECT_EQ(service.presses, 0);

    xdotool({"key", "alt+v"});
    xdotool({"key", "alt+s"});
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
}

TEST_F(XHotKeysTest, ACombinationAnotherClientHoldsIsRecordedAndSaidBusyAtOnce) {
    // The other program's passive grab takes every press of Ctrl+Alt+K away from our window.
    constexpr quint16 kControl = KeyCodes::kXControl;
    ASSERT_TRUE(other.grab('k', kControl | kAlt));
    QWidget window;
    auto* recorder = new ShortcutRecorder(&window, &manager);
    recorder->resize(200, 40);
    std::optional<qint32> status;
    QObject::connect(recorder, &ShortcutRecorder::shortcutRecorded, &window,
                     [&](const VaneShortcut& shortcut) { status = manager.registerShortcut(2, shortcut, count()); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());

    xdotool({"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); })) << "the press never reached the recorder";
    EXPECT_EQ(recorder->shortcut(), VaneShortcut({40, 0x1800}));
    EXPECT_EQ(status, HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(2));
    other.ungrab('k', kControl | kAlt);
}

TEST_F(XHotKeysTest, KeyboardMappingChangeMovesTheGrabToTheKeysNewKey) {
    ASSERT_EQ(manager.registerShortcut(1, {9, 0x800}, count()), 0);
    const xcb_keycode_t vKey = other.keycode('v');
    const xcb_keycode_t bKey = other.keycode('b');
    ASSERT_TRUE(vKey && bKey);
    // Swap V and B, as a change of layout would.
    const auto swap = [&](xcb_keycode_t toV, xcb_keycode_t toB) {
        ASSERT_EQ(QProcess::execute("/usr/bin/xmodmap", {"-e", QString("keycode %1 = v V").arg(toV), "-e",
                                                         QString("keycode %1 = b B").arg(toB)}),
                  0);
    };
    swap(bKey, vKey);
    // Once the change is handled, the old key is free and the new one is ours.
    ASSERT_TRUE(waitUntil([&] {
        if (!other.grabCode(vKey, kAlt)) return false;
        other.ungrabCode(vKey, kAlt);
        return true;
    }));
    EXPECT_FALSE(other.grabCode(bKey, kAlt));
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
    swap(vKey, bKey);
}

void setxkbmap(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("/usr/bin/setxkbmap", arguments), 0) << arguments.join(' ').toStdString();
}

// A layout that moves letters, switched to and back while the shortcuts are registered, as a user
// of dvorak, AZERTY or colemak does: one shortcut's old key is often another's new one.
class XHotKeysLayoutSwitch : public XHotKeysTest {
protected:
    void TearDown() override {
        setxkbmap({"us"});
        XHotKeysTest::TearDown();
    }
    // Switches the layout and waits until the service has followed it: told so, and Ctrl+Alt+K
    // (registered by each test) held on the key K sits on now, which no grab of ours held before
    // in dvorak or US.
    void switchLayout(const QStringList& arguments) {
        const int before = moved.count();
        setxkbmap(arguments);
        ASSERT_TRUE(waitUntil([&] { return moved.count() > before && controlAltKHeld(); }))
            << arguments.join(' ').toStdString();
    }
    static bool controlAltKHeld() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);  // the mapping as it is now
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'k');
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_key_checked(c, 0, root, KeyCodes::kXControl | kAlt, code, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC));
        const bool held = code && error;
        std::free(error);
        xcb_disconnect(c);  // lets go of a grab it got
        return held;
    }
    QSignalSpy moved{&service, &HotKeys::keyboardLayoutChanged};
};

TEST_F(XHotKeysLayoutSwitch, EveryShortcutSaidRegisteredGetsItsPressAfterDvorakAndBack) {
    waitUntilTheManagerKeepsSuperTab();
    const auto& rows = kDefaultShortcuts;
    QList<int> hits(std::size(rows), 0);
    QList<bool> ours(std::size(rows), false);
    const auto action = [&hits](quint32 i) { return [&hits, i] { ++hits[i]; }; };
    for (quint32 i = 0; i < std::size(rows); ++i)
        ours[i] = manager.registerShortcut(300 + i, rows[i].shortcut, action(i)) == HotKeys::NoError;
    ASSERT_TRUE(ours.contains(true));
    int round = 0;
    for (const QStringList& layout : {QStringList{"us", "-variant", "dvorak"}, QStringList{"us"}}) {
        ++round;
        switchLayout(layout);
        // As the features do when told: registered again, which only looks, and each still holds.
        for (quint32 i = 0; i < std::size(rows); ++i)
            if (ours[i]) {
                EXPECT_EQ(manager.registerShortcut(300 + i, rows[i].shortcut, action(i)), HotKeys::NoError)
                    << rows[i].label << " in " << layout.join(' ').toStdString();
            }
        for (quint32 i = 0; i < std::size(rows); ++i) {
            if (!ours[i]) continue;
            xdotool({"key", rows[i].typed});
            EXPECT_TRUE(waitUntil([&] { return hits[i] == round; }))
                << rows[i].label << " lost in " << layout.join(' ').toStdString();
        }
    }
}

// The keycode of a keysym in the keyboard mapping as it is now; 0 when no key gives it.
xcb_keycode_t keycodeNow(quint32 keysym) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return code;
}

// Whether another client is refused each of these combinations on the key its symbol sits on now.
bool allHeldWhereTheirKeysAreNow(const QList<QPair<quint32, quint16>>& combinations) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    bool held = true;
    for (const auto& [keysym, modifiers] : combinations) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        if (!code) continue;
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        held = held && error;
        std::free(error);
        xcb_ungrab_key(c, code, root, modifiers);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return held;
}

// Sequences of layouts as users switch them: a layout without Latin letters (ru) and back, the
// program started under it, two groups, and layouts that move letters or digits (dvorak, de's
// QWERTZ, fr's AZERTY). In each layout every default shortcut registered again (as the features
// do when told) holds where its key exists, waits where it does not (said not on the layout,
// nothing grabbed), and each one held gets its press.
struct LayoutSequence {
    const char* name;
    QStringList atStart;
    QList<QStringList> steps;
};
class XHotKeysLayoutSequence : public XHotKeysLayoutSwitch, public ::testing::WithParamInterface<LayoutSequence> {};

TEST_P(XHotKeysLayoutSequence, EveryShortcutHoldsWhereItsKeyIsAndWaitsWhereItIsNot) {
    waitUntilTheManagerKeepsSuperTab();
    setxkbmap(GetParam().atStart);
    // The service has read the layout the program starts under.
    const bool latinAtStart = keycodeNow('v') != 0;
    ASSERT_TRUE(waitUntil([&] {
        const qint32 status = manager.registerShortcut(999, {9, 0x1a00}, [] {});
        manager.unregister(999);
        return (status == HotKeys::KeyNotOnLayout) != latinAtStart;
    }));
    const auto& rows = kDefaultShortcuts;
    QList<int> hits(std::size(rows), 0);
    const auto action = [&hits](quint32 i) { return [&hits, i] { ++hits[i]; }; };
    // Which the running manager keeps or another client holds, as at start under US: left out.
    QList<bool> ours(std::size(rows), false);
    for (quint32 i = 0; i < std::size(rows); ++i) {
        const qint32 status = manager.registerShortcut(400 + i, rows[i].shortcut, action(i));
        ours[i] = status == HotKeys::NoError || status == HotKeys::KeyNotOnLayout;
        if (!ours[i]) manager.unregister(400 + i);
    }
    ASSERT_TRUE(ours.contains(true));
    for (const QStringList& layout : GetParam().steps) {
        SCOPED_TRACE(layout.join(' ').toStdString());
        setxkbmap(layout);
        // Followed: every registration whose key the layout has is grabbed where that key is now.
        QList<QPair<quint32, quint16>> combinations;
        for (quint32 i = 0; i < std::size(rows); ++i)
            if (ours[i])
                combinations.append({*KeyCodes::keysymForKeyCode(rows[i].shortcut.keyCode),
                                     KeyCodes::xModifiersFor(rows[i].shortcut.modifiers)});
        ASSERT_TRUE(waitUntil([&] { return allHeldWhereTheirKeysAreNow(combinations); })) << "never followed";
        for (quint32 i = 0; i < std::size(rows); ++i) {
            if (!ours[i]) continue;
            const quint32 keysym = *KeyCodes::keysymForKeyCode(rows[i].shortcut.keyCode);
            const bool onLayout = keycodeNow(keysym) != 0;
            // Until the service has read the same mapping, a look may still see the last one.
            qint32 status = -1;
            EXPECT_TRUE(waitUntil([&] {
                status = manager.registerShortcut(400 + i, rows[i].shortcut, action(i));
                return status == (onLayout ? HotKeys::NoError : HotKeys::KeyNotOnLayout);
            })) << rows[i].label
                << " said " << status;
            EXPECT_EQ(manager.isGrabbed(400 + i), onLayout) << rows[i].label;
            EXPECT_TRUE(manager.definition(400 + i)) << rows[i].label << " was dropped";
        }
        for (quint32 i = 0; i < std::size(rows); ++i) {
            if (!ours[i] || !manager.isGrabbed(400 + i)) continue;
            const int was = hits[i];
            xdotool({"key", rows[i].typed});
            EXPECT_TRUE(waitUntil([&] { return hits[i] == was + 1; })) << rows[i].label << " never arrived";
        }
    }
    // The last step of each sequence has every letter: nothing waits any more.
    for (quint32 i = 0; i < std::size(rows); ++i) {
        if (ours[i]) {
            EXPECT_TRUE(manager.isGrabbed(400 + i)) << rows[i].label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, XHotKeysLayoutSequence,
    ::testing::Values(LayoutSequence{"UsRuUs", {"us"}, {{"ru"}, {"us"}}},
                      LayoutSequence{"StartUnderRu", {"ru"}, {{"us"}}},
                      LayoutSequence{"TwoGroupsThenRuThenUs", {"us,ru"}, {{"ru"}, {"us,ru"}, {"us"}}},
                      LayoutSequence{"RuDvorakUs", {"us"}, {{"ru"}, {"us", "-variant", "dvorak"}, {"us"}}},
                      LayoutSequence{"GreekThenGerman", {"us"}, {{"gr"}, {"de"}, {"us"}}},
                      LayoutSequence{"FrenchAzertyAndBack", {"us"}, {{"fr"}, {"us"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// mutter grabs its overlay key (the left Super, GNOME's default) with no other modifier: a key
// typed with Super alone is its own, and another modifier pressed before or after Super ends that
// grab (measured under mutter 43, each order typed as below). So the plain-text paste's default
// Super+Alt+Shift+V works under GNOME's defaults; under every manager, one said registered gets
// its press in every order.
TEST_F(XHotKeysTest, SuperWithMoreModifiersReachesUsBesideTheOverlayKey) {
    waitUntilTheManagerKeepsSuperTab();
    struct Row {
        const char* label;
        VaneShortcut shortcut;
        QStringList orders;  // xdotool commands, one order of the keys each
        bool keptByMutter;
    };
    const Row rows[] = {
        {"Super+Alt+Shift+V",
         {9, 0xB00},
         {"keydown Super_L keydown Alt_L keydown Shift_L key v keyup Shift_L keyup Alt_L keyup Super_L",
          "keydown Alt_L keydown Shift_L keydown Super_L key v keyup Super_L keyup Shift_L keyup Alt_L",
          "keydown Alt_L keydown Super_L keydown Shift_L key v keyup Shift_L keyup Super_L keyup Alt_L"},
         false},
        {"Ctrl+Super+K",
         {40, 0x1100},
         {"keydown Super_L keydown Control_L key k keyup Control_L keyup Super_L",
          "keydown Control_L keydown Super_L key k keyup Super_L keyup Control_L"},
         false},
        {"Super+K", {40, 0x100}, {"keydown Super_L key k keyup Super_L"}, true},
    };
    for (quint32 i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        int hits = 0;
        const qint32 status = manager.registerShortcut(500 + i, row.shortcut, [&hits] { ++hits; });
        if (testWindowManager() == "mutter") {
            EXPECT_EQ(status, row.keptByMutter ? HotKeys::KeptByWindowManager : HotKeys::NoError) << row.label;
        }
        if (status == HotKeys::NoError)
            for (const QString& order : row.orders) {
                const int before = hits;
                xdotool(order.split(' '));
                EXPECT_TRUE(waitUntil([&] { return hits == before + 1; })) << row.label << ": " << order.toStdString();
            }
        manager.unregister(500 + i);
    }
}

// With the keyboard option that switches layouts with Alt+Shift, Shift pressed while Alt is held
// (or Alt while Shift is) switches the group: no Alt+Shift combination reaches any program, and
// the registration says so; once the option is gone the combination registers and works.
TEST_F(XHotKeysLayoutSwitch, AltShiftCombinationsAreSaidToSwitchTheLayoutWhileTheOptionIsOn) {
    waitUntilTheManagerKeepsSuperTab();
    const VaneShortcut plainText{9, 0xB00}, altV{9, 0x800};
    int panel = 0;
    setxkbmap({"-option", "grp:alt_shift_toggle", "us,ru"});
    ASSERT_TRUE(waitUntil([&] {
        return manager.registerShortcut(HotKeyIds::PlainTextPaste, plainText, count()) ==
               HotKeys::AltShiftSwitchesLayout;
    }));
    EXPECT_FALSE(manager.isGrabbed(HotKeyIds::PlainTextPaste));
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, altV, [&panel] { ++panel; }), HotKeys::NoError);
    setxkbmap({"-option", "", "us"});
    ASSERT_TRUE(waitUntil(
        [&] { return manager.registerShortcut(HotKeyIds::PlainTextPaste, plainText, count()) == HotKeys::NoError; }));
    xdotool({"key", "super+alt+shift+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return panel == 1; }));
}

// Each keyboard option by which Alt+Shift switches the layout (either pair, one side alone, both
// ways) is refused alike and named as set; with none left the combination is ours again.
TEST_F(XHotKeysLayoutSwitch, EveryAltShiftToggleOptionIsRefusedAlikeAndNamed) {
    const VaneShortcut plainText{9, 0xB00};
    for (const char* option :
         {"grp:alt_shift_toggle", "grp:alt_shift_toggle_bidir", "grp:lalt_lshift_toggle", "grp:ralt_rshift_toggle"}) {
        SCOPED_TRACE(option);
        setxkbmap({"-option", "", "-option", option, "us,ru"});
        ASSERT_TRUE(waitUntil([&] {
            return service.layoutSwitchOption() == QLatin1String(option) &&
                   manager.registerShortcut(HotKeyIds::PlainTextPaste, plainText, count()) ==
                       HotKeys::AltShiftSwitchesLayout;
        })) << service.layoutSwitchOption().toStdString();
        EXPECT_EQ(service.layoutSwitchOption(), QString::fromLatin1(option));
        EXPECT_TRUE(manager.keyboardLayoutText(HotKeys::AltShiftSwitchesLayout, plainText)->en.contains(option));
        EXPECT_FALSE(manager.isGrabbed(HotKeyIds::PlainTextPaste));
    }
    setxkbmap({"-option", "", "-option", "grp:ctrl_shift_toggle", "us,ru"});
    ASSERT_TRUE(waitUntil([&] {
        return service.layoutSwitchOption().isEmpty() &&
               manager.registerShortcut(HotKeyIds::PlainTextPaste, plainText, count()) == HotKeys::NoError;
    }));
    setxkbmap({"-option", "", "us"});
}

// The switcher's take-over of Super+Tab follows a layout switch as a set, and a look again keeps
// it: another client trying for Super+Tab all the while never gets it, and the press arrives.
TEST(XcbKeyTapLayouts, TheTakeOverKeepsItsGrabThroughLayoutSwitchesAndLooks) {
    if (testWindowManager() != "openbox" && testWindowManager() != "i3")
        GTEST_SKIP() << "the take-over runs where the manager leaves Super+Tab";
    struct UsAtEnd {
        ~UsAtEnd() { QProcess::execute("/usr/bin/setxkbmap", {"us"}); }
    } usAtEnd;
    XcbKeyTap tap;
    std::atomic<int> keys{0};
    ASSERT_EQ(tap.start(48, 0x100, 0x100,
                        [&](const KeyTapEvent& e) {
                            if (e.type == KeyTapEvent::Type::KeyDown) ++keys;
                            return false;
                        },
                        {}),
              KeyTap::Status::Running);
    std::atomic<bool> done{false};
    std::atomic<int> stolen{0};
    // Another program asking for Super+Tab the whole time; one grab it got would be a gap.
    std::thread rival([&] {
        OtherClient other;
        const xcb_keycode_t tab = other.keycode(0xff09);
        while (!done)
            if (other.grabCode(tab, KeyCodes::kXMod4)) {
                ++stolen;
                other.ungrabCode(tab, KeyCodes::kXMod4);
            }
    });
    for (const QStringList& layout : {QStringList{"ru"}, QStringList{"us", "-variant", "dvorak"}, QStringList{"us"}}) {
        setxkbmap(layout);
        for (int look = 0; look < 3; ++look) EXPECT_EQ(tap.recheck(), KeyTap::Status::Running);
    }
    done = true;
    rival.join();
    EXPECT_EQ(stolen.load(), 0);
    xdotool({"key", "super+Tab"});
    EXPECT_TRUE(waitUntil([&] { return keys.load() == 1; }));
    // Tab moved to another key: the grab follows it, and the old key is let go.
    OtherClient other;
    const xcb_keycode_t tabKey = other.keycode(0xff09), bKey = other.keycode('b');
    ASSERT_EQ(QProcess::execute("/usr/bin/xmodmap", {"-e", QString("keycode %1 = b B").arg(tabKey), "-e",
                                                     QString("keycode %1 = Tab ISO_Left_Tab").arg(bKey)}),
              0);
    // A look that gets the new key lets it go at once: held, it would keep the tap from following.
    ASSERT_TRUE(waitUntil([&] {
        if (!other.grabCode(tabKey, KeyCodes::kXMod4)) return false;
        other.ungrabCode(tabKey, KeyCodes::kXMod4);
        if (!other.grabCode(bKey, KeyCodes::kXMod4)) return true;
        other.ungrabCode(bKey, KeyCodes::kXMod4);
        return false;
    })) << "the take-over never followed Tab to its new key";
    EXPECT_EQ(tap.recheck(), KeyTap::Status::Running);
    xdotool({"key", "super+Tab"});
    EXPECT_TRUE(waitUntil([&] { return keys.load() == 2; }));
    tap.stop();
}

// Where a letter lands on a key another program holds with the same modifiers, the shortcut is
// said refused when registered again, as it would be at start, nothing of it is kept, and it is
// not tried again at the next layout change.
TEST_F(XHotKeysLayoutSwitch, AKeyAnotherClientHoldsInTheNewLayoutIsRefusedThere) {
    constexpr quint16 kControlAlt = KeyCodes::kXControl | kAlt;
    // dvorak's J sits where the US layout has C.
    const xcb_keycode_t cKey = other.keycode('c');
    ASSERT_TRUE(other.grabCode(cKey, kControlAlt));
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), 0);
    // Ctrl+Alt+K moves too, and stays ours throughout: the service tells of both switches.
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase + 1, {40, 0x1800}, count()), 0);
    switchLayout({"us", "-variant", "dvorak"});
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(HotKeyIds::WindowZoneGroupBase));
    other.ungrabCode(cKey, kControlAlt);
    // Its old key is not kept either.
    const xcb_keycode_t jKey = other.keycode('j');
    EXPECT_TRUE(other.grabCode(jKey, kControlAlt));
    other.ungrabCode(jKey, kControlAlt);
    // Back on the US layout the combination is still another program's: a window manager holds a
    // symbol, and grabs it on its new key once it has read the keymap. The user asks to look
    // again, and it is ours.
    switchLayout({"us"});
    EXPECT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), HotKeys::AlreadyTaken);
    manager.reloadWindowManagerSettings();
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, {38, 0x1800}, count()), 0);
    xdotool({"key", "ctrl+alt+j"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// mutter's overlay key on the right Super key (GNOME Tweaks' "Right Super") takes nothing typed with
// Super held: with Super+Tab freed from its bindings, the combination registers and its presses
// arrive from either Super key. On the left one, the default, it is said kept.
TEST(XHotKeysOverlayKey, OnlyTheLeftSuperAsOverlayKeyKeepsSuperTab) {
    if (!managerSettingsChangeable()) GTEST_SKIP() << "only mutter's settings are changed while a test runs";
    XcbHotKeys service{managerSettingsWatch()};
    HotKeyManager keys{&service};
    const MuttersKeysGivenBackAtEnd givenBack;  // while the service still follows the settings
    int runs = 0;
    const auto registered = [&] {
        return keys.registerShortcut(HotKeyIds::SwitcherNext, {48, 0x100}, [&runs] { ++runs; });
    };
    ASSERT_TRUE(freeMuttersKeys(true));
    ASSERT_TRUE(changeManagerSettings({"set", "org.gnome.mutter", "overlay-key", "'Super_R'"}));
    // Until mutter and the program have both read it, the answer may still be the old one.
    ASSERT_TRUE(waitUntil([&] { return registered() == HotKeys::NoError; }, 20000));
    for (const char* typed : {"super+Tab", "Super_R+Tab"}) {
        const int before = runs;
        xdotool({"key", typed});
        EXPECT_TRUE(waitUntil([&] { return runs == before + 1; })) << typed;
    }
    ASSERT_TRUE(changeManagerSettings({"set", "org.gnome.mutter", "overlay-key", "'Super_L'"}));
    EXPECT_TRUE(waitUntil([&] { return registered() == HotKeys::KeptByWindowManager; }, 20000));
}

// An X server without XTEST: nothing needs it to tell whether a shortcut works.
TEST(XHotKeysWithoutXTest, NothingIsRefused) {
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-noreset", "-extension", "XTEST", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(scaledWaitMs(30000)))
        number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":" + number.trimmed());
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        auto* xtest = xcb_query_extension_reply(c, xcb_query_extension(c, 5, "XTEST"), nullptr);
        const bool present = !xtest || xtest->present;
        std::free(xtest);
        if (present) {
            qputenv("DISPLAY", display);
            GTEST_SKIP() << "this Xvfb keeps XTEST";
        }
        xcb_disconnect(c);
        XcbHotKeys service;
        HotKeyManager keys(&service);
        ASSERT_TRUE(service.isAvailable());
        for (quint32 i = 0; i < std::size(kFreeShortcuts); ++i)
            EXPECT_EQ(keys.registerShortcut(10 + i, kFreeShortcuts[i], [] {}), 0) << i;
        EXPECT_EQ(keys.registerShortcut(20, {48, 0x100}, [] {}), 0);
        XcbKeyTap tap;
        EXPECT_EQ(tap.start(48, 0x800, 0x800, [](const KeyTapEvent&) { return false; }, {}), KeyTap::Status::Running);
        tap.stop();
    }
    qputenv("DISPLAY", display);
    server.terminate();
    server.waitForFinished(scaledWaitMs(10000));
}

TEST(XHotKeysWayland, RegistrationReportsShortcutsUnavailable) {
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    XcbHotKeys service;
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(service.isAvailable());
    HotKeyManager manager(&service);
    EXPECT_EQ(manager.registerShortcut(1, {9, 0x800}, [] {}), HotKeys::Unavailable);
    EXPECT_FALSE(manager.isGrabbed(1));
}

// A shortcut held down acts once: the key's auto-repeat is no new press (a toggle would open and
// close the panel again and again). Slow Keys asks for the keys to be held, and a held key repeats.
TEST_F(XHotKeysTest, AHeldShortcutActsOnceAlsoUnderSlowKeys) {
    int held = 0, marker = 0;
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, {9, 0x800}, [&] { ++held; }), 0);
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::SwitcherSearch, {1, 0x800}, [&] { ++marker; }), 0);
    ASSERT_EQ(QProcess::execute("/usr/bin/xset", {"r", "rate", "60", "50"}), 0);  // repeats soon and often
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "Slow Keys" : "plain");
        held = marker = 0;
        if (slow) other.setSlowKeys(true);
        // Each key held past Slow Keys' delay before the next (it accepts one pending key at a
        // time), V well past the repeat's.
        xdotool({"keydown", "alt", "sleep", "0.6", "keydown", "v", "sleep", "1", "keyup", "v", "alt"});
        if (slow) other.setSlowKeys(false);
        // Every press of the held keys came before the marker's.
        xdotool({"key", "alt+s"});
        ASSERT_TRUE(waitUntil([&] { return marker == 1; }));
        EXPECT_EQ(held, 1);
    }
    QProcess::execute("/usr/bin/xset", {"r", "rate"});
}
