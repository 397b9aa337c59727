/*
 * Drives the clipboard's settings pages through their widgets and checks what reaches the manager,
 * the extras, the stored defaults and the global key grabs. The fixture builds a manager with its
 * shortcut registered, and open() puts a page on top of it with a scripted application chooser. A
 * change may make a page rebuild itself from the event loop, so tests process events after each
 * step and look widgets up again instead of keeping pointers. The extras section is built directly
 * on the rig's extras in the tests that need no whole page.
 */
#include "ClipboardRig.h"
#include "clipboard/views/ClipboardExtrasPreferences.h"
#include "clipboard/views/ClipboardFeaturePreferences.h"
#include "support/FakeApplicationDirectory.h"
#include "support/TestEnv.h"
#include "ui/ShortcutRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Key codes and modifier mask as the hot key layer takes them. Recording Qt::Key_X with Alt has to
// come out as kX with kAlt.
constexpr quint32 kV = 9, kX = 7, kAlt = 0x800;

class ClipboardSettings : public ::testing::Test {
protected:
    ClipboardRig rig;
    int panelRequests = 0;
    // What the scripted chooser answers. While it is empty the chooser acts as if cancelled: the
    // run is counted but the callback isn't called.
    QString chosenApplication;
    int chooserRuns = 0;
    std::unique_ptr<ClipboardFeaturePreferences> page;
    // A window of the application that gets ignored. Its appId is the very string that goes on the
    // ignored list, which is how its copies are matched.
    const DesktopWindow chat{13, 502, "org.telegram.desktop", "Telegram", "Saved messages"};

    void SetUp() override {
        rig.makeManager();
        QObject::connect(rig.manager.get(), &ClipboardManager::panelRequested, [this] { ++panelRequests; });
        // Grabs the manager's current shortcut, which the tests expect to be Alt+V. Without this a
        // press of kV with kAlt would reach nobody.
        rig.manager->registerShortcut();
    }
    // Builds and shows a new page, replacing an earlier one. pasteAvailable is captured by value
    // because the page may ask again after this call has returned.
    ClipboardFeaturePreferences& open(bool pasteAvailable = true) {
        page = std::make_unique<ClipboardFeaturePreferences>(
            *rig.manager, [pasteAvailable] { return pasteAvailable; },
            [this](QWidget*, std::function<void(const QString&)> chosen) {
                ++chooserRuns;
                if (!chosenApplication.isEmpty()) chosen(chosenApplication);
            });
        page->resize(600, 900);
        page->show();
        page->activateWindow();
        // Simulated keys need an active window to be delivered reliably. This is EXPECT and not
        // ASSERT because gtest's ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get(), scaledWaitMs(5000))) << "the page never became active";
        return *page;
    }
    // Lets the page rebuild after a change.
    void settle() { QCoreApplication::processEvents(); }
    // Accessible names of the remove buttons. A button counts if it carries the symbol name or
    // shows the circled minus as text, so either way of drawing it is found.
    QStringList ignoredRows() const {
        QStringList out;
        for (QToolButton* b : page->findChildren<QToolButton*>())
            if (b->property("symbol") == "minus.circle" || b->text().contains(QChar(0x2296))) out << b->accessibleName();
        return out;
    }
};

}  // namespace

TEST_F(ClipboardSettings, RecordingANewShortcutMovesTheGlobalGrab) {
    open();
    // Shows that the old combination works first; otherwise its failure after the change would
    // prove nothing.
    ASSERT_TRUE(rig.hotKeys.press(kV, kAlt));
    QCoreApplication::processEvents();
    ASSERT_EQ(panelRequests, 1);

    ShortcutRecorder* recorder = page->recorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_X, Qt::AltModifier);
    settle();

    EXPECT_EQ(rig.manager->shortcut(), VaneShortcut(kX, kAlt));
    const auto stored = rig.language.defaults.data("Clipboard.shortcut");
    ASSERT_TRUE(stored);
    // The new shortcut must be in the stored JSON as well as in the manager, or it would be lost
    // at the next start.
    EXPECT_EQ(QJsonDocument::fromJson(*stored).object().value("keyCode").toInt(), int(kX));
    EXPECT_FALSE(rig.hotKeys.press(kV, kAlt));  // the old combination opens nothing any more
    ASSERT_TRUE(rig.hotKeys.press(kX, kAlt));
    QCoreApplication::processEvents();
    // One request from the old shortcut and one from the new: the refused press in between added
    // none.
    EXPECT_EQ(panelRequests, 2);
    EXPECT_EQ(page->recorder()->text(), VaneShortcut(kX, kAlt).label());
}

