// tolvane-test: display
// tolvane-test: managers xfwm4 mutter
// The shortcut recorder under keyboard layouts whose keys type other symbols than the US keyboard
// the stored key codes come from: a physical key pressed (through XTest, by its X key code) with
// Ctrl+Alt is stored as the key the layout makes of it and named so, and the stored shortcut,
// once registered, fires on that same key.
#include "core/HotKeyManager.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/TestEnv.h"
#include "ui/ShortcutRecorder.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

// Presses `key` (an X key code) while the keys of `held` (keysyms) are down, as a keyboard does.
void pressPhysicalKey(const QList<quint32>& held, xcb_keycode_t key) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    QList<xcb_keycode_t> modifiers;
    for (quint32 keysym : held) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (codes) modifiers.append(codes[0]);
        std::free(codes);
    }
    const auto fake = [c](quint8 type, xcb_keycode_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    for (xcb_keycode_t m : modifiers) fake(XCB_KEY_PRESS, m);
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    for (qsizetype i = modifiers.size() - 1; i >= 0; --i) fake(XCB_KEY_RELEASE, modifiers[i]);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
}

constexpr quint32 kControlL = 0xffe3, kAltL = 0xffe9, kShiftL = 0xffe1;

// The X key codes of evdev keyboards: the key right of the top-left key (US "1"), the one above
// the left Shift's row start (US "Q"), the seventh of the top row (US "7"), the sixth of the row
// under it (US "Y") and the key right of "0" (US "-"); the key left of "1" (US "`"), the one above
// Enter (US backslash, German "#"), the last of the bottom row (US "/", German "-"), Insert and the
// keypad's 1. (Ctrl+Alt+F5 is the X server's switch to another console: it reaches no client.)
constexpr xcb_keycode_t kAE01 = 10, kAE07 = 16, kAE11 = 20, kAD01 = 24, kAD06 = 29;
constexpr xcb_keycode_t kTLDE = 49, kBKSL = 51, kAB10 = 61, kINS = 118, kKP1 = 87;

struct RecordedKey {
    const char* name;
    QStringList layout;  // setxkbmap's arguments
    xcb_keycode_t key;
    bool shift;
    std::optional<VaneShortcut> stored;  // none: refused with a beep, nothing stored
    const char* label;
};

class RecordingRecorder : public ShortcutRecorder {
public:
    using ShortcutRecorder::ShortcutRecorder;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

class RecordedKeysOnLayouts : public ::testing::TestWithParam<RecordedKey> {
protected:
    void TearDown() override { QProcess::execute("/usr/bin/setxkbmap", {"us"}); }
    XcbHotKeys service;
    HotKeyManager manager{&service};
};

TEST_P(RecordedKeysOnLayouts, TheKeyPressedIsStoredNamedAsTheLayoutShowsItAndFiresOnThatKey) {
    const RecordedKey& row = GetParam();
    ASSERT_TRUE(service.isAvailable());
    ASSERT_EQ(QProcess::execute("/usr/bin/setxkbmap", row.layout), 0) << row.layout.join(' ').toStdString();
    QWidget window;
    auto* recorder = new RecordingRecorder(&window, &manager);
    recorder->resize(240, 40);
    QSignalSpy recorded(recorder, &ShortcutRecorder::shortcutRecorded);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
    // Asked again until the server has it there: only the window's own key events refuse a key. Qt
    // may take the window for active while the manager has put the focus on a window of its own.
    X11DesktopWindows desktop;
    ASSERT_TRUE(waitUntil([&] {
        if (desktop.holdsKeyboard(quint32(window.winId()))) return true;
        window.activateWindow();
        return false;
    })) << "the window never had the keyboard";
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());

