// tolvane-test: display
// tolvane-test: managers xfwm4 metacity i3
// Keymap changes as session scripts and settings daemons make them at login, against a real X
// server and window manager: quick setxkbmap bursts while the switcher asks for Super+Tab, and
// keyboard groups where another program holds a shortcut's key in one group only. A key is the
// program's or another client's and never changes owner by itself: a window manager lets its
// grabs go for a moment while it reads each new keymap, and the program must not take them then.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/KeyboardGroupClient.h"
#include "support/ManagerRoundTrip.h"
#include "support/TakeOverSwitcher.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr quint16 kBurstSuper = XCB_MOD_MASK_4;
constexpr quint16 kBurstControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// A new keymap, read by the window manager before anything goes on: a look at one of its keys
// while it grabs them again (the checker's, or the program's first try) would take it from it.
// i3 answers neither question the round trip asks; its test config binds no key of its own.
bool managerAnswers() { return perTestWindowManager<bool>({{"i3", false}}, true); }

void layout(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("/usr/bin/setxkbmap", arguments), 0) << arguments.join(' ').toStdString();
    if (managerAnswers()) {
        ASSERT_TRUE(managerHasRead()) << "the window manager never answered";
    }
}

struct UsAtEnd {
    ~UsAtEnd() {
        QProcess::execute("/usr/bin/setxkbmap", {"us"});
        if (managerAnswers()) managerHasRead();
    }
};

