/*
 * Drives a ShortcutRecorder with simulated clicks and key presses in a shown window, backed by a
 * HotKeyManager on fake system hot keys. A click starts a recording, which takes the manager's
 * registrations off the system; an accepted press, Escape, loss of focus or destruction ends it
 * and puts them back. A press can arrive as a key event of the window or as the desktop's report
 * through the fake, and the two must yield one result. Signal spies are created before the step
 * whose signals they count.
 */
#include "core/HotKeyManager.h"
#include "support/TestEnv.h"
#include "ui/ShortcutRecorder.h"
#include "support/FakeHotKeys.h"
#include "support/ScopedLanguage.h"

#include <QAccessible>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Counts the beeps in place of sounding them, so a test can tell a refused key from one that is
// merely waited on.
class CountingRecorder : public ShortcutRecorder {
public:
    using ShortcutRecorder::ShortcutRecorder;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// The shortcut a new recorder holds, which tests that set none expect to find unchanged.
const VaneShortcut kOptionTab{48, 0x800};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Alt+V is the program's own shortcut here: it has to vanish while recording and return
        // afterwards, and the Alt+V case can be recorded only because it is released.
        manager.registerShortcut(1, {9, 0x800}, [] {});
        auto* layout = new QVBoxLayout(&window);
        recorder = new CountingRecorder(&window, &manager);
        other = new QLineEdit(&window);
        layout->addWidget(recorder);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // The recorder can have keyboard focus only in an active window, and both startRecording
        // and the focus-loss test depend on that. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
    }
    // Clicks the recorder and checks that recording took the shortcuts off the system.
    void startRecording() {
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
        ASSERT_TRUE(manager.recording());
        ASSERT_TRUE(recorder->hasFocus());
        ASSERT_EQ(recorder->text(), "Press shortcut...");
        // Without this release a press of one of the program's own shortcuts would trigger its
        // action instead of reaching the recorder.
        ASSERT_TRUE(hotKeys.registrations.isEmpty());
    }
    // The program's shortcuts are grabbed again after exactly one end of the recording.
    void expectShortcutsBack(int recordingChanges) {
        EXPECT_FALSE(manager.recording());
        EXPECT_EQ(hotKeys.idFor(9, 0x800), 1u);
        // One change comes from the start and one from the end, so the spy must exist before
        // startRecording. A third would mean that the recording ended twice.
        EXPECT_EQ(recordingChanges, 2);
    }

    ScopedLanguage english{"en"};
    // Members are destroyed in reverse order: the window takes its child recorder with it while
    // the manager still exists, and the manager goes before the hot keys it points to. A recorder
    // destroyed while recording needs the manager, so keep this order.
    FakeHotKeys hotKeys;
    HotKeyManager manager{&hotKeys};
    QWidget window;
    CountingRecorder* recorder = nullptr;
    QLineEdit* other = nullptr;
};
}  // namespace