    QList<quint32> held{kControlL, kAltL};
    if (row.shift) held.append(kShiftL);
    pressPhysicalKey(held, row.key);
    if (!row.stored) {
        ASSERT_TRUE(waitUntil([&] { return recorder->beeps > 0; }))
            << "no refusal; still recording: " << recorder->isRecording() << ", recorded: " << recorded.count()
            << ", window active: " << window.isActiveWindow();
        EXPECT_TRUE(recorder->isRecording());
        EXPECT_EQ(recorded.count(), 0);
        QTest::keyClick(recorder, Qt::Key_Escape);
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); })) << "the press never reached the recorder";
    EXPECT_EQ(recorder->shortcut(), *row.stored);
    EXPECT_EQ(recorder->text(), QString::fromUtf8(row.label));
    ASSERT_GE(recorded.count(), 1);
    EXPECT_EQ(recorded.first().first().value<VaneShortcut>(), *row.stored);

    // What was stored is the key that was pressed.
    int runs = 0;
    const qint32 status =
        manager.registerShortcut(HotKeyIds::WindowZoneGroupBase, recorder->shortcut(), [&runs] { ++runs; });
    // xfwm4 grabs Ctrl+Alt and the keypad's digits to tile windows: another client's grab.
    if (status == HotKeys::HeldElsewhere || status == HotKeys::KeptByWindowManager || status == HotKeys::AlreadyTaken)
        GTEST_SKIP() << row.label << " is the window manager's here";
    ASSERT_EQ(status, HotKeys::NoError);
    pressPhysicalKey(held, row.key);
    EXPECT_TRUE(waitUntil([&] { return runs == 1; })) << "the stored shortcut does not fire on the key pressed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordedKeysOnLayouts,
    ::testing::Values(
        // AZERTY's and the Belgian digit row types symbols, the digits with Shift.
        RecordedKey{"FrenchAmpersandKeyIsOne", {"fr"}, kAE01, false, VaneShortcut{18, 0x1800}, "Ctrl+Alt+1"},
        RecordedKey{"FrenchShiftedOne", {"fr"}, kAE01, true, VaneShortcut{18, 0x1A00}, "Ctrl+Alt+Shift+1"},
        RecordedKey{"FrenchEgraveKeyIsSeven", {"fr"}, kAE07, false, VaneShortcut{26, 0x1800}, "Ctrl+Alt+7"},
        RecordedKey{"FrenchAKey", {"fr"}, kAD01, false, VaneShortcut{0, 0x1800}, "Ctrl+Alt+A"},
        // ")" and "°" are no stored key's own: refused rather than stored as another key ("0").
        RecordedKey{"FrenchParenthesisKeyRefused", {"fr"}, kAE11, false, std::nullopt, ""},
        RecordedKey{"BelgianAmpersandKeyIsOne", {"be"}, kAE01, false, VaneShortcut{18, 0x1800}, "Ctrl+Alt+1"},
        RecordedKey{"UsOne", {"us"}, kAE01, false, VaneShortcut{18, 0x1800}, "Ctrl+Alt+1"},
        RecordedKey{"UsY", {"us"}, kAD06, false, VaneShortcut{16, 0x1800}, "Ctrl+Alt+Y"},
        RecordedKey{"GermanOne", {"de"}, kAE01, false, VaneShortcut{18, 0x1800}, "Ctrl+Alt+1"},
        RecordedKey{"GermanZKey", {"de"}, kAD06, false, VaneShortcut{6, 0x1800}, "Ctrl+Alt+Z"},
        // The group typed in names the key first.
        RecordedKey{"FrenchGroupBeforeUs", {"fr,us"}, kAE01, false, VaneShortcut{18, 0x1800}, "Ctrl+Alt+1"},
        RecordedKey{"GermanGroupBeforeUs", {"de,us"}, kAD06, false, VaneShortcut{6, 0x1800}, "Ctrl+Alt+Z"},
        // Keys that type no letter: named as the desktop names them, a symbol as its key shows it.
        RecordedKey{"UsGrave", {"us"}, kTLDE, false, VaneShortcut{50, 0x1800}, "Ctrl+Alt+`"},
        RecordedKey{"UsMinus", {"us"}, kAE11, false, VaneShortcut{27, 0x1800}, "Ctrl+Alt+-"},
        RecordedKey{"UsInsert", {"us"}, kINS, false, VaneShortcut{114, 0x1800}, "Ctrl+Alt+Insert"},
        RecordedKey{"UsKeypadOne", {"us"}, kKP1, false, VaneShortcut{83, 0x1800}, "Ctrl+Alt+Num 1"},
        RecordedKey{"GermanMinusKey", {"de"}, kAB10, false, VaneShortcut{27, 0x1800}, "Ctrl+Alt+-"},
        // German's "#" key gives the apostrophe with Shift: stored as the apostrophe, shown as "#".
        RecordedKey{"GermanNumberSignKey", {"de"}, kBKSL, false, VaneShortcut{39, 0x1800}, "Ctrl+Alt+#"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
