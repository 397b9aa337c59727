#include "core/HotKeyManager.h"
#include "platform/Platform.h"
#include "support/FakeHotKeys.h"
#include "support/ScopedLanguage.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {
const VaneShortcut kOptionV{9, 0x800};
const VaneShortcut kOptionS{1, 0x800};

class HotKeyManagerTest : public ::testing::Test {
protected:
    FakeHotKeys hotKeys;
    HotKeyManager manager{&hotKeys};
    QList<quint32> ran;

    HotKeyManager::Action recordRun(quint32 id) {
        return [this, id] { ran << id; };
    }
    static void flush() { QCoreApplication::processEvents(); }
};
}  // namespace

TEST_F(HotKeyManagerTest, PressRunsTheActionAfterTheHandlerReturned) {
    ASSERT_EQ(manager.registerShortcut(1, kOptionV, recordRun(1)), 0);
    EXPECT_EQ(hotKeys.press(9, 0x800), 0);
    EXPECT_TRUE(ran.isEmpty());
    flush();
    EXPECT_EQ(ran, QList<quint32>{1});
    EXPECT_EQ(hotKeys.handlerInstalls, 1);
}

TEST_F(HotKeyManagerTest, RegisteringAnIdAgainLeavesOneRegistrationForTheSecondShortcut) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    ASSERT_EQ(manager.registerShortcut(1, kOptionS, recordRun(11)), 0);
    ASSERT_EQ(hotKeys.registrations.size(), 1);
    EXPECT_EQ(hotKeys.idFor(1, 0x800), 1u);
    EXPECT_FALSE(hotKeys.press(9, 0x800));
    hotKeys.press(1, 0x800);
    flush();
    EXPECT_EQ(ran, QList<quint32>{11});
    EXPECT_EQ(manager.definition(1), kOptionS);
    EXPECT_EQ(hotKeys.handlerInstalls, 1);
}

TEST_F(HotKeyManagerTest, RefusedRegistrationReturnsTheStatusAndKeepsNothing) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    manager.registerShortcut(2, kOptionS, recordRun(2));
    // Taking id 2's combination for id 1 drops id 1's old shortcut and keeps nothing for it.
    EXPECT_EQ(manager.registerShortcut(1, kOptionS, recordRun(1)), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(1));
    EXPECT_FALSE(manager.definition(1));
    EXPECT_FALSE(hotKeys.idFor(9, 0x800));
    // Nothing comes back for it at the end of a recording either.
    manager.beginRecording();
    manager.endRecording();
    EXPECT_FALSE(hotKeys.idFor(9, 0x800));
    EXPECT_EQ(hotKeys.idFor(1, 0x800), 2u);
}

TEST_F(HotKeyManagerTest, HandlerOrServiceFailuresKeepNothing) {
    struct Case { qint32 installStatus; qint32 refusedStatus; bool noReference; qint32 expected; };
    const Case cases[] = {
        {HotKeys::Unavailable, HotKeys::NoError, false, HotKeys::Unavailable},
        {HotKeys::NoError, HotKeys::InvalidKey, false, HotKeys::InvalidKey},
        {HotKeys::NoError, HotKeys::NoError, true, 0},
    };
    for (const Case& c : cases) {
        FakeHotKeys service;
        service.installStatus = c.installStatus;
        service.refusedStatus = c.refusedStatus;
        service.keepNoReference = c.noReference;
        HotKeyManager m(&service);
        EXPECT_EQ(m.registerShortcut(1, kOptionV, [] {}), c.expected);
        EXPECT_FALSE(m.isGrabbed(1));
        EXPECT_FALSE(m.definition(1));
    }
    HotKeyManager withoutService(nullptr);
    EXPECT_EQ(withoutService.registerShortcut(1, kOptionV, [] {}), HotKeys::Unavailable);
}