TEST_F(ClipboardSettings, TakenShortcutIsStoredAndItsErrorShown) {
    FakeHotKeys::Ref ref = 0;
    // Taken before the page records it, under an id of 99, so the manager's own attempt at the
    // same combination collides.
    rig.hotKeys.registerHotKey(kX, kAlt, HotKeyId{HotKeyManager::kSignature, 99}, &ref);  // another program's
    open();
    QTest::mouseClick(page->recorder(), Qt::LeftButton);
    QTest::keyClick(page->recorder(), Qt::Key_X, Qt::AltModifier);
    settle();
    // A failed grab doesn't undo the choice: the manager keeps Alt+X and reports the error beside
    // it.
    EXPECT_EQ(rig.manager->shortcut(), VaneShortcut(kX, kAlt));
    bool shown = false;
    // Compares with the manager's own message, so the test doesn't depend on its wording.
    for (QLabel* l : page->findChildren<QLabel*>()) shown |= l->text() == *rig.manager->shortcutError();
    EXPECT_TRUE(shown);
}

// The window manager binding the clipboard's combinations in its own settings (GNOME's minimize on
// Alt+V), and freeing them again: both shortcuts yield and come back as the others do, and the page
// says so.
TEST_F(ClipboardSettings, ShortcutsFollowWhatTheWindowManagerBinds) {
    ClipboardExtrasConfiguration configuration;
    configuration.plainTextShortcutEnabled = true;
    rig.makeExtras(configuration).start();
    open();
    const VaneShortcut plain = configuration.plainTextShortcut;
    ASSERT_TRUE(rig.hotKeys.press(plain.keyCode, plain.modifiers));
    // Counted before the first change, so the comparison at the end covers the yielding, the
    // return and the repeated look together.
    const int released = rig.hotKeys.unregisterCalls;
    rig.hotKeys.changeManagerSettings({{kV, kAlt}, {plain.keyCode, plain.modifiers}});
    settle();
    EXPECT_FALSE(rig.hotKeys.press(kV, kAlt));
    EXPECT_FALSE(rig.hotKeys.press(plain.keyCode, plain.modifiers));
    // Each side reports its own error: the manager for the panel shortcut, the extras for the
    // plain text one.
    ASSERT_TRUE(rig.manager->shortcutError());
    EXPECT_TRUE(rig.extras->shortcutError());
    bool shown = false;
    for (QLabel* l : page->findChildren<QLabel*>()) shown |= l->text() == *rig.manager->shortcutError();
    EXPECT_TRUE(shown);

    rig.hotKeys.changeManagerSettings({});
    settle();
    EXPECT_FALSE(rig.manager->shortcutError());
    EXPECT_FALSE(rig.extras->shortcutError());
    ASSERT_TRUE(rig.hotKeys.press(kV, kAlt));
    QCoreApplication::processEvents();
    // Exactly one: the press made while the window manager held Alt+V did not open the panel, and
    // the plain text shortcut doesn't count as a panel request.
    EXPECT_EQ(panelRequests, 1);
    EXPECT_TRUE(rig.hotKeys.press(plain.keyCode, plain.modifiers));
    // A look that finds them still free lets go of neither.
    rig.hotKeys.changeManagerSettings({});
    EXPECT_EQ(rig.hotKeys.unregisterCalls, released);
}

