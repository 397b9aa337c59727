/*
 * Drives the clipboard extras and the paste step through ClipboardRig, whose pasteboard, clock,
 * windows, keys and session the tests set and read directly. A test arranges that state, triggers
 * a copy, lock, shortcut change or paste, and then moves rig.clock by hand, so delays are checked
 * to the millisecond. The manager is made before the extras, which get their options when made and
 * later ones through setConfiguration(). ClipboardPaste::paste() is also tested alone, with its
 * result arriving through a callback.
 */
#include "ClipboardRig.h"

#include "clipboard/ClipboardPaste.h"

#include <gtest/gtest.h>

namespace {

class ClipboardExtrasTest : public ::testing::Test {
protected:
    ClipboardRig rig;
    ClipboardExtrasConfiguration config;

    void SetUp() override {
        rig.makeManager();
        config.autoClear = true;
    }
    // Uses config as it stands at the call, so a test sets its options first. Calling it again
    // makes the extras anew, which lets the delay test try several settings in turn.
    void start() {
        rig.makeExtras(config);
        rig.extras->start();
    }
};

}  // namespace

TEST_F(ClipboardExtrasTest, AutoClearWaitsAtLeastFiveSecondsAfterTheLastCopy) {
    for (qint64 seconds : {0, 3, 5, 60}) {
        config.autoClearSeconds = seconds;
        start();
        rig.copyText(QString("copy %1").arg(seconds), rig.editor);
        // Shorter settings are raised to five seconds: 0 and 3 both give 5000 ms, 60 gives 60000.
        // Stopping 1 ms early and then taking the last step pins the exact moment.
        const qint64 delay = std::max<qint64>(seconds, 5) * 1000;
        rig.clock->advance(delay - 1);
        EXPECT_FALSE(rig.pasteboard.formats.isEmpty()) << seconds;
        rig.clock->advance(1);
        EXPECT_TRUE(rig.pasteboard.formats.isEmpty()) << seconds;
    }
    // A second copy within the delay restarts it.
    config.autoClearSeconds = 10;
    start();
    rig.copyText("first", rig.editor);
    // The first copy would be cleared at 10 s. The second, at 8 s, moves that to 18 s, so its text
    // is still there at 16 s and gone 2 s later. The single pending delay shows that the old timer
    // was replaced.
    rig.clock->advance(8000);
    rig.copyText("second", rig.editor);
    EXPECT_EQ(rig.clock->pendingDelays(), QList<qint64>{10000});
    rig.clock->advance(8000);
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "second");
    rig.clock->advance(2000);
    EXPECT_TRUE(rig.pasteboard.formats.isEmpty());
}

TEST_F(ClipboardExtrasTest, AutoClearSparesANewerCopyThePollHasNotSeen) {
    start();
    rig.copyText("armed", rig.editor);
    // Changes the pasteboard without the rig.poll() that other tests run after copyFrom(): the
    // timer was set for the older text but finds the newer one. It must leave that alone and not
    // stay pending.
    rig.pasteboard.copyFrom({{"text/plain", "newer"}});
    rig.clock->advance(60'000);
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "newer");
    EXPECT_FALSE(rig.extras->hasPendingClear());
}