TEST_F(HotKeyManagerTest, RecordingTakesEveryShortcutOffTheSystemAndEndingPutsThemBack) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    manager.registerShortcut(4, kOptionS, recordRun(4));
    QSignalSpy changed(&manager, &HotKeyManager::changed);
    manager.beginRecording();
    manager.beginRecording();
    EXPECT_TRUE(manager.recording());
    EXPECT_TRUE(hotKeys.registrations.isEmpty());
    EXPECT_EQ(manager.definition(1), kOptionV);

    // Registered during the recording: stored, not grabbed, and active once it ends.
    const VaneShortcut commandK{40, 0x100};
    EXPECT_EQ(manager.registerShortcut(60, commandK, recordRun(60)), 0);
    EXPECT_TRUE(hotKeys.registrations.isEmpty());

    manager.endRecording();
    EXPECT_FALSE(manager.recording());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(hotKeys.registrations.size(), 3);
    hotKeys.press(9, 0x800);
    hotKeys.press(1, 0x800);
    hotKeys.press(40, 0x100);
    flush();
    EXPECT_EQ(ran, (QList<quint32>{1, 4, 60}));
}

TEST_F(HotKeyManagerTest, EndRecordingWithoutBeginChangesNothing) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    QSignalSpy changed(&manager, &HotKeyManager::changed);
    manager.endRecording();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(hotKeys.unregisterCalls, 0);
    EXPECT_EQ(hotKeys.registrations.size(), 1);
}

TEST_F(HotKeyManagerTest, SuspendedDropsPressesButStillClaimsThem) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    manager.setSuspended(true);
    EXPECT_EQ(hotKeys.press(9, 0x800), 0);
    flush();
    EXPECT_TRUE(ran.isEmpty());
    // Suspension is read when the task runs, not when the key was pressed.
    hotKeys.press(9, 0x800);
    manager.setSuspended(false);
    flush();
    EXPECT_EQ(ran, QList<quint32>{1});
}

TEST_F(HotKeyManagerTest, ForeignSignatureIsDeclinedAndUnknownIdDoesNothing) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    EXPECT_EQ(hotKeys.handler({0x41424344, 1}), HotKeys::NotHandled);
    EXPECT_EQ(hotKeys.handler({HotKeyManager::kSignature, 77}), 0);
    flush();
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(HotKeyManagerTest, UnregisterRemovesOneIdAndKeepsTheHandler) {
    manager.registerShortcut(1, kOptionV, recordRun(1));
    manager.registerShortcut(4, kOptionS, recordRun(4));
    hotKeys.press(9, 0x800);  // queued before the removal: dropped
    manager.unregister(1);
    manager.unregister(99);
    flush();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(hotKeys.idFor(9, 0x800));
    EXPECT_FALSE(manager.definition(1));
    hotKeys.press(1, 0x800);
    flush();
    EXPECT_EQ(ran, QList<quint32>{4});
    EXPECT_EQ(hotKeys.handlerInstalls, 1);
}

TEST_F(HotKeyManagerTest, DestroyingTheManagerReleasesItsGrabs) {
    auto other = std::make_unique<HotKeyManager>(&hotKeys);
    other->registerShortcut(1, kOptionS, [] {});
    other.reset();
    EXPECT_TRUE(hotKeys.registrations.isEmpty());
    EXPECT_FALSE(hotKeys.handler);
}

TEST(HotKeyManagerLifetime, ServiceEndingFirstLeavesAManagerThatOnlyReportsUnavailable) {
    auto service = std::make_unique<FakeHotKeys>();
    HotKeyManager manager(service.get());
    manager.registerShortcut(1, kOptionV, [] {});
    service.reset();  // the platform goes first at the end of the process
    manager.beginRecording();
    manager.endRecording();
    EXPECT_EQ(manager.registerShortcut(2, kOptionS, [] {}), HotKeys::Unavailable);
    manager.unregister(1);
}

TEST(HotKeyManagerShared, UsesTheInstalledServiceAndExplainsStatuses) {
    FakeHotKeys hotKeys;
    Platform services;
    services.hotKeys = &hotKeys;
    ScopedLanguage english("en", services);
    HotKeyManager::resetShared();

    EXPECT_EQ(HotKeyManager::shared().registerShortcut(1, kOptionV, [] {}), 0);
    EXPECT_EQ(hotKeys.idFor(9, 0x800), 1u);
    EXPECT_TRUE(HotKeyManager::statusMessage(0).isEmpty());
    EXPECT_TRUE(HotKeyManager::statusMessage(HotKeys::Unavailable).contains("Wayland"));
    EXPECT_TRUE(HotKeyManager::statusMessage(HotKeys::AlreadyTaken).contains("already taken"));
    EXPECT_TRUE(HotKeyManager::statusMessage(-50).contains("-50"));

    HotKeyManager::resetShared();
    EXPECT_TRUE(hotKeys.registrations.isEmpty());
}