// `changes` keymap changes 40 ms apart between us and de (Ctrl+Alt+Y moves, so every one is told to
// the features), run while the event loop turns, as at a login; returns once the last is followed.
void burst(int changes, KeyboardGroupClient& client) {
    QProcess script;
    script.start("/bin/sh", {"-c", QStringLiteral("i=0; while [ $i -lt %1 ]; do "
                                                  "if [ $((i % 2)) -eq 0 ]; then setxkbmap de; else setxkbmap us; fi; "
                                                  "i=$((i + 1)); sleep 0.04; done; setxkbmap us")
                                       .arg(changes)});
    ASSERT_TRUE(waitUntil([&] { return script.state() == QProcess::NotRunning; }, 60000)) << "the burst never ended";
    ASSERT_EQ(script.exitCode(), 0);
    // The manager has read every change (a look at a key of its while it grabs again would
    // take it from it, as the program must not), and so has the program.
    if (managerAnswers()) {
        ASSERT_TRUE(managerHasRead()) << "the window manager never answered";
    }
    ASSERT_TRUE(waitUntil([&] { return client.keyOf('y') != 0; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The switcher asks for Super+Tab (the take-over) while the keymap changes again and again; the
// clipboard-like feature's Ctrl+Alt+Y has every change told. A manager holding Super+Tab keeps it
// throughout and after the program has gone (another client still cannot grab it); where the
// manager leaves it, the take-over runs and lets it go at the end.
class KeymapBursts : public ::testing::TestWithParam<int> {};

TEST_P(KeymapBursts, SuperTabStaysWithWhoeverHeldItThroughTheChanges) {
    UsAtEnd usAtEnd;
    KeyboardGroupClient checker;
    layout({"us"});
    const xcb_keycode_t tab = checker.keyOf(0xff09);
    ASSERT_NE(tab, 0);
    const bool managersBefore = checker.heldElsewhere(tab, kBurstSuper);
    {
        XcbHotKeys service;
        ASSERT_TRUE(service.isAvailable());
        HotKeyManager keys{&service};
        TakeOverSwitcher takeOver(keys);
        SwitcherShortcuts& switcher = takeOver.shortcuts;
        // Another feature, registering again at every change it is told of.
        const auto registerY = [&] { keys.registerShortcut(900, {16, 0x1800}, [] {}); };
        QObject::connect(&keys, &HotKeyManager::windowManagerChanged, registerY);
        registerY();
        switcher.setEnabled(true);
        switcher.useCommandTabShortcut();
        const bool takenOver = switcher.isSystemShortcutActive();
        EXPECT_EQ(takenOver, !managersBefore);
        burst(GetParam(), checker);
        EXPECT_EQ(switcher.isSystemShortcutActive(), takenOver);
        if (takenOver) {
            EXPECT_TRUE(checker.heldElsewhere(tab, kBurstSuper)) << "the take-over let go";
        }
    }
    // The program has gone: the key is back with whoever held it before.
    EXPECT_EQ(checker.heldElsewhere(tab, kBurstSuper), managersBefore)
        << (managersBefore ? "the window manager lost Super+Tab" : "Super+Tab was left held");
}

INSTANTIATE_TEST_SUITE_P(Changes, KeymapBursts, ::testing::Values(3, 30),
                         [](const auto& info) { return std::to_string(info.param) + "Changes"; });

// us,dvorak: Ctrl+Alt+K is on the us-K key in the first group and on the us-V key in the second,
// where another program holds Ctrl+Alt on that key. The shortcut works in the first group, is
// said busy in the second (that program keeps its key), and works again back in the first; once
// that program has gone, the second group's key is tried only when the user asks to look again.
TEST(KeymapGroups, AShortcutHeldInOneGroupWorksInTheOthersAndIsTriedWhenTheUserAsks) {
    UsAtEnd usAtEnd;
    KeyboardGroupClient client;
    layout({"-layout", "us,us", "-variant", ",dvorak"});
    client.lockGroup(0);
    const xcb_keycode_t ownKey = client.keyOf('k', 0), heldKey = client.keyOf('k', 1);
    const xcb_keycode_t control = client.keyOf(0xffe3), alt = client.keyOf(0xffe9);
    ASSERT_TRUE(ownKey && heldKey && control && alt && ownKey != heldKey);
    KeyboardGroupClient holder;
    ASSERT_TRUE(holder.grab(heldKey, kBurstControlAlt)) << "the manager holds Ctrl+Alt+V itself";

    XcbHotKeys service;
    ASSERT_TRUE(service.isAvailable());
    HotKeyManager keys{&service};
    int runs = 0;
    QList<qint32> statuses;
    const VaneShortcut controlAltK{40, 0x1800};
    const auto registerK = [&] { statuses << keys.registerShortcut(1, controlAltK, [&runs] { ++runs; }); };
    QObject::connect(&keys, &HotKeyManager::windowManagerChanged, registerK);
    registerK();
    ASSERT_EQ(statuses.last(), HotKeys::NoError);
    const auto pressRuns = [&](xcb_keycode_t key) {
        const int before = runs;
        client.press({control, alt, key});
        return waitUntil([&] { return runs > before; }, 3000);
    };
    EXPECT_TRUE(pressRuns(ownKey));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        qsizetype told = statuses.size();
        client.lockGroup(1);
        ASSERT_TRUE(waitUntil([&] { return statuses.size() > told; })) << "the group switch was never told";
        EXPECT_EQ(statuses.last(), HotKeys::AlreadyTaken);
        EXPECT_FALSE(keys.isGrabbed(1));
        EXPECT_TRUE(client.heldElsewhere(heldKey, kBurstControlAlt)) << "the holder lost its key";
        told = statuses.size();
        client.lockGroup(0);
        ASSERT_TRUE(waitUntil([&] { return statuses.size() > told; })) << "the switch back was never told";
        EXPECT_EQ(statuses.last(), HotKeys::NoError);
        EXPECT_TRUE(keys.isGrabbed(1));
        EXPECT_TRUE(pressRuns(ownKey)) << "the shortcut died in the first group";
    }
    // The holder goes. In the second group the key is not tried again by itself.
    holder.ungrab(heldKey, kBurstControlAlt);
    qsizetype told = statuses.size();
    client.lockGroup(1);
    ASSERT_TRUE(waitUntil([&] { return statuses.size() > told; }));
    EXPECT_EQ(statuses.last(), HotKeys::AlreadyTaken);
    EXPECT_FALSE(client.heldElsewhere(heldKey, kBurstControlAlt));
    // The user asks to look again: it is the program's in the second group too.
    keys.reloadWindowManagerSettings();
    EXPECT_EQ(statuses.last(), HotKeys::NoError);
    EXPECT_TRUE(client.heldElsewhere(heldKey, kBurstControlAlt));
    EXPECT_TRUE(pressRuns(heldKey));
    client.lockGroup(0);
}
}  // namespace