TEST_F(ShortcutRecorderTest, KeyPressRules) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        int beeps;
        // Empty both for a refused key and for a cancelled recording; stillRecording tells the two
        // apart.
        std::optional<VaneShortcut> recorded;
    };
    // The modifier bits add up: Ctrl 0x1000, Alt 0x800, Shift 0x200 and Super 0x100 give 0x1B00
    // for the case with all four. That case also arrives as Key_Exclam, yet must be stored as the
    // key 1, code 18, not as the character typed.
    const Case cases[] = {
        {"Shift+A beeps", Qt::Key_A, Qt::ShiftModifier, true, 1, std::nullopt},
        {"plain A beeps", Qt::Key_A, Qt::NoModifier, true, 1, std::nullopt},
        {"Space beeps", Qt::Key_Space, Qt::NoModifier, true, 1, std::nullopt},
        {"Alt alone waits", Qt::Key_Alt, Qt::AltModifier, true, 0, std::nullopt},
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false, 0, VaneShortcut{0, 0x1200}},
        {"Alt+V", Qt::Key_V, Qt::AltModifier, false, 0, VaneShortcut{9, 0x800}},
        {"Super+K", Qt::Key_K, Qt::MetaModifier, false, 0, VaneShortcut{40, 0x100}},
        {"Alt+Tab stays here", Qt::Key_Tab, Qt::AltModifier, false, 0, kOptionTab},
        {"Ctrl+Alt+Shift+Super+1 as !", Qt::Key_Exclam, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, false, 0, VaneShortcut{18, 0x1B00}},
        {"Ctrl+keypad 0", Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, false, 0, VaneShortcut{82, 0x1000}},
        {"Ctrl+volume key has no code", Qt::Key_VolumeUp, Qt::ControlModifier, true, 1, std::nullopt},
        {"Escape cancels", Qt::Key_Escape, Qt::NoModifier, false, 0, std::nullopt},
        {"Alt+Escape cancels", Qt::Key_Escape, Qt::AltModifier, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->beeps = 0;
        // No case records this value, so a result left from the case before, or a recording that
        // changed nothing, cannot pass for a new one. It is set before the spies start counting.
        recorder->setShortcut({3, 0x1800});
        QSignalSpy recorded(recorder, &ShortcutRecorder::shortcutRecorded);
        QSignalSpy recordingChanges(&manager, &HotKeyManager::changed);
        startRecording();
        QTest::keyClick(recorder, c.key, c.modifiers);
        EXPECT_EQ(recorder->isRecording(), c.stillRecording);
        EXPECT_EQ(recorder->beeps, c.beeps);
        EXPECT_TRUE(recorder->hasFocus());
        if (c.stillRecording) {
            EXPECT_TRUE(manager.recording());
            EXPECT_EQ(recorder->text(), "Press shortcut...");
            // A refused key leaves the recording open. Escape closes it, so the checks below hold
            // for each case and the next one starts from rest.
            QTest::keyClick(recorder, Qt::Key_Escape);
        }
        expectShortcutsBack(recordingChanges.count());
        // Without a recorded value the shortcut set before the recording must still be there, in
        // the value as well as in the text.
        const VaneShortcut expected = c.recorded.value_or(VaneShortcut{3, 0x1800});
        EXPECT_EQ(recorder->shortcut(), expected);
        EXPECT_EQ(recorder->text(), expected.label());
        ASSERT_EQ(recorded.count(), c.recorded ? 1 : 0);
        if (c.recorded) {
            EXPECT_EQ(recorded.first().first().value<VaneShortcut>(), *c.recorded);
        }
    }
}

TEST_F(ShortcutRecorderTest, WindowShortcutsDoNotFireWhileRecording) {
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::META | Qt::Key_K), &window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    QTest::keyClick(recorder, Qt::Key_K, Qt::MetaModifier);
    ASSERT_EQ(fired, 1);  // the shortcut works when not recording

    startRecording();
    QTest::keyClick(recorder, Qt::Key_K, Qt::MetaModifier);
    // Still 1 from the control press above: the recorder took the second press before the window's
    // shortcut could fire.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(recorder->shortcut(), VaneShortcut({40, 0x100}));
}

TEST_F(ShortcutRecorderTest, RecordingTheSameShortcutIsStillReported) {
    // The recorder already holds what is pressed next, so a signal sent only when the value
    // changes would be missed here.
    recorder->setShortcut({9, 0x800});
    QSignalSpy recorded(recorder, &ShortcutRecorder::shortcutRecorded);
    startRecording();
    QTest::keyClick(recorder, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(recorded.count(), 1);
}

TEST_F(ShortcutRecorderTest, ACombinationAnotherClientHoldsIsRecordedAndItsGrabSaysBusyAtOnce) {
    // Another client's passive grab takes Ctrl+Alt+K: the window never gets the key, only the
    // desktop's view of the keyboard does.
    HotKeys::Ref foreign = 0;
    ASSERT_EQ(hotKeys.registerHotKey(40, 0x1800, {7, 7}, &foreign), HotKeys::NoError);
    QSignalSpy recorded(recorder, &ShortcutRecorder::shortcutRecorded);
    std::optional<qint32> status;
    // Registers from inside the signal, as an owner would, so status shows whether the grab is
    // really tried at that moment. It stays empty, and fails the comparison below, if the signal
    // never comes.
    QObject::connect(recorder, &ShortcutRecorder::shortcutRecorded, &window,
            [&](const VaneShortcut& shortcut) { status = manager.registerShortcut(2, shortcut, [] {}); });
    EXPECT_FALSE(hotKeys.pressWatcher) << "the keyboard is watched only while recording";
    // Clicks directly because startRecording demands that no registration is left, while the
    // foreign grab is still held.
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());

    // Presses the window's own key events decide (lone keys, Shift only, Escape) are left to them.
    for (const VaneShortcut& ignored : {VaneShortcut{40, 0}, VaneShortcut{40, 0x200}, VaneShortcut{53, 0x1000}}) {
        ASSERT_TRUE(hotKeys.desktopPress(ignored.keyCode, ignored.modifiers));
        EXPECT_TRUE(recorder->isRecording()) << ignored.label().toStdString();
    }
    // The desktop's view must not beep for these presses: the window's key event for the same
    // press does that, and the user would hear two.
    EXPECT_EQ(recorder->beeps, 0);

    ASSERT_TRUE(hotKeys.desktopPress(40, 0x1800));
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded.first().first().value<VaneShortcut>(), (VaneShortcut{40, 0x1800}));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QString::fromUtf8("Ctrl+Alt+K"));
    EXPECT_EQ(status, HotKeys::AlreadyTaken);
    EXPECT_EQ(hotKeys.idFor(9, 0x800), 1u) << "the program's shortcuts are back";
    EXPECT_FALSE(hotKeys.pressWatcher) << "the watch ends with the recording";
    // Given up before the next startRecording, which expects no registrations at all.
    hotKeys.unregisterHotKey(foreign);

    // A press no other client takes comes both ways, in either order, and is recorded once; its
    // late key event (Ctrl+Space would click the button) starts no new recording.
    startRecording();
    QTest::keyClick(recorder, Qt::Key_J, Qt::AltModifier);
    // The key event came first and ended the recording, and the watch with it, so this second
    // report of Alt+J finds no taker and the count stays at 2.
    EXPECT_FALSE(hotKeys.desktopPress(38, 0x800));
    EXPECT_EQ(recorded.count(), 2);
    startRecording();
    ASSERT_TRUE(hotKeys.desktopPress(49, 0x1000));  // Ctrl+Space
    QTest::keyClick(recorder, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(recorded.count(), 3);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), QString::fromUtf8("Ctrl+Space"));
    // Only that one event is swallowed: the next Space clicks as usual.
    QTest::keyClick(recorder, Qt::Key_Space);
    EXPECT_TRUE(recorder->isRecording());
}