TEST_F(HotKeyManagerTest, CombinationHeldByAnotherIdIsRefusedAlsoWhileRecording) {
    ASSERT_EQ(manager.registerShortcut(1, kOptionV, recordRun(1)), 0);
    EXPECT_EQ(manager.registerShortcut(4, kOptionV, recordRun(4)), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.definition(4));
    EXPECT_EQ(hotKeys.registrations.size(), 1);
    EXPECT_EQ(hotKeys.press(9, 0x800), 0);
    flush();
    EXPECT_EQ(ran, QList<quint32>{1});

    // A recording only remembers combinations, and still not one that is taken.
    manager.beginRecording();
    EXPECT_EQ(manager.registerShortcut(60, kOptionV, recordRun(60)), HotKeys::AlreadyTaken);
    manager.endRecording();
    EXPECT_FALSE(manager.definition(60));
    // Moving the first id away frees the combination for another.
    ASSERT_EQ(manager.registerShortcut(1, kOptionS, recordRun(1)), 0);
    EXPECT_EQ(manager.registerShortcut(4, kOptionV, recordRun(4)), 0);
}

// A layout without the key's symbol (ru has no Latin letters) keeps the shortcut as the user's
// choice: registered, not grabbed, said not on the layout; the layout that has the key again
// grabs it, whether it was registered before the switch, during it, or across a recording.
TEST_F(HotKeyManagerTest, AKeyTheLayoutLacksStaysRegisteredAndWorksOnceALayoutHasIt) {
    ASSERT_EQ(manager.registerShortcut(1, kOptionV, recordRun(1)), 0);
    hotKeys.switchLayout({9, 1});
    // As the features do when told: registered again, which only looks.
    EXPECT_EQ(manager.registerShortcut(1, kOptionV, recordRun(1)), HotKeys::KeyNotOnLayout);
    EXPECT_EQ(manager.registerShortcut(2, kOptionS, recordRun(2)), HotKeys::KeyNotOnLayout);
    for (quint32 id : {1u, 2u}) {
        EXPECT_FALSE(manager.isGrabbed(id)) << id;
        EXPECT_TRUE(manager.definition(id)) << id;
    }
    EXPECT_FALSE(hotKeys.press(9, 0x800));
    // One combination, one owner still: the waiting one is held.
    EXPECT_EQ(manager.registerShortcut(3, kOptionV, recordRun(3)), HotKeys::AlreadyTaken);
    manager.beginRecording();
    manager.endRecording();
    hotKeys.switchLayout({});
    for (quint32 id : {1u, 2u})
        EXPECT_EQ(manager.registerShortcut(id, id == 1 ? kOptionV : kOptionS, recordRun(id)), 0);
    EXPECT_TRUE(manager.isGrabbed(1) && manager.isGrabbed(2));
    hotKeys.press(9, 0x800);
    hotKeys.press(1, 0x800);
    flush();
    EXPECT_EQ(ran, (QList<quint32>{1, 2}));
    EXPECT_FALSE(HotKeyManager::statusMessage(HotKeys::KeyNotOnLayout).isEmpty());
}

