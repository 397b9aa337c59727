/*
 * Drives the disk cleanup page through its own widgets, mostly over a manager whose state the
 * tests set by hand and once over the live manager with files in a temporary home. State flows one
 * way by editing the manager and emitting changed(), after which labels, buttons and rows are read
 * back. Clicks flow the other way and are checked in the manager's call log, its selection or its
 * targets. Dialogs close through the event loop, so events are processed before the page is asked
 * about them again. The texts depend on the selected language, which the fixture sets to English
 * first.
 */
#include "cleanup/views/DiskCleanupView.h"
#include "cleanup/CleanupFixture.h"
#include "cleanup/LiveDiskCleanupManager.h"
#include "support/FakeDiskCleanupManager.h"
#include "support/FakeFileEvents.h"
#include "support/ScopedLanguage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>

namespace {

// A manager whose published state the test sets directly.
class StagedCleanupManager : public FakeDiskCleanupManager {
public:
    // Emits changed() once after the whole edit, so the page sees the fields of one stage together
    // and not a half-set mix. The edit gets this class rather than the base, because the using
    // lines below open the fields here.
    void stage(const std::function<void(StagedCleanupManager&)>& edit) {
        edit(*this);
        emit changed();
    }
    using DiskCleanupManager::m_busy;
    using DiskCleanupManager::m_candidates;
    using DiskCleanupManager::m_cleanupAppName;
    using DiskCleanupManager::m_message;
    using DiskCleanupManager::m_showFullDiskAccessHint;
    using DiskCleanupManager::m_trashMonitorStatus;
    // Kept apart from m_busy so that a test can stage a move, which is busy while no scan runs.
    bool scanning = false;
    bool isScanning() const override { return scanning; }
};

// Asks whether the widget would show if its window did, so the answer does not depend on the
// window really being on screen. A hidden parent between the two counts as hidden.
bool shown(const QWidget* w) { return w->isVisibleTo(w->window()); }

// Searches the card at any depth and keeps the order findChildren returns, so comparing the whole
// list checks the order and number of the rows as well as their words.
QStringList rowTexts(const QWidget* card, const QString& objectName) {
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>(objectName)) texts << label->text();
    return texts;
}

// Members are built from top to bottom and destroyed in reverse. The temporary home and the
// language must be in place before the manager and the page, and the manager must outlive the page
// that refers to it.
class DiskCleanupViewTest : public ::testing::Test {
protected:
    void SetUp() override { view.show(); }
    ScopedTempHome tempHome;
    ScopedLanguage language{"en"};
    StagedCleanupManager manager;
    DiskCleanupView view{manager};
};

TEST_F(DiskCleanupViewTest, AnEmptyPageShowsOnlyWhatIsAlwaysThere) {
    EXPECT_TRUE(shown(view.reminderSwitch()));
    EXPECT_FALSE(shown(view.monitorStatus()));
    EXPECT_FALSE(shown(view.contextRow()));
    EXPECT_TRUE(shown(view.locationsCard()));
    EXPECT_TRUE(view.locationsCard()->findChildren<QToolButton*>("removeLocation").isEmpty());
    EXPECT_EQ(view.scanButton()->text(), "Scan");
    EXPECT_TRUE(view.scanButton()->isEnabled());
    EXPECT_FALSE(shown(view.cancelScanButton()));
    // There are no candidates yet, so nothing can be selected and there is nothing to move.
    EXPECT_FALSE(view.moveButton()->isEnabled());
    EXPECT_FALSE(shown(view.progress()));
    EXPECT_FALSE(shown(view.messageLabel()));
    EXPECT_FALSE(shown(view.permissionHint()));
    EXPECT_FALSE(shown(view.candidatesCard()));
    EXPECT_TRUE(manager.log.calls().isEmpty());  // opening the page starts nothing
}

