// tolvane-test: display
// tolvane-test: managers xfwm4 mutter metacity kwin_x11
// The program's shortcuts while a window of the program holds the keyboard (the snap companion
// does, to search as the user types): an active grab keeps every press from the passive grabs, so
// the service sees them raw. Told before the window grabs and after it let go, every press acts
// once, in the order pressed: before the grab (seen both ways), while the keyboard is held (seen
// raw only), after the window let go but before it said so, and after.
#include "core/HotKeyManager.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/KeyboardHolder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <functional>

namespace {

void typeKeys(const QStringList& keys) {
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", QStringList{"key", "--delay", "40"} + keys), 0);
}

class HeldKeyboardPresses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isAvailable());
        for (const auto& [key, shortcut] :
             {std::pair{'k', VaneShortcut{40, 0x1800}}, std::pair{'j', VaneShortcut{38, 0x1800}},
              std::pair{'u', VaneShortcut{32, 0x1800}}}) {
            const qint32 status = manager.registerShortcut(HotKeyIds::WindowZoneGroupBase + quint32(key), shortcut,
                                                           [this, key] { log += QLatin1Char(key); });
            if (status != HotKeys::NoError) GTEST_SKIP() << shortcut.label().toStdString() << " is not ours here";
        }
    }
    XcbHotKeys service;
    HotKeyManager manager{&service};
    KeyboardHolder holder;  // the window of ours, on a connection of its own as Qt's is
    QString log;
};

TEST_F(HeldKeyboardPresses, EveryPressActsOnceInOrderWhileTheWindowComesHoldsAndGoes) {
    struct Phase {
        const char* name;
        std::function<void()> enter;
    };
    const Phase phases[] = {
        {"told, the window not holding yet", [&] { manager.setKeyboardHeld(true); }},
        {"the window holds the keyboard", [&] { ASSERT_TRUE(holder.grab()) << "the keyboard is held elsewhere"; }},
        {"the window let go, not said yet", [&] { holder.letGo(); }},
        {"said let go", [&] { manager.setKeyboardHeld(false); }},
    };
    QString expected;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        phase.enter();
        typeKeys({"ctrl+alt+k", "ctrl+alt+j", "ctrl+alt+k", "ctrl+alt+j"});
        expected += "kjkj";
        EXPECT_TRUE(waitUntil([&] { return log.size() >= expected.size(); })) << log.toStdString();
        EXPECT_TRUE(log.startsWith(expected)) << log.toStdString();
    }
    // A last press behind every other: nothing came twice on the way.
    typeKeys({"ctrl+alt+u"});
    ASSERT_TRUE(waitUntil([&] { return log.endsWith('u'); })) << log.toStdString();
    EXPECT_EQ(log, expected + "u");
}

// The hand-over in the middle of typing: the window grabs after two presses acted and lets go
// after two more, while the keys keep coming.
TEST_F(HeldKeyboardPresses, PressesTypedWhileTheWindowGrabsAndLetsGoActOnceInOrder) {
    QString expected;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const qsizetype before = log.size();
        manager.setKeyboardHeld(true);
        QProcess typing;
        typing.start("/usr/bin/xdotool", {"key", "--delay", "40", "ctrl+alt+k", "ctrl+alt+j", "ctrl+alt+k",
                                          "ctrl+alt+j", "ctrl+alt+k", "ctrl+alt+j", "ctrl+alt+k", "ctrl+alt+j"});
        ASSERT_TRUE(typing.waitForStarted(scaledWaitMs(5000)));
        ASSERT_TRUE(waitUntil([&] { return log.size() >= before + 2; })) << log.toStdString();
        // A key held down keeps the keyboard the grab's until it is let go.
        ASSERT_TRUE(waitUntil([&] { return holder.grab(); })) << "never grabbed";
        EXPECT_TRUE(waitUntil([&] { return log.size() >= before + 4 || typing.state() == QProcess::NotRunning; }));
        holder.letGo();
        manager.setKeyboardHeld(false);
        ASSERT_TRUE(typing.waitForFinished(scaledWaitMs(10000)));
        expected += "kjkjkjkj";
        EXPECT_TRUE(waitUntil([&] { return log.size() >= expected.size(); })) << log.toStdString();
    }
    typeKeys({"ctrl+alt+u"});
    ASSERT_TRUE(waitUntil([&] { return log.endsWith('u'); })) << log.toStdString();
    EXPECT_EQ(log, expected + "u");
}

// While one of the service's own grabs holds the keyboard (a shortcut's key still down) the X
// server sends it no raw event: a modifier let go before that key must still count as let go
// for the presses that reach the holding window afterwards, or a plain letter typed there acts
// as the shortcut, and a shortcut typed there matches nothing.
TEST_F(HeldKeyboardPresses, AModifierLetGoBeforeAShortcutsKeyIsLetGoForTheHoldingWindow) {
    ASSERT_EQ(manager.registerShortcut(HotKeyIds::WindowZoneGroupBase + 'U', VaneShortcut{32, 0x1A00},
                                       [this] { log += QLatin1Char('U'); }),
              HotKeys::NoError);
    struct Case {
        const char* name;
        QStringList shortcut;  // typed through the service's grab, a modifier let go first
        QString mark;
        QString thenHeld;  // typed while the window holds the keyboard
        QString expected;
    };
    const Case cases[] = {
        {"Ctrl and Alt let go before K: a plain K typed in the window is no shortcut",
         {"keydown", "ctrl", "keydown", "alt", "keydown", "k", "keyup", "ctrl", "keyup", "alt", "keyup", "k"},
         "k",
         "k",
         "k"},
        {"Shift let go before U: Ctrl+Alt+J typed in the window acts",
         {"keydown", "ctrl", "keydown", "alt", "keydown", "shift", "keydown", "u", "keyup", "shift", "keyup", "u",
          "keyup", "alt", "keyup", "ctrl"},
         "U",
         "ctrl+alt+j",
         "Uj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        manager.setKeyboardHeld(true);
        ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", c.shortcut), 0);
        ASSERT_TRUE(waitUntil([&] { return log == c.mark; })) << log.toStdString();
        ASSERT_TRUE(waitUntil([&] { return holder.grab(); })) << "never grabbed";
        typeKeys({c.thenHeld});
        holder.letGo();
        manager.setKeyboardHeld(false);
        // A last press behind them: whatever the window's presses did has been done.
        typeKeys({"ctrl+alt+u"});
        ASSERT_TRUE(waitUntil([&] { return log.endsWith('u'); })) << log.toStdString();
        EXPECT_EQ(log, c.expected + "u");
    }
}

}  // namespace