TEST_F(ClipboardExtrasTest, CopyBackArmsTheClearingAsAnOrdinaryCopy) {
    start();
    rig.copyText("entry", rig.editor);
    rig.clock->advance(60'000);
    ASSERT_TRUE(rig.pasteboard.formats.isEmpty());
    // The pasteboard is empty, but the history still holds the entry; putting it back must start a
    // new clearing.
    ASSERT_TRUE(rig.manager->copyToClipboard(rig.manager->history().first(), false));
    EXPECT_TRUE(rig.extras->hasPendingClear());
    config.autoClearScope = ClipboardAutoClearScope::sensitive;
    rig.extras->setConfiguration(config);
    // Under the sensitive scope the same plain entry must arm nothing, and the timer left from the
    // copy before must be gone too.
    ASSERT_TRUE(rig.manager->copyToClipboard(rig.manager->history().first(), false));
    EXPECT_FALSE(rig.extras->hasPendingClear());
    // Switching the clearing off drops a pending timer.
    config.autoClearScope = ClipboardAutoClearScope::all;
    rig.extras->setConfiguration(config);
    rig.manager->copyToClipboard(rig.manager->history().first(), false);
    config.autoClear = false;
    rig.extras->setConfiguration(config);
    EXPECT_FALSE(rig.extras->hasPendingClear());
}

TEST_F(ClipboardExtrasTest, LockAndSleepClearWhileClearingOnLockIsOn) {
    config.clearOnLock = true;
    rig.makeExtras(config);
    EXPECT_FALSE(rig.session.isWatching());  // not before start
    rig.extras->start();
    EXPECT_TRUE(rig.session.isWatching());
    // The same settings again: a count that stays at 1 shows that watching was neither started
    // twice nor dropped and restarted.
    rig.extras->setConfiguration(config);
    EXPECT_EQ(rig.session.watchChanges, 1);

    rig.copyText("secret", rig.editor);
    ASSERT_TRUE(rig.extras->hasPendingClear());
    // The lock clears at once instead of waiting for the timer, and must take the pending timer
    // with it.
    rig.session.lock();
    EXPECT_TRUE(rig.pasteboard.formats.isEmpty());
    EXPECT_FALSE(rig.extras->hasPendingClear());
    const qint64 count = rig.pasteboard.count;
    rig.session.sleep();  // already empty: nothing written
    EXPECT_EQ(rig.pasteboard.count, count);
    rig.copyText("again", rig.editor);
    rig.session.sleep();
    EXPECT_TRUE(rig.pasteboard.formats.isEmpty());

    config.clearOnLock = false;
    rig.extras->setConfiguration(config);
    EXPECT_FALSE(rig.session.isWatching());
}

TEST_F(ClipboardExtrasTest, PollingFollowsTheExtrasWhileRecordingIsOff) {
    config.autoClear = false;
    start();
    // Polling has two users, recording and the extras. With both off it stops; turning autoClear
    // on must bring it back although nothing goes into the history, because copies still have to
    // be noticed to be cleared.
    rig.manager->configure(false, 40);
    EXPECT_FALSE(rig.manager->isPolling());
    config.autoClear = true;
    rig.extras->setConfiguration(config);
    EXPECT_TRUE(rig.manager->isPolling());
    rig.copyText("not recorded, still cleared", rig.editor);
    EXPECT_TRUE(rig.manager->history().isEmpty());
    EXPECT_TRUE(rig.extras->hasPendingClear());
}

TEST_F(ClipboardExtrasTest, PlainTextShortcutIsRegisteredOnlyWhenItChanges) {
    config.plainTextShortcutEnabled = true;
    start();
    EXPECT_EQ(rig.hotKeys.idFor(9, 0xB00), HotKeyIds::PlainTextPaste);
    // An unrelated option must leave the registration alone; one more unregister call would mean
    // the shortcut was given up for a moment.
    const int unregisters = rig.hotKeys.unregisterCalls;
    config.autoClearSeconds = 30;
    rig.extras->setConfiguration(config);
    EXPECT_EQ(rig.hotKeys.unregisterCalls, unregisters);
    config.plainTextShortcut.modifiers = 0x900;
    rig.extras->setConfiguration(config);
    EXPECT_EQ(rig.hotKeys.idFor(9, 0x900), HotKeyIds::PlainTextPaste);
    EXPECT_FALSE(rig.hotKeys.idFor(9, 0xB00));

    rig.hotKeys.refusedStatus = HotKeys::AlreadyTaken;
    // The refusal shows only when a registration is tried, so the key code has to change first.
    config.plainTextShortcut.keyCode = 11;
    rig.extras->setConfiguration(config);
    EXPECT_EQ(rig.extras->shortcutError(), "Shortcut " + config.plainTextShortcut.label() + " is in use. Choose another.");
    // Made in English, read after a switch to Polish.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    // No configuration is set in between, so the message must be put into words when it is read,
    // not when the registration failed.
    EXPECT_EQ(rig.extras->shortcutError(), "Skrót " + config.plainTextShortcut.label() + " jest zajęty. Wybierz inny.");
}

// The keyboard layout keeps the plain-text shortcut from working: a layout without V (ru) keeps it
// registered and the page says its key is not on the layout; the Alt+Shift layout toggle takes
// every Alt+Shift combination, and the page says that. Back on a layout with V, it works again.
TEST_F(ClipboardExtrasTest, ThePlainTextShortcutSaysWhenTheKeyboardLayoutKeepsItFromWorking) {
    config.plainTextShortcutEnabled = true;
    start();
    ASSERT_EQ(rig.hotKeys.idFor(9, 0xB00), HotKeyIds::PlainTextPaste);
    // The list names key codes the layout lacks. The definition stays while the combination itself
    // is released, so that switching back can bind it again without another setConfiguration().
    rig.hotKeys.switchLayout({9});
    EXPECT_EQ(rig.extras->shortcutError(), QStringLiteral("Shortcut Super+Alt+Shift+V waits: its key is not on the "
                                                          "keyboard layout in use. It works once a layout has it."));
    EXPECT_TRUE(HotKeyManager::shared().definition(HotKeyIds::PlainTextPaste));
    EXPECT_FALSE(rig.hotKeys.idFor(9, 0xB00));
    rig.hotKeys.switchLayout({});
    EXPECT_EQ(rig.extras->shortcutError(), std::nullopt);
    EXPECT_EQ(rig.hotKeys.idFor(9, 0xB00), HotKeyIds::PlainTextPaste);

    rig.hotKeys.refusedStatus = HotKeys::AltShiftSwitchesLayout;
    config.plainTextShortcut.keyCode = 11;
    rig.extras->setConfiguration(config);
    EXPECT_EQ(rig.extras->shortcutError(),
              QStringLiteral("Shortcut Super+Alt+Shift+B cannot work: Alt+Shift switches the keyboard layout (the "
                             "option grp:alt_shift_toggle), so no program receives a combination with Alt and Shift. "
                             "Choose another shortcut."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(rig.extras->shortcutError(),
              QString::fromUtf8("Skrót Super+Alt+Shift+B nie zadziała: Alt+Shift przełącza układ klawiatury (opcja "
                                "grp:alt_shift_toggle), więc żaden program nie dostaje kombinacji z Alt i Shift. "
                                "Wybierz inny skrót."));
}

TEST_F(ClipboardExtrasTest, PlainTextPastePastesPlainAndBringsTheRichFormsBack) {
    config.autoClear = true;
    start();
    const PasteboardFormats rich{{"text/plain", "Title"}, {"text/html", "<h1>Title</h1>"}, {"text/rtf", "{\\rtf1 T}"}};
    rig.pasteboard.copyFrom(rich);
    rig.poll();
    PasteboardFormats seenByTarget;
    // Records what the pasteboard holds at the moment the paste keys are sent, which is when the
    // plain form has to be in place.
    rig.keys.onPaste = [&] { seenByTarget = rig.pasteboard.formats; };
    rig.keys.held = true;  // the shortcut's modifiers are still down
    rig.extras->pastePlainText();
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "Title"}}));
    EXPECT_TRUE(rig.extras->hasPendingClear());  // the plain form is cleared like any copy
    rig.clock->advance(50);
    EXPECT_TRUE(rig.keys.sent.isEmpty());
    rig.keys.held = false;
    rig.clock->advance(10);
    EXPECT_EQ(rig.keys.sent, QList<quint32>{55});
    EXPECT_EQ(seenByTarget, (PasteboardFormats{{"text/plain", "Title"}}));
    // The rich forms return 400 ms after the paste: at 399 ms only plain text is there, 1 ms later
    // the full set. Returning sooner could hand them to a target that reads the pasteboard a
    // little after the keystroke.
    rig.clock->advance(399);
    EXPECT_EQ(rig.pasteboard.formats.size(), 1);
    rig.clock->advance(1);
    EXPECT_EQ(rig.pasteboard.formats, rich);
    EXPECT_FALSE(rig.extras->isPasting());
    EXPECT_TRUE(rig.extras->hasPendingClear());
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 1);  // neither write is a new entry
}