TEST_F(DiskCleanupViewTest, ScanningMovingAndTheReview) {
    // Busy and scanning together stand for a running scan, the one state here in which Cancel is
    // offered.
    manager.stage([](auto& m) {
        m.m_busy = true;
        m.scanning = true;
    });
    EXPECT_EQ(view.scanButton()->text(), "Checking…");
    EXPECT_FALSE(view.scanButton()->isEnabled());
    EXPECT_TRUE(shown(view.cancelScanButton()));
    EXPECT_TRUE(shown(view.progress()));
    view.cancelScanButton()->click();
    EXPECT_EQ(manager.log.count("cancelScan"), 1);

    // A move is busy without a scan: no cancel.
    manager.stage([](auto& m) { m.scanning = false; });
    EXPECT_EQ(view.scanButton()->text(), "Checking…");
    EXPECT_FALSE(shown(view.cancelScanButton()));
    EXPECT_TRUE(shown(view.progress()));

    manager.stage([](auto& m) {
        m.m_busy = false;
        m.m_cleanupAppName = "Example Tool";
        m.m_message = LocalizedText::same("Found 2 associated locations. Click Delete to move them to Trash.");
        m.m_showFullDiskAccessHint = true;
        m.m_trashMonitorStatus = LocalizedText::same("App deletion monitoring is active.");
        m.m_candidates = {{m.home() + "/.cache/com.example.Tool", 5'300'000, true, {}},
                          {m.home() + "/.config/com.example.Tool", 4096, false, {}}};
    });
    EXPECT_TRUE(shown(view.contextRow()));
    EXPECT_EQ(view.contextLabel()->text(), "App leftovers: Example Tool");
    EXPECT_EQ(view.messageLabel()->text(), "Found 2 associated locations. Click Delete to move them to Trash.");
    EXPECT_TRUE(shown(view.permissionHint()));
    EXPECT_EQ(view.monitorStatus()->text(), "App deletion monitoring is active.");
    // Paths under the home folder are shown with ~ in its place, while the candidates themselves
    // hold full paths.
    EXPECT_EQ(rowTexts(view.candidatesCard(), "candidatePath"),
              (QStringList{"~/.cache/com.example.Tool", "~/.config/com.example.Tool"}));
    // Sizes use decimal units: 4096 / 1000 rounds to 4.1 kB, where units of 1024 would give 4.0.
    // The first candidate has true as its third field, and its size gets the ≥ in front.
    EXPECT_EQ(rowTexts(view.candidatesCard(), "candidateSize"), (QStringList{"≥ 5.3 MB", "4.1 kB"}));
    view.clearContextButton()->click();
    EXPECT_EQ(manager.log.count("clearLeftoverReview"), 1);
}

