// tolvane-test: display
// tolvane-test: managers xfwm4 mutter i3
// Shortcuts under two keyboard groups, against a real X server: setxkbmap makes the layouts, the
// test locks a group through XKB and presses keys through XTEST by key code (xdotool picks a group
// of its own for every key it types), and a second X client plays another program.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/KeyboardGroupClient.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>

namespace {
constexpr quint16 kGroupControlAlt = KeyCodes::kXControl | KeyCodes::kXMod1;

void runSetxkbmap(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("/usr/bin/setxkbmap", arguments), 0) << arguments.join(' ').toStdString();
}

// Ctrl+Alt with the letters that change places between the groups of the sets below.
struct GroupLetter {
    char letter;
    quint32 keyCode;  // stored form
};
const GroupLetter kGroupLetters[] = {{'a', 0},  {'c', 8},  {'f', 3},  {'i', 34}, {'j', 38}, {'k', 40},
                                     {'q', 12}, {'u', 32}, {'w', 13}, {'y', 16}, {'z', 6}};

struct GroupSet {
    const char* name;
    QStringList layout;  // setxkbmap's arguments
    int groups;
    bool startedUnder;  // the program starts under the set, or under us and then switches to it
};

void PrintTo(const GroupSet& set, std::ostream* out) { *out << set.name; }

class HotKeyGroups : public ::testing::TestWithParam<GroupSet> {
protected:
    void TearDown() override {
        client.lockGroup(0);
        runSetxkbmap({"us"});
    }
    KeyboardGroupClient client;
};