TEST_F(ClipboardExtrasTest, PlainTextKeepsTheSecretMarkersAndItsClearing) {
    config.autoClearScope = ClipboardAutoClearScope::sensitive;
    config.plainTextPastes = false;
    start();
    // With plainTextPastes off, the call strips the pasteboard but sends no keys. The marker has
    // to stay with the text: under the sensitive scope, plain text without it would count as an
    // ordinary copy and would not be cleared.
    rig.pasteboard.copyFrom({{"text/plain", "pw"}, {"text/html", "<b>pw</b>"}, {"x-kde-passwordManagerHint", "secret"}});
    rig.poll();
    rig.extras->pastePlainText();
    EXPECT_EQ(rig.pasteboard.formats,
              (PasteboardFormats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}}));
    EXPECT_TRUE(rig.extras->hasPendingClear());
    EXPECT_TRUE(rig.keys.sent.isEmpty());
    rig.clock->advance(60'000);
    EXPECT_TRUE(rig.pasteboard.formats.isEmpty());
}

TEST_F(ClipboardExtrasTest, PlainTextWithNothingToPasteOrThisProgramInFront) {
    start();
    // With an empty pasteboard the user gets a beep, and neither a write nor an open paste may be
    // left behind.
    rig.extras->pastePlainText();
    EXPECT_EQ(rig.keys.beeps, 1);
    EXPECT_EQ(rig.pasteboard.writes, 0);
    EXPECT_FALSE(rig.extras->isPasting());

    rig.pasteboard.copyFrom({{"text/plain", "x"}, {"text/html", "<i>x</i>"}});
    // The window in front has this program's own pid, so no keys may be sent. The text is still
    // made plain, and isPasting() is false at once because no paste is under way.
    rig.windows.active = DesktopWindow{20, rig.windows.pid, "tolvane", "Tolvane", ""};
    rig.extras->pastePlainText();
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "x"}}));
    EXPECT_TRUE(rig.keys.sent.isEmpty());
    EXPECT_FALSE(rig.extras->isPasting());
}