TEST_F(ClipboardSettings, IgnoredApplicationIsAddedOnceAndItsCopiesAreNotRecorded) {
    open();
    // The list may already hold entries, so later checks compare with this list plus the new id at
    // its end.
    const QStringList before = rig.manager->blockedDesktopIds();
    chosenApplication = chat.appId;
    auto* add = page->findChild<QPushButton*>("addIgnoredApplication");
    ASSERT_TRUE(add);
    add->click();
    settle();
    EXPECT_EQ(rig.manager->blockedDesktopIds(), before + QStringList{chat.appId});
    add->click();  // already listed: unchanged
    settle();
    // The second click did run the chooser, so the unchanged list comes from refusing the
    // duplicate and not from a click that went nowhere.
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_EQ(rig.manager->blockedDesktopIds(), before + QStringList{chat.appId});
    EXPECT_TRUE(ignoredRows().contains("Remove org.telegram.desktop from ignored applications"));
    // What the list cannot keep out is said under it.
    auto* limit = page->findChild<QLabel*>("ignoredApplicationsLimit");
    ASSERT_TRUE(limit);
    EXPECT_TRUE(limit->isVisible());
    EXPECT_TRUE(limit->text().contains("command-line tool started by an ignored application"));

    rig.copyText("hunter2", chat);
    rig.copyText("notes", rig.editor);
    // Both copies were made, but just the editor's is in the history.
    EXPECT_EQ(rig.texts(), QStringList{"notes"});

    // Removing it records its copies again; adding it again appends it at the end.
    for (QToolButton* b : page->findChildren<QToolButton*>())
        if (b->accessibleName() == "Remove org.telegram.desktop from ignored applications") b->click();
    settle();
    EXPECT_EQ(rig.manager->blockedDesktopIds(), before);
    rig.copyText("hunter3", chat);
    // The newest copy is first in the history, so this is the one made after the removal.
    EXPECT_EQ(rig.texts().first(), "hunter3");
}

// The picker offers what the desktop's menus show (the platform's list, which leaves out hidden
// entries and lets a user's entry replace the system's), by name, and yields the id the ignored
// list keeps: the desktop-file id without ".desktop".
TEST_F(ClipboardSettings, ThePickerOffersThePlatformsApplicationsAndYieldsTheirIds) {
    FakeApplicationDirectory applications;
    // The first id ends in ".desktop" twice. Just the last suffix may go:
    // "org.telegram.desktop.desktop" has to yield "org.telegram.desktop", as stripping both would
    // give an id that matches no window.
    applications.installed = {{"org.telegram.desktop.desktop", "Telegram", "/x/org.telegram.desktop.desktop", {}},
                              {"firefox-esr.desktop", "Firefox ESR", "/x/firefox-esr.desktop", {}},
                              {"alacritty.desktop", "alacritty", "/x/alacritty.desktop", {}}};
    QWidget parent;
    QString chosen;
    ClipboardFeaturePreferences::chooseInstalledApplication(&applications, &parent,
                                                            [&](const QString& id) { chosen = id; });
    auto* list = parent.findChild<QListWidget*>("applicationList");
    ASSERT_TRUE(list);
    // The rows may arrive after the picker is shown, so the count is waited for before any row is
    // read.
    ASSERT_TRUE(waitUntil([&] { return list->count() == 3; })) << list->count();
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    // The order ignores case. By character code "Firefox ESR" would come before "alacritty", since
    // capitals sort ahead of small letters.
    EXPECT_EQ(rows, (QStringList{"alacritty  (alacritty)", "Firefox ESR  (firefox-esr)",
                                 "Telegram  (org.telegram.desktop)"}));
    list->setCurrentRow(2);
    // Emitted by hand in place of a double click or Enter. Row 2 is Telegram in the sorted order
    // above.
    emit list->itemActivated(list->item(2));
    EXPECT_EQ(chosen, "org.telegram.desktop");
}

TEST_F(ClipboardSettings, PasteSwitchAndWhetherPastingCanWorkHere) {
    open(false);
    auto* paste = page->findChild<QCheckBox*>("pasteAfterSelection");
    ASSERT_TRUE(paste);
    // Set to the opposite of the current value so that the box really toggles; setting a value it
    // already has emits nothing. The check that follows needs the switch to have started off.
    paste->setChecked(!rig.manager->pasteAfterSelection());
    settle();
    ASSERT_TRUE(rig.manager->pasteAfterSelection());
    auto* access = page->findChild<QLabel*>("pasteAccess");
    ASSERT_TRUE(access);
    EXPECT_TRUE(access->text().startsWith("Pasting is not possible in this session"));
    // Looked up anew because the rebuild after the first change may have replaced the box held in
    // paste.
    page->findChild<QCheckBox*>("pasteAfterSelection")->setChecked(false);
    settle();
    // The note about pasting belongs to the switch: with it off the label is gone, even though
    // pasting is still impossible.
    EXPECT_FALSE(page->findChild<QLabel*>("pasteAccess"));
}

