// tolvane-test: display
// tolvane-test: managers xfwm4 mutter
// Global shortcuts against a real X server: key presses come from xdotool, and a second X client
// in this process plays another program holding a combination.
#include "core/HotKeyManager.h"
#include "ui/ShortcutRecorder.h"
#include "platform/KeyCodes.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <atomic>
#include <cstdlib>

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
        const quint32 values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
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
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            const quint8 type = e->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) ++m_keys;
            std::free(e);
        }
        return m_keys;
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

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    int m_keys = 0;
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
        setLock(other, "Num_Lock", kNumLock, false);
        setLock(other, "Caps_Lock", kCapsLock, false);
    }
    HotKeyManager::Action count() {
        return [this] { ++runs; };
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

// The confirming press lands in our own grab: the focused window sees no key, the action does
// not run, and the modifiers it set as locked are let go again.
TEST_F(XHotKeysTest, TheConfirmingPressReachesNeitherTheFocusedWindowNorTheAction) {
    const xcb_window_t window = other.focusedWindow();
    ASSERT_TRUE(waitUntil([&] { return other.focus(window); }));
    // The window gets what is typed.
    xdotool({"key", "x"});
    ASSERT_TRUE(waitUntil([&] { return other.keyEvents() == 2; })) << other.keyEvents();
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::ClipboardPanel, {9, 0x800}, count()), 0);
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::SwitcherSearch, {38, 0x1800}, count()), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.presses, 0);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(other.keyEvents(), 2);
    EXPECT_EQ(other.state() & (kAlt | KeyCodes::kXControl), 0);
    // A real press still runs the action.
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// Managers whose own grabs can come after a test starts (see below).
static bool lateGrabbingManager() { return testWindowManager() == "xfwm4" || testWindowManager() == "metacity"; }

// A manager that keeps Super+Tab may take it only some time after it manages windows (mutter
// grabs Super once its settings are read): until then a take-over is rightly confirmed. Waits,
// through a tap of its own, until the take-over is no longer confirmed there.
static void waitUntilTheManagerKeepsSuperTab() {
    const QString wm = testWindowManager();
    if (wm != "mutter" && wm != "xfwm4" && wm != "metacity") return;
    waitUntil([] {
        XcbKeyTap probe;
        const KeyTap::Status status = probe.start(48, 0x100, 0x100, [](const KeyTapEvent&) { return false; }, {});
        if (status == KeyTap::Status::Running) probe.stop();
        return status != KeyTap::Status::Running;
    }, 15000);
}

// What each window manager does with Super+Tab, the switcher's take-over: openbox leaves it to us
// and the press is seen to arrive; mutter lets X grant our grab and takes the presses through its
// own grab of Super, so the registration says so and names it; xfwm4 and metacity hold it outright.
TEST_F(XHotKeysTest, SuperTabIsConfirmedOrSaidHeldAsEachWindowManagerDoes) {
    const qint32 expected = perTestWindowManager<qint32>(
        {{"openbox", HotKeys::NoError}, {"mutter", HotKeys::HeldElsewhere}, {"xfwm4", HotKeys::AlreadyTaken},
         {"metacity", HotKeys::AlreadyTaken}},
        -1);
    if (expected == -1) GTEST_SKIP() << "not yet tried under " << testWindowManager().toStdString();
    waitUntilTheManagerKeepsSuperTab();
    const qint32 status = manager.registerShortcut(HotKeyIds::SwitcherNext, {48, 0x100}, count());
    // xfwm4 and metacity grab their keys again once their settings answer, which on a loaded
    // machine can come after this test starts: a confirmed grab is right then too, and the press
    // below must arrive.
    if (!(lateGrabbingManager() && status == HotKeys::NoError)) EXPECT_EQ(status, expected);
    EXPECT_EQ(manager.isGrabbed(HotKeyIds::SwitcherNext), status == HotKeys::NoError);
    const QString name = manager.windowManagerName();
    EXPECT_EQ(name, perTestWindowManager<QString>({{"openbox", QStringLiteral("Openbox")}, {"mutter", QStringLiteral("Mutter")}}, name));
    if (status != HotKeys::NoError) return;
    xdotool({"key", "super+Tab"});
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
}

// The switcher's take-over of Super+Tab runs only where its press is seen to arrive, and that
// check's press is never one of the tap's events.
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
    if (!(lateGrabbingManager() && status == KeyTap::Status::Running)) EXPECT_EQ(status, expected);
    EXPECT_EQ(tap.windowManagerName(),
              status == KeyTap::Status::Taken && testWindowManager() == "mutter" ? QStringLiteral("Mutter")
                                                                                : tap.windowManagerName());
    if (status == KeyTap::Status::Running) {
        QThread::msleep(100);  // anything the check left would arrive now
        EXPECT_EQ(keys.load(), 0);
        xdotool({"key", "super+Tab"});
        EXPECT_TRUE(waitUntil([&] { return keys.load() == 2; }));
    }
    tap.stop();
}

// The window manager's name is another program's text: shown as plain text, cut short.
TEST(XcbGrabCheck, TheWindowManagersNameIsShownAsPlainText) {
    EXPECT_EQ(XcbGrabCheck::shownName("Mutter (Certified)"), QStringLiteral("Mutter (Certified)"));
    EXPECT_EQ(XcbGrabCheck::shownName(QByteArray("<b>Xfwm4</b>\0trailing", 21)), QStringLiteral("<b>Xfwm4</b>"));
    EXPECT_EQ(XcbGrabCheck::shownName("  Open\x1b[31mbox\n "), QStringLiteral("Open[31mbox"));
    EXPECT_EQ(XcbGrabCheck::shownName(QByteArray(500, 'w')).size(), 64);
    EXPECT_EQ(XcbGrabCheck::shownName(""), QString());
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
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

TEST(XHotKeysWayland, RegistrationReportsShortcutsUnavailable) {
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    XcbHotKeys service;
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(service.isAvailable());
    HotKeyManager manager(&service);
    EXPECT_EQ(manager.registerShortcut(1, {9, 0x800}, [] {}), HotKeys::Unavailable);
    EXPECT_FALSE(manager.isGrabbed(1));
}