namespace {

class ClipboardPasteTest : public ::testing::Test {
protected:
    ClipboardRig rig;
    std::optional<ClipboardPaste::Outcome> outcome;
    const DesktopWindow panel{30, 4242, "tolvane", "Tolvane", "Clipboard"};

    // Clears the last outcome, so that a value seen later belongs to this call. The current count
    // goes along so that a copy made during the wait can be noticed. The callback may run before
    // paste() returns or during a later clock step.
    void paste(const DesktopWindow& target, std::shared_ptr<bool> cancelled = nullptr) {
        outcome.reset();
        ClipboardPaste::paste({&rig.pasteboard, &rig.windows, &rig.keys, rig.clock}, target,
                              rig.pasteboard.count, cancelled,
                              [this](ClipboardPaste::Outcome o) { outcome = o; });
    }
};

}  // namespace

TEST_F(ClipboardPasteTest, TargetInFrontIsPastedAtOnce) {
    // The clock is not moved: with the target already in front, the result must be there when the
    // call returns.
    paste(rig.editor);
    EXPECT_EQ(outcome, ClipboardPaste::Outcome::pasted);
    EXPECT_TRUE(rig.windows.activations.isEmpty());
    EXPECT_EQ(rig.keys.sent, QList<quint32>{55});
}