TEST_F(ShortcutRecorderTest, LosingFocusEndsTheRecordingUnchanged) {
    QSignalSpy recorded(recorder, &ShortcutRecorder::shortcutRecorded);
    QSignalSpy recordingChanges(&manager, &HotKeyManager::changed);
    startRecording();
    // Moves focus inside the same window, so the recording has to end on the recorder's own loss
    // of focus, not on the window's.
    other->setFocus();
    EXPECT_FALSE(recorder->isRecording());
    expectShortcutsBack(recordingChanges.count());
    EXPECT_EQ(recorder->text(), kOptionTab.label());
    EXPECT_EQ(recorded.count(), 0);
    // Keys typed elsewhere afterwards are not recorded.
    QTest::keyClick(other, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(recorder->shortcut(), kOptionTab);
}

TEST_F(ShortcutRecorderTest, BindingUpdateDuringRecordingKeepsThePromptAndIsRestoredByEscape) {
    startRecording();
    // The new binding is kept but not shown, since the prompt must stay while keys are awaited.
    // Escape then shows this value, not the one held when the recording began.
    recorder->setShortcut({40, 0x100});
    EXPECT_EQ(recorder->text(), "Press shortcut...");
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(recorder->text(), QString::fromUtf8("Super+K"));
}

TEST_F(ShortcutRecorderTest, DestroyedWhileRecordingPutsTheShortcutsBack) {
    startRecording();
    // Qt removes a deleted child from its parent, so the window will not delete it again. No key
    // or focus change ends this recording, which leaves the destructor to do it.
    delete recorder;
    recorder = nullptr;
    EXPECT_FALSE(manager.recording());
    EXPECT_EQ(hotKeys.idFor(9, 0x800), 1u);
}

TEST_F(ShortcutRecorderTest, StartsAsOptionTabWithItsAccessibleName) {
    EXPECT_EQ(recorder->shortcut(), kOptionTab);
    EXPECT_EQ(recorder->text(), QString::fromUtf8("Alt+Tab"));
    EXPECT_EQ(recorder->accessibleName(), "Change keyboard shortcut");
    EXPECT_FALSE(manager.recording());
}

// Owners name a recorder after its feature; a screen reader hears the shortcut it holds in its
// description, in the language shown, and the call to press one while it records.
TEST_F(ShortcutRecorderTest, ItsDescriptionSaysTheShortcutItHolds) {
    // The same interface is asked throughout, so each answer must reflect the recorder's state and
    // language at that moment.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(recorder);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Description), "Current shortcut: Alt+Tab");
    recorder->setShortcut({1, 0x800});
    EXPECT_EQ(face->text(QAccessible::Description), "Current shortcut: Alt+S");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(face->text(QAccessible::Description), QString::fromUtf8("Obecny skrót: Alt+S"));
    // Back to English before recording, because startRecording compares the prompt with its
    // English text.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    startRecording();
    EXPECT_EQ(face->text(QAccessible::Description), "Press shortcut...");
    QTest::keyClick(recorder, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(face->text(QAccessible::Description), "Current shortcut: Alt+V");
}