TEST_F(DiskCleanupViewTest, AnItemTiedOnlyByAWordShowsWhyItIsNotTickedInEitherLanguage) {
    // The candidates are set before the selection that names one of them. The third folder has
    // markup in its name to check that it is shown as typed.
    manager.stage([](auto& m) {
        m.m_candidates = {
            {m.home() + "/.config/com.example.git", 8192, false, {}},
            {m.home() + "/.config/git", 4096, false, CleanupCaution{CleanupCaution::Kind::identifierWord, "git"}},
            {m.home() + "/.config/<b>Tool</b>", 4096, false,
             CleanupCaution{CleanupCaution::Kind::appName, "<b>Tool</b>"}}};
        m.setSelected({m.home() + "/.config/com.example.git"});
    });
    QList<QCheckBox*> boxes = view.candidateBoxes();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    // Under the second and third rows.
    EXPECT_TRUE(boxes[1]->parentWidget()->findChild<QLabel*>("candidateCaution"));
    // The first row has an empty caution, so it gets no caution label at all instead of a blank
    // one.
    EXPECT_FALSE(boxes[0]->parentWidget()->findChild<QLabel*>("candidateCaution"));
    EXPECT_EQ(rowTexts(view.candidatesCard(), "candidateCaution"),
              (QStringList{"Matched only by the word “git” of the app's identifier. This folder may belong to another "
                           "program, so it was not selected.",
                           "Matched only by the app name “<b>Tool</b>”. This folder may belong to another program, so it "
                           "was not selected."}));
    // A QLabel left to detect the format itself would render <b>Tool</b> as bold text and hide the
    // tags. Folder names come from the disk, so the labels must take them literally.
    for (const QLabel* label : view.candidatesCard()->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The rows must be worded again from the caution's kind and word, not from the English
    // sentence. sendEvent delivers the change before it returns, so the new texts can be read at
    // once.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&view, &change);
    EXPECT_EQ(rowTexts(view.candidatesCard(), "candidateCaution"),
              (QStringList{"Dopasowano tylko po słowie „git” z identyfikatora aplikacji. Ten folder może należeć do "
                           "innego programu, więc nie został zaznaczony.",
                           "Dopasowano tylko po nazwie aplikacji „<b>Tool</b>”. Ten folder może należeć do innego "
                           "programu, więc nie został zaznaczony."}));
}

TEST_F(DiskCleanupViewTest, CheckedItemsAreTheSelectionAndTheConfirmationMovesThem) {
    manager.stage([](auto& m) {
        m.m_candidates = {{"/home/user/.cache/a", 8192, false, {}}, {"/home/user/.cache/b", 4096, false, {}}};
    });
    const QList<QCheckBox*> boxes = view.candidateBoxes();
    ASSERT_EQ(boxes.size(), 2);
    // Nothing is selected yet: listing candidates without a selection leaves the move button
    // disabled.
    EXPECT_FALSE(view.moveButton()->isEnabled());
    boxes[0]->click();
    boxes[1]->click();
    // Sets are compared, so the order of the two clicks does not matter.
    EXPECT_EQ(manager.selected(), (QSet<QString>{"/home/user/.cache/a", "/home/user/.cache/b"}));
    // The box is asked for again instead of being taken from the list above, so the click reaches
    // the one the page holds now. Clicking a ticked box takes its path out of the selection.
    view.candidateBoxes()[1]->click();
    EXPECT_EQ(manager.selected(), QSet<QString>{"/home/user/.cache/a"});
    ASSERT_TRUE(view.moveButton()->isEnabled());

    // It opens on Cancel, which moves nothing.
    view.moveButton()->click();
    // The click has already returned while the confirmation is open, so opening it must not block.
    // A blocking dialog would leave the test no chance to press its buttons.
    ASSERT_NE(view.moveConfirmation(), nullptr);
    EXPECT_EQ(view.moveConfirmation()->text(), "Move selected items to Trash?");
    ASSERT_NE(view.moveConfirmation()->escapeButton(), nullptr);
    EXPECT_EQ(view.moveConfirmation()->escapeButton()->text(), "Cancel");
    // With the default and the escape button being the same, both Enter and Escape cancel.
    EXPECT_EQ(view.moveConfirmation()->defaultButton(), view.moveConfirmation()->escapeButton());
    view.moveConfirmation()->escapeButton()->click();
    // The page gives up the closed confirmation through the event loop; the null check below
    // relies on this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.log.count("moveSelectionToTrash"), 0);
    EXPECT_EQ(view.moveConfirmation(), nullptr);

    view.moveButton()->click();
    ASSERT_NE(view.moveConfirmation(), nullptr);
    EXPECT_EQ(view.confirmMoveButton()->text(), "Move to Trash");
    view.confirmMoveButton()->click();
    // The count is still one after two openings, so the cancelled one added no move.
    EXPECT_EQ(manager.log.count("moveSelectionToTrash"), 1);
}

TEST_F(DiskCleanupViewTest, TheSheetAcceptsOnlyANameWithASafePath) {
    const QString home = CleanupHome::current().home;
    struct Case {
        const char* name;
        const char* path;
        bool accepted;
    };
    // An accepted path lies in a folder of its own below one in the home folder. The refused ones
    // cover a whole shared folder, touch ~/.ssh, lie outside the home folder or start with neither
    // ~ nor a slash.
    const Case cases[] = {
        {"My app", "~/.cache/MyApp/*", true},
        {" ", "~/.cache/MyApp/*", true},  // spaces count as a name
        {"", "~/.cache/MyApp/*", false},
        {"My app", "~/.cache/**", false},
        {"My app", "~/.cache", false},
        {"My app", "~/.ssh/*", false},
        {"My app", "/usr/share/x/*", false},
        {"My app", ".cache/MyApp", false},
    };
    // The check is called on the class with the home folder passed in, so it needs no open page.
    // The name and path are printed on failure to tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(DiskCleanupView::acceptsLocation(c.name, c.path, home), c.accepted) << c.name << " " << c.path;
}

TEST_F(DiskCleanupViewTest, AddingAndRemovingLocations) {
    view.addLocationButton()->click();
    ASSERT_NE(view.addLocationSheet(), nullptr);
    // Both fields are empty at first, and an empty name alone is enough to refuse a location.
    EXPECT_FALSE(view.sheetAddButton()->isEnabled());
    view.sheetNameField()->setText("Half typed");
    view.sheetCancelButton()->click();
    QCoreApplication::processEvents();
    // Cancel adds no target, but it keeps the draft, as the reopened sheet shows.
    EXPECT_TRUE(manager.targets().isEmpty());

    // Reopened, the sheet shows what was typed before.
    view.addLocationButton()->click();
    ASSERT_NE(view.addLocationSheet(), nullptr);
    EXPECT_EQ(view.sheetNameField()->text(), "Half typed");
    view.sheetPathField()->setText("~/.cache/MyApp/*");
    // The kept name and the newly typed path now pass together, which enables the button.
    ASSERT_TRUE(view.sheetAddButton()->isEnabled());
    view.sheetAddButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(manager.targets().size(), 1);
    EXPECT_EQ(manager.targets().first().name, "Half typed");
    EXPECT_EQ(manager.targets().first().path, "~/.cache/MyApp/*");
    // The sheet asks for a name and a path only, so the id has to be made when the target is
    // added.
    EXPECT_FALSE(manager.targets().first().id.isNull());
    QStringList texts;
    for (const QLabel* label : view.locationsCard()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("~/.cache/MyApp/*"));

    view.addLocationButton()->click();
    ASSERT_NE(view.addLocationSheet(), nullptr);
    // Adding clears the draft, unlike Cancel, so the next location starts with empty fields.
    EXPECT_TRUE(view.sheetNameField()->text().isEmpty());
    EXPECT_TRUE(view.sheetPathField()->text().isEmpty());
    view.addLocationSheet()->reject();
    QCoreApplication::processEvents();

    // The targets change behind the page's back here, and its rows must follow the manager. The
    // first target is kept to check that removing it leaves the second.
    manager.setTargets({manager.targets().first(), {QUuid::createUuid(), "Other", "~/.config/Other"}});
    const auto removeButtons = view.locationsCard()->findChildren<QToolButton*>("removeLocation");
    ASSERT_EQ(removeButtons.size(), 2);
    // The accessible name includes the location's name, since otherwise a screen reader would read
    // the same words for both buttons.
    EXPECT_EQ(removeButtons.first()->accessibleName(), "Remove location Half typed");
    removeButtons.first()->click();
    ASSERT_EQ(manager.targets().size(), 1);
    EXPECT_EQ(manager.targets().first().name, "Other");
}

TEST_F(DiskCleanupViewTest, TheReminderSwitchAsksTheManager) {
    view.reminderSwitch()->click();
    // The whole log is compared, so the click made exactly this call and nothing before it reached
    // the log.
    EXPECT_EQ(manager.log.calls(), QStringList{"setTrashMonitorEnabled(true)"});
    EXPECT_TRUE(view.reminderSwitch()->isChecked());
    view.reminderSwitch()->click();
    EXPECT_EQ(manager.log.calls().last(), "setTrashMonitorEnabled(false)");
}

// The page over the real manager: the leftovers of a removed application, found, checked and moved.
TEST(DiskCleanupViewOnTheManager, ReviewOfARemovedApplication) {
    // Declared first because its defaults are handed to the manager's services below and must
    // outlive them.
    ScopedLanguage language("en");
    ScopedTempHome tempHome;
    const QString home = CleanupHome::current().home;
    writeFile(home + "/.config/com.example.Tool/settings.json", "{}");
    writeFile(home + "/.cache/com.example.Tool/blob", QByteArray(20000, 'b'));
    auto services = LiveDiskCleanupManager::Services::system(&language.defaults);
    // The fake replaces the system's file events, so the test sets off no real folder watching.
    // Scanning and moving still work on the real files in the temporary home.
    services.fileEvents = std::make_shared<FakeFileEvents>();
    LiveDiskCleanupManager manager(services);
    DiskCleanupView view(manager);
    view.show();

    manager.scanLeftovers({"Example Tool", "com.example.Tool"});
    // The scan goes on after the call returns, so the rows may be read only once the manager is no
    // longer busy.
    ASSERT_TRUE(waitUntil([&] { return !manager.busy(); }));
    EXPECT_EQ(view.contextLabel()->text(), "App leftovers: Example Tool");
    ASSERT_EQ(view.candidateBoxes().size(), 2);
    // Both folders carry the full identifier, and the scan ticks them itself; the test has
    // selected nothing.
    EXPECT_TRUE(view.candidateBoxes()[0]->isChecked());
    EXPECT_TRUE(view.candidateBoxes()[1]->isChecked());
    // Only what stays checked goes to the Trash.
    view.candidateBoxes()[1]->click();
    view.moveButton()->click();
    ASSERT_NE(view.confirmMoveButton(), nullptr);
    view.confirmMoveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !manager.busy(); }));
    // Work left in the thread pool is finished first and its queued results are delivered next. In
    // the other order, a result posted late would be missed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The number counts moved items: one folder here, whatever it holds.
    EXPECT_EQ(view.messageLabel()->text(), "Moved to Trash: 1.");
    EXPECT_FALSE(QFileInfo::exists(home + "/.cache/com.example.Tool"));
    EXPECT_TRUE(QFileInfo::exists(home + "/.config/com.example.Tool"));
    // The moved row is gone from the list, while the unticked one stays and can still be moved
    // later.
    EXPECT_EQ(rowTexts(view.candidatesCard(), "candidatePath"), QStringList{"~/.config/com.example.Tool"});

    // The outcome made in English reads in Polish after a switch, with nothing else happening.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(view.messageLabel()->text(), "Przeniesiono do Kosza: 1.");
    EXPECT_EQ(view.contextLabel()->text(), "Pozostałości aplikacji: Example Tool");
}

}  // namespace