TEST_F(ClipboardPasteTest, OutcomesOfTheChecks) {
    using O = ClipboardPaste::Outcome;
    struct Case {
        const char* name;
        // arrange sets the state before paste() begins; duringWait runs 8 ms into the wait, and
        // later another 8 ms on.
        std::function<void()> arrange;
        std::function<void()> duringWait;
        O expected;
        std::function<void()> later = {};  // a step after duringWait, still within the wait
    };
    // Another window in front means the focus went elsewhere, which cancels. The panel or no
    // window at all is only a stage on the way: the wait goes on, and ends as targetNotRestored if
    // the target does not come in time.
    const Case cases[] = {
        {"no synthetic keys", [&] { rig.keys.available = false; }, nullptr, O::accessibilityMissing},
        {"keyboard grabbed", [&] { rig.keys.grabbed = true; }, nullptr, O::secureInput},
        {"no key for v", [&] { rig.keys.keyCode.reset(); }, nullptr, O::pasteKeyUnavailable},
        {"another window in front", [&] { rig.windows.active = rig.keepass; }, nullptr, O::cancelled},
        {"not activated in time", [&] { rig.windows.activationIgnored = true; }, nullptr, O::targetNotRestored},
        {"modifiers never released", [&] { rig.keys.held = true; }, nullptr, O::targetNotRestored},
        {"copy during the wait", [&] { rig.keys.held = true; },
         [&] { rig.pasteboard.copyFrom({{"text/plain", "other"}}); }, O::cancelled},
        {"focus moves away", [&] { rig.keys.held = true; }, [&] { rig.windows.active = rig.keepass; }, O::cancelled},
        {"grab appears before posting", [&] { rig.keys.held = true; },
         [&] { rig.keys.held = false; rig.keys.grabbed = true; }, O::secureInput},
        // A manager names no window active between the hidden panel and the next window's focus.
        {"nothing in front, then the target", [&] { rig.windows.active.reset(); rig.windows.activationIgnored = true; },
         [&] { rig.windows.active = rig.editor; }, O::pasted},
        {"the panel, nothing, then the target", [&] { rig.windows.activationIgnored = true; },
         [&] { rig.windows.active.reset(); }, O::pasted, [&] { rig.windows.active = rig.editor; }},
        {"nothing in front until the end", [&] { rig.windows.active.reset(); rig.windows.activationIgnored = true; },
         nullptr, O::targetNotRestored},
        {"nothing in front, then another window", [&] { rig.windows.active.reset(); rig.windows.activationIgnored = true; },
         [&] { rig.windows.active = rig.keepass; }, O::cancelled},
    };
    for (const Case& c : cases) {
        // New keys also start with an empty sent list, so the checks below see this case alone.
        // The pasteboard and the list of activations carry over from case to case.
        rig.keys = FakePasteKeys{};
        rig.windows.activationIgnored = false;
        rig.windows.active = panel;
        c.arrange();
        paste(rig.editor);
        // Steps run only while the result is open. In the case with the panel, nothing and then
        // the target, the panel is in front at 0 ms, no window at 8 ms and the editor at 16 ms,
        // and the paste follows.
        if (!outcome && c.duringWait) {
            rig.clock->advance(8);
            c.duringWait();
        }
        if (!outcome && c.later) {
            rig.clock->advance(8);
            c.later();
        }
        // Long enough to outlast the wait, so a timeout must have been reported by now. A paste
        // that reports nothing fails as well, because an unset outcome equals no expected one.
        rig.clock->advance(300);
        EXPECT_EQ(outcome, c.expected) << c.name;
        if (c.expected != O::pasted) {
            EXPECT_TRUE(rig.keys.sent.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(rig.keys.sent, QList<quint32>{55}) << c.name;
        }
    }
    rig.windows.active = panel;
    // The panel is refused as a target even while it is in front. Earlier cases left their
    // activations in the list, so only the last one is checked.
    paste(panel);
    EXPECT_EQ(outcome, O::targetNotRestored);
    EXPECT_TRUE(rig.windows.activations.isEmpty() || rig.windows.activations.last() != panel.id);
}

TEST_F(ClipboardPasteTest, CancellingEndsTheWait) {
    rig.windows.active = panel;
    // The held modifiers keep the wait open; without them the paste could finish before the flag
    // is set.
    rig.keys.held = true;
    auto cancelled = std::make_shared<bool>(false);
    paste(rig.editor, cancelled);
    EXPECT_FALSE(outcome);
    *cancelled = true;
    // Setting the flag reports nothing by itself; a check during the wait has to notice it, here
    // within 8 ms.
    rig.clock->advance(8);
    EXPECT_EQ(outcome, ClipboardPaste::Outcome::cancelled);
}

// The panel's opening reads the clipboard once more: content read again is no new copy, so its
// clearing keeps its time and its link is not written back a second time.
TEST_F(ClipboardExtrasTest, AnOpeningsSecondReadIsNoNewCopy) {
    config.autoClearSeconds = 5;
    start();
    rig.manager->start();
    rig.copyText("armed", rig.editor);
    // Uses up 3 of the 5 seconds. If the second read counted as a copy, the clearing would move to
    // 8 s and the text would still be there after the last 2 s.
    rig.clock->advance(3000);
    const int writes = rig.pasteboard.writes;
    bool caughtUp = false;
    static_cast<ClipboardManager&>(*rig.manager).catchUp(rig.manager.get(), [&] { caughtUp = true; });
    ASSERT_TRUE(waitUntil([&] { return caughtUp; }));
    // Two requests, one for the copy and one for catchUp(), show that the content really was read
    // again, yet the history has one entry.
    EXPECT_EQ(rig.pasteboard.readRequests.size(), 2);  // read again
    EXPECT_EQ(rig.texts(), QStringList{"armed"});
    rig.clock->advance(2000);
    EXPECT_TRUE(rig.pasteboard.formats.isEmpty());
    // The clearing does not add to writes, so a higher number here would mean that content was
    // written back.
    EXPECT_EQ(rig.pasteboard.writes, writes);
}