// A window of the program holding the keyboard keeps the presses from the grabs. Where the
// service still sees them it hands them on in order, and the window's own copy of a press only
// says it was the program's; where it cannot, the window's copy acts. The switcher's take-over,
// grabbed outside the manager, gets its press from the window either way.
TEST_F(HotKeyManagerTest, APressAHeldKeyboardTookActsOnceWhicheverWayItCame) {
    struct Case {
        const char* name;
        bool serviceSees;
        int holds;  // setKeyboardHeld(true) calls before the press
        QList<quint32> fromService;
        QList<quint32> fromWindow;
    };
    const Case cases[] = {
        {"not held: the window's press acts", true, 0, {}, {1}},
        {"held, seen by the service: acts once, from there", true, 1, {1}, {}},
        {"held twice, seen by the service", true, 2, {1}, {}},
        {"held, the service blind: the window's press acts", false, 1, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHotKeys keys;
        keys.seesHeldPresses = c.serviceSees;
        HotKeyManager local(&keys);
        QList<quint32> runs;
        // Compared as vectors: Qt 6.4's == of an emptied list and an empty one hands memcmp a null
        // pointer, which UndefinedBehaviorSanitizer stops at.
        const auto ranNow = [&runs] { return std::vector<quint32>(runs.begin(), runs.end()); };
        const auto expected = [](const QList<quint32>& ids) { return std::vector<quint32>(ids.begin(), ids.end()); };
        ASSERT_EQ(local.registerShortcut(1, kOptionV, [&runs] { runs << 1; }), 0);
        for (int i = 0; i < c.holds; ++i) local.setKeyboardHeld(true);
        // The service's own copy of the press, when it sees one.
        if (keys.keyboardHeld) keys.press(9, 0x800);
        flush();
        EXPECT_EQ(ranNow(), expected(c.fromService));
        runs.clear();
        EXPECT_TRUE(local.pressOwn(kOptionV));
        EXPECT_FALSE(local.pressOwn(kOptionS)) << "not the program's";
        flush();
        EXPECT_EQ(ranNow(), expected(c.fromWindow));
        for (int i = 0; i < c.holds; ++i) local.setKeyboardHeld(false);
        // Asked once; let go once, after the last window let go, where it was taken up.
        const QList<bool> calls = !c.holds        ? QList<bool>{}
                                  : c.serviceSees ? QList<bool>{true, false}
                                                  : QList<bool>{true};
        EXPECT_EQ(keys.heldCalls, calls);
    }
}

// The window's copy carries the press's X key code and time: it acts unless the service handed
// that very press on as that shortcut (a press the service missed, or read as another of its
// combinations, acts from the window), and the service's presses read before it come first.
TEST_F(HotKeyManagerTest, AHeldWindowsCopyActsUnlessTheServiceHandedThatPressOn) {
    struct Case {
        const char* name;
        bool handedOn;        // the service saw the press raw
        VaneShortcut seenAs;  // what it read the press as
        QList<quint32> runs;
    };
    const VaneShortcut optionB{11, 0x800};
    const Case cases[] = {
        {"handed on: acts once", true, kOptionV, {7, 1}},
        {"missed: the window's copy acts", false, kOptionV, {7, 1}},
        {"read as another shortcut: both act", true, optionB, {7, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHotKeys keys;
        HotKeyManager local(&keys);
        QList<quint32> runs;
        ASSERT_EQ(local.registerShortcut(1, kOptionV, [&runs] { runs << 1; }), 0);
        ASSERT_EQ(local.registerShortcut(2, optionB, [&runs] { runs << 2; }), 0);
        ASSERT_EQ(local.registerShortcut(7, kOptionS, [&runs] { runs << 7; }), 0);
        local.setKeyboardHeld(true);
        ASSERT_TRUE(keys.heldPress(kOptionS.keyCode, kOptionS.modifiers, 39, 1000));  // an earlier press
        if (c.handedOn) {
            ASSERT_TRUE(keys.heldPress(c.seenAs.keyCode, c.seenAs.modifiers, 55, 1040));
        }
        const auto own = local.pressOwn(kOptionV, 55, 1040);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->id, 1u);
        flush();
        EXPECT_EQ(runs, c.runs);
        local.setKeyboardHeld(false);
    }
}

TEST_F(HotKeyManagerTest, TheSwitchersKeyFromAHeldKeyboardGoesToItsOwner) {
    const VaneShortcut superTab{48, 0x100};
    QList<VaneShortcut> taken;
    manager.setSwitcherKey([&taken, superTab](const VaneShortcut& pressed) {
        if (pressed != superTab) return false;
        taken << pressed;
        return true;
    });
    ASSERT_EQ(manager.registerShortcut(1, kOptionV, recordRun(1)), 0);
    manager.setKeyboardHeld(true);
    const auto own = manager.pressOwn(superTab);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->switcherKey);
    EXPECT_EQ(own->id, std::nullopt);
    EXPECT_EQ(taken, QList<VaneShortcut>{superTab});
    EXPECT_FALSE(manager.pressOwn(VaneShortcut{48, 0x800}));
    // Dropped as every other press while suspended, and left to the recorder while recording.
    manager.setSuspended(true);
    EXPECT_FALSE(manager.pressOwn(superTab));
    manager.setSuspended(false);
    manager.beginRecording();
    EXPECT_FALSE(manager.pressOwn(superTab));
    manager.endRecording();
    EXPECT_EQ(taken.size(), 1);
    manager.setKeyboardHeld(false);
}

// Every keyboard option by which Alt+Shift switches the layout is refused alike, and the text
// names the one set.
TEST_F(HotKeyManagerTest, TheAltShiftTextNamesTheOptionSet) {
    ScopedLanguage english{"en"};
    for (const QString& option : {QStringLiteral("grp:alt_shift_toggle"), QStringLiteral("grp:alt_shift_toggle_bidir"),
                                  QStringLiteral("grp:lalt_lshift_toggle"), QStringLiteral("grp:ralt_rshift_toggle")}) {
        hotKeys.layoutOption = option;
        const auto text = manager.keyboardLayoutText(HotKeys::AltShiftSwitchesLayout, VaneShortcut{9, 0xB00});
        ASSERT_TRUE(text);
        EXPECT_EQ(text->current(),
                  "Shortcut Super+Alt+Shift+V cannot work: Alt+Shift switches the keyboard layout (the "
                  "option " +
                      option +
                      "), so no program receives a combination with Alt and Shift. "
                      "Choose another shortcut.");
        EXPECT_TRUE(text->pl.contains(option));
    }
}

// A combination another client was found to hold (or the manager keeps) is not tried again when
// the layout changes or a window manager starts, whenever the features register again: inside the
// signal or later, as the user's own choice of the same shortcut. A manager re-reading the keymap
// lets its grabs go for a moment, and one that starts announces itself before it grabs again. It
// is tried again after the manager's settings change and when the user asks to look again. One
// that was ours, or only seen taken through another client's XInput grab, is tried again.
TEST_F(HotKeyManagerTest, ABusyCombinationIsNotTriedAgainUntilItsHolderMayHaveLetGo) {
    struct Case {
        const char* label;
        qint32 refused;  // the service's first answer
        bool triedAgain;
    };
    const Case cases[] = {{"held by another client", HotKeys::AlreadyTaken, false},
                          {"kept by the window manager", HotKeys::KeptByWindowManager, false},
                          {"taken through XInput", HotKeys::HeldElsewhere, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHotKeys keys;
        HotKeyManager hotKeyManager{&keys};
        QList<qint32> told;
        QObject::connect(&hotKeyManager, &HotKeyManager::windowManagerChanged,
                         [&] { told << hotKeyManager.registerShortcut(1, kOptionS, [] {}); });
        keys.refusedWith.insert({1, 0x800}, c.refused);
        ASSERT_EQ(hotKeyManager.registerShortcut(1, kOptionS, [] {}), c.refused);
        // The holder lets go while the layout changes.
        keys.refusedWith.clear();
        keys.switchLayout({});
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.last(), c.triedAgain ? HotKeys::NoError : c.refused);
        EXPECT_EQ(hotKeyManager.isGrabbed(1), c.triedAgain);
        EXPECT_EQ(keys.idFor(1, 0x800).has_value(), c.triedAgain);
        // Registered again after the signal, as a feature's later look would: the same answer.
        EXPECT_EQ(hotKeyManager.registerShortcut(1, kOptionS, [] {}), c.triedAgain ? HotKeys::NoError : c.refused);
        // A manager starts (the same one restarted, or another): not tried; said kept where the
        // new one's settings bind it. Its settings change: tried again.
        hotKeyManager.unregister(1);
        keys.refusedWith.insert({1, 0x800}, c.refused);
        ASSERT_EQ(hotKeyManager.registerShortcut(1, kOptionS, [] {}), c.refused);
        keys.refusedWith.clear();
        const struct {
            const char* name;
            bool keeps;
        } starts[] = {{"Openbox", false}, {"Other", false}, {"Mutter", true}};
        for (const auto& start : starts) {
            SCOPED_TRACE(start.name);
            keys.replaceManager(start.name, start.keeps ? QList<QPair<quint32, quint32>>{{1, 0x800}}
                                                        : QList<QPair<quint32, quint32>>{});
            const qint32 expected = start.keeps    ? qint32(HotKeys::KeptByWindowManager)
                                    : c.triedAgain ? qint32(HotKeys::NoError)
                                                   : c.refused;
            EXPECT_EQ(told.last(), expected);
            EXPECT_EQ(hotKeyManager.isGrabbed(1), expected == HotKeys::NoError);
        }
        keys.changeManagerSettings({});
        EXPECT_EQ(told.last(), HotKeys::NoError);
        EXPECT_TRUE(hotKeyManager.isGrabbed(1));
        // Refused again, then the user asks to look again: tried, and the settings read too.
        hotKeyManager.unregister(1);
        keys.refusedWith.insert({1, 0x800}, c.refused);
        ASSERT_EQ(hotKeyManager.registerShortcut(1, kOptionS, [] {}), c.refused);
        keys.refusedWith.clear();
        const int reloads = keys.settingsReloads;
        hotKeyManager.reloadWindowManagerSettings();
        EXPECT_EQ(told.last(), HotKeys::NoError);
        EXPECT_TRUE(hotKeyManager.isGrabbed(1));
        EXPECT_EQ(keys.settingsReloads, reloads + 1);
    }
    // A shortcut of ours the window manager took when the layout changed is refused when it is
    // looked at again; a later switch leaves it with the manager.
    FakeHotKeys keys;
    HotKeyManager hotKeyManager{&keys};
    QList<qint32> told;
    QObject::connect(&hotKeyManager, &HotKeyManager::windowManagerChanged,
                     [&] { told << hotKeyManager.registerShortcut(1, kOptionS, [] {}); });
    ASSERT_EQ(hotKeyManager.registerShortcut(1, kOptionS, [] {}), HotKeys::NoError);
    keys.keptByManager = {{1, 0x800}};
    keys.switchLayout({});
    ASSERT_EQ(told.last(), HotKeys::KeptByWindowManager);
    keys.keptByManager.clear();
    keys.switchLayout({});
    EXPECT_EQ(told.last(), HotKeys::KeptByWindowManager);
    EXPECT_FALSE(hotKeyManager.isGrabbed(1));
}

// What another client holds is remembered per keyboard group: a shortcut found held in one group
// still works in the others, and is not tried again in the group where it was held.
TEST_F(HotKeyManagerTest, ABusyCombinationIsBusyOnlyInTheGroupItWasFoundHeldIn) {
    QList<qint32> told;
    QObject::connect(&manager, &HotKeyManager::windowManagerChanged,
                     [&] { told << manager.registerShortcut(1, kOptionS, recordRun(1)); });
    ASSERT_EQ(manager.registerShortcut(1, kOptionS, recordRun(1)), HotKeys::NoError);
    // In the second group another client holds the key it is on there.
    hotKeys.refusedWith.insert({1, 0x800}, HotKeys::AlreadyTaken);
    hotKeys.switchGroup(1);
    ASSERT_EQ(told.last(), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(1));
    // Back in the first group it works again.
    hotKeys.refusedWith.clear();
    hotKeys.switchGroup(0);
    EXPECT_EQ(told.last(), HotKeys::NoError);
    EXPECT_TRUE(manager.isGrabbed(1));
    EXPECT_TRUE(hotKeys.press(1, 0x800));
    // In the second group again it is said busy without a try, though its holder let go.
    hotKeys.switchGroup(1);
    EXPECT_EQ(told.last(), HotKeys::AlreadyTaken);
    EXPECT_FALSE(manager.isGrabbed(1));
    EXPECT_EQ(manager.heldElsewhere(kOptionS), HotKeys::AlreadyTaken);
    // A grab made outside the manager (the take-over) shares the memory, in every group at once.
    manager.noteGrab(kOptionV, HotKeys::KeptByWindowManager, true);
    for (int group : {0, 1, 3}) {
        hotKeys.group = group;
        EXPECT_EQ(manager.heldElsewhere(kOptionV), HotKeys::KeptByWindowManager);
        EXPECT_EQ(manager.registerShortcut(2, kOptionV, recordRun(2)), HotKeys::KeptByWindowManager);
    }
    manager.noteGrab(kOptionV, HotKeys::NoError, true);
    EXPECT_FALSE(manager.heldElsewhere(kOptionV));
}