// In each group, each letter's shortcut runs on the key that types its letter there, and no other
// runs; a letter the group lacks (ru) stays on its key of the first group. The shortcuts never
// refuse each other, and a key only another group gives one of them its letter is left free
// (dvorak's G, on the us-U key, reaches the focused window).
TEST_P(HotKeyGroups, EachShortcutRunsOnItsLetterInTheGroupTypedIn) {
    const GroupSet& set = GetParam();
    runSetxkbmap(set.layout);
    client.lockGroup(0);
    ASSERT_TRUE(waitUntil([&] { return client.group() == 0; }));
    // What the window manager holds itself with Ctrl+Alt among these keys (xfwm4 keeps some):
    // left out below.
    QSet<xcb_keycode_t> managers;
    for (int group = 0; group < set.groups; ++group)
        for (const GroupLetter& row : kGroupLetters)
            if (const xcb_keycode_t key = client.keyOf(quint32(row.letter), group);
                key && client.heldElsewhere(key, kGroupControlAlt))
                managers.insert(key);
    if (!set.startedUnder) runSetxkbmap({"us"});
    XcbHotKeys service;
    ASSERT_TRUE(service.isAvailable());
    HotKeyManager manager{&service};
    std::map<char, int> runs;
    int total = 0;
    QSet<char> ours;
    // As a feature does at start and when told of a switch.
    const auto registerLetters = [&] {
        ours.clear();
        for (quint32 i = 0; i < std::size(kGroupLetters); ++i) {
            const char letter = kGroupLetters[i].letter;
            const qint32 status = manager.registerShortcut(700 + i, {kGroupLetters[i].keyCode, 0x1800},
                                                           [&runs, &total, letter] {
                                                               ++runs[letter];
                                                               ++total;
                                                           });
            if (status == HotKeys::NoError) ours.insert(letter);
            else manager.unregister(700 + i);
            if (!managers.contains(client.keyOf(quint32(letter), 0))) {
                EXPECT_EQ(status, HotKeys::NoError) << "Ctrl+Alt+" << letter;
            }
        }
    };
    registerLetters();
    if (!set.startedUnder) {
        runSetxkbmap(set.layout);
        registerLetters();
    }
    ASSERT_FALSE(ours.isEmpty());
    const xcb_keycode_t control = client.keyOf(0xffe3, 0), alt = client.keyOf(0xffe9, 0);
    ASSERT_TRUE(control && alt);
    for (int group = 0; group < set.groups; ++group) {
        SCOPED_TRACE("group " + std::to_string(group + 1));
        if (group > 0 && testWindowManager() == "mutter")
            GTEST_SKIP() << "mutter locks the group of its own input source again: a test cannot choose another";
        client.lockGroup(group);
        ASSERT_EQ(client.group(), group);
        // Where each letter is pressed in this group: its own key, or its key of the first group.
        std::map<char, xcb_keycode_t> keyOf;
        for (const GroupLetter& row : kGroupLetters) {
            const xcb_keycode_t own = client.keyOf(quint32(row.letter), group);
            const xcb_keycode_t key = own ? own : client.keyOf(quint32(row.letter), 0);
            ASSERT_NE(key, 0) << row.letter;
            if (ours.contains(row.letter) && !managers.contains(key)) keyOf[row.letter] = key;
        }
        // The service has followed the group: every letter's key here is held, and a key that
        // gives one of the letters in another group only is free.
        QList<xcb_keycode_t> freeKeys;
        for (int other = 0; other < set.groups; ++other)
            for (const GroupLetter& row : kGroupLetters) {
                const xcb_keycode_t key = client.keyOf(quint32(row.letter), other);
                bool used = false;
                for (const auto& [letter, code] : keyOf) used = used || code == key;
                if (key && !used && !managers.contains(key) && !freeKeys.contains(key)) freeKeys.append(key);
            }
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& [letter, key] : keyOf)
                if (!client.heldElsewhere(key, kGroupControlAlt)) return false;
            for (xcb_keycode_t key : freeKeys)
                if (client.heldElsewhere(key, kGroupControlAlt)) return false;
            return true;
        })) << "the grabs never followed the group";
        for (const auto& [letter, key] : keyOf) {
            const int before = runs[letter], all = total;
            client.press({control, alt, key});
            EXPECT_TRUE(waitUntil([&] { return total > all; })) << "Ctrl+Alt+" << letter << " ran nothing";
            EXPECT_EQ(runs[letter], before + 1) << "Ctrl+Alt+" << letter << " ran another shortcut";
            EXPECT_EQ(total, all + 1) << "Ctrl+Alt+" << letter;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyGroups,
    ::testing::Values(GroupSet{"Us", {"us"}, 1, true}, GroupSet{"UsDe", {"us,de"}, 2, true},
                      GroupSet{"UsFr", {"us,fr"}, 2, true},
                      GroupSet{"UsDvorak", {"-layout", "us,us", "-variant", ",dvorak"}, 2, true},
                      GroupSet{"UsColemak", {"-layout", "us,us", "-variant", ",colemak"}, 2, true},
                      GroupSet{"UsRu", {"us,ru"}, 2, true},
                      GroupSet{"SwitchedToUsDe", {"us,de"}, 2, false},
                      GroupSet{"SwitchedToUsFr", {"us,fr"}, 2, false},
                      GroupSet{"SwitchedToUsDvorak", {"-layout", "us,us", "-variant", ",dvorak"}, 2, false},
                      GroupSet{"SwitchedToUsColemak", {"-layout", "us,us", "-variant", ",colemak"}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program holds a combination (as openbox its Ctrl+Alt+arrows, i3 its Alt+S) and lets it go for a
// moment at each layout switch, as a window manager re-reading the keymap does. The program,
// registering again as its features do when told of the switch, never takes it in that moment:
// the holder gets it back every time, and the shortcut stays said busy. Once the holder has gone
// and the user asks to look again, it is the program's.
TEST(HotKeyGroupsHolder, AShortcutFoundHeldElsewhereIsNotTakenInALayoutSwitch) {
    struct Held {
        const char* label;
        VaneShortcut shortcut;
        quint32 keysym;
        quint16 modifiers;
    };
    // openbox holds its own Ctrl+Alt+arrows here already: Page Down plays them.
    const Held rows[] = {{"Ctrl+Alt+Page Down", {121, 0x1800}, 0xff56, kGroupControlAlt},
                         {"Alt+S", {1, 0x800}, 's', KeyCodes::kXMod1}};
    struct UsAtEnd {
        ~UsAtEnd() { QProcess::execute("/usr/bin/setxkbmap", {"us"}); }
    } usAtEnd;
    KeyboardGroupClient holder;
    runSetxkbmap({"us"});
    for (const Held& row : rows) {
        SCOPED_TRACE(row.label);
        const xcb_keycode_t key = holder.keyOf(row.keysym, 0);
        ASSERT_TRUE(holder.grab(key, row.modifiers));
        XcbHotKeys service;
        QSignalSpy settingsRead{&service, &HotKeys::windowManagerChanged};
        HotKeyManager manager{&service};
        // mutter's settings are read off the main thread, and their first answer has every
        // shortcut tried again, as another manager's would: waited for.
        if (testWindowManager() == "mutter") {
            ASSERT_TRUE(waitUntil([&] { return settingsRead.count() > 0; }, 15000));
        }
        // A feature: its shortcuts registered again whenever it is told; Ctrl+Alt+Y moves between
        // us and de, so every switch is told.
        QList<qint32> statuses;
        const auto registerAll = [&] {
            statuses.append(manager.registerShortcut(1, row.shortcut, [] {}));
            manager.registerShortcut(2, {16, 0x1800}, [] {});
        };
        QObject::connect(&manager, &HotKeyManager::windowManagerChanged, registerAll);
        registerAll();
        ASSERT_EQ(statuses.value(0), HotKeys::AlreadyTaken);
        for (const char* layout : {"de", "us", "de", "us"}) {
            SCOPED_TRACE(layout);
            holder.ungrab(key, row.modifiers);
            const qsizetype before = statuses.size();
            runSetxkbmap({layout});
            ASSERT_TRUE(waitUntil([&] { return statuses.size() > before; })) << "the switch was never followed";
            EXPECT_EQ(statuses.last(), HotKeys::AlreadyTaken);
            EXPECT_FALSE(manager.isGrabbed(1));
            EXPECT_TRUE(holder.grab(key, row.modifiers)) << "the program took the holder's key";
        }
        // The holder goes: registered again by itself, the shortcut stays said busy; the user
        // asks to look again, and it is the program's.
        holder.ungrab(key, row.modifiers);
        EXPECT_EQ(manager.registerShortcut(1, row.shortcut, [] {}), HotKeys::AlreadyTaken);
        EXPECT_FALSE(holder.heldElsewhere(key, row.modifiers));
        manager.reloadWindowManagerSettings();
        EXPECT_EQ(statuses.last(), HotKeys::NoError);
        EXPECT_EQ(manager.registerShortcut(1, row.shortcut, [] {}), HotKeys::NoError);
        EXPECT_TRUE(holder.heldElsewhere(key, row.modifiers));
    }
}
}  // namespace