TEST_F(ClipboardSettings, ExtrasSwitchesWriteTheStoredConfigurationOncePerChange) {
    auto& extras = rig.makeExtras();
    ClipboardExtrasPreferences section(extras, [] { return false; });
    section.show();
    struct Case {
        const char* field;
        std::function<bool(const ClipboardExtrasConfiguration&)> read;
    };
    const Case cases[] = {
        {"cleanLinks", [](const auto& c) { return c.cleanLinks; }},
        {"autoClear", [](const auto& c) { return c.autoClear; }},
        {"clearOnLock", [](const auto& c) { return c.clearOnLock; }},
        {"plainTextShortcutEnabled", [](const auto& c) { return c.plainTextShortcutEnabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // True comes first because the switches start off. A box that was already checked would
        // emit nothing, and the count of writes would be 0 instead of 1.
        for (bool value : {true, false}) {
            auto* box = qobject_cast<QCheckBox*>(section.control(c.field));
            ASSERT_TRUE(box);
            const int writesBefore = rig.language.defaults.writes;
            box->setChecked(value);
            QCoreApplication::processEvents();
            // Exactly one write per toggle: none would lose the change, and two would mean that
            // the rebuild writes back what it has just read.
            EXPECT_EQ(rig.language.defaults.writes - writesBefore, 1);
            EXPECT_EQ(c.read(extras.configuration()), value);
            // Parsed from the stored bytes, so a switch that changed just the live configuration
            // would fail here.
            const auto stored = ClipboardExtrasConfiguration::fromJsonData(
                rig.language.defaults.data("Clipboard.extras").value_or(QByteArray()));
            ASSERT_TRUE(stored);
            EXPECT_EQ(c.read(*stored), value);
        }
    }
}

TEST_F(ClipboardSettings, ExtrasRowsBehindSwitchesKeepTheirValues) {
    ClipboardExtrasConfiguration start;
    start.autoClearSeconds = 45;  // outside the offered delays
    start.plainTextPastes = true;
    auto& extras = rig.makeExtras(start);
    ClipboardExtrasPreferences section(extras, [] { return false; });
    // Two ways to hold back a dependent row: the delay has no control at all while autoClear is
    // off, whereas cleanLinksInClipboard is there but disabled while cleanLinks is off.
    EXPECT_FALSE(section.control("autoClearSeconds"));
    EXPECT_FALSE(section.control("cleanLinksInClipboard")->isEnabled());

    qobject_cast<QCheckBox*>(section.control("autoClear"))->setChecked(true);
    QCoreApplication::processEvents();
    auto* delay = qobject_cast<QComboBox*>(section.control("autoClearSeconds"));
    ASSERT_TRUE(delay);
    // The odd value adds no option of its own: the list keeps its five delays and selects none,
    // rather than showing a delay that isn't in force.
    EXPECT_EQ(delay->count(), 5);
    EXPECT_EQ(delay->currentIndex(), -1);  // 45 s matches no option
    // Calls the signal itself, which QComboBox emits for a user's choice and not for a change made
    // in code. Index 3 is the 300 second option.
    delay->activated(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(extras.configuration().autoClearSeconds, 300);
    qobject_cast<QCheckBox*>(section.control("autoClear"))->setChecked(false);
    QCoreApplication::processEvents();
    // Switching autoClear off hides the delay but must not reset it, so 300 is there when it is
    // switched on again.
    EXPECT_EQ(extras.configuration().autoClearSeconds, 300);

    qobject_cast<QCheckBox*>(section.control("plainTextShortcutEnabled"))->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(section.control("plainTextShortcut"));
    EXPECT_TRUE(section.control("access"));  // pastes on, pasting impossible here
    qobject_cast<QCheckBox*>(section.control("plainTextPastes"))->setChecked(false);
    QCoreApplication::processEvents();
    // The plain text shortcut is still on here, so it is the paste switch alone that took the
    // access note away.
    EXPECT_FALSE(section.control("access"));
}
