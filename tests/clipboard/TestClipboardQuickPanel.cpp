#include "clipboard/ClipboardQuickPanel.h"
#include "support/FakeDesktopWindows.h"
#include "support/FakeClock.h"
#include "support/FakePasteKeys.h"
#include "support/FakePasteboard.h"
#include "support/ScopedLanguage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A history whose copy back can be held, so a test decides when it ends.
class StubManager : public ClipboardManager {
public:
    QList<ClipboardEntry> entries;
    bool paste = true;
    bool holdCopies = false;
    FakePasteboard* board = nullptr;
    QStringList copies;
    std::function<void(bool)> pending;
    int noticeDismissals = 0;

    void configure(bool, int) override {}
    void cleanupPreviewStorage() override {}
    void registerShortcut() override {}
    QList<ClipboardEntry> history() const override { return entries; }
    bool pasteAfterSelection() const override { return paste; }
    void setPasteAfterSelection(bool value) override { paste = value; }
    void dismissStorageNotice() override { ++noticeDismissals; }
    void copyForHistorySelection(const ClipboardEntry& panelEntry, bool plainText, std::shared_ptr<bool> cancelled,
                                 std::function<void(bool)> done) override {
        copies << panelEntry.text + (plainText ? " (plain)" : "");
        auto finish = [this, panelEntry, cancelled, done](bool ok) {
            if (*cancelled) return done(false);
            if (ok) board->copyFrom({{"text/plain", panelEntry.text.toUtf8()}});
            done(ok);
        };
        if (holdCopies)
            pending = finish;
        else
            finish(true);
    }
    void release(bool ok = true) { std::exchange(pending, nullptr)(ok); }

    // Caught up at once unless held; then catchUpDone() answers.
    bool holdCatchUps = false;
    std::function<void()> caughtUp;
    void catchUp(QObject*, std::function<void()> done) override {
        if (holdCatchUps) caughtUp = std::move(done);
        else done();
    }
    void catchUpDone() { std::exchange(caughtUp, nullptr)(); }

    // A copy announced and still being read; afterReads waits for it like a held catch-up.
    bool readingCopies = false;
    bool unread = false;  // the copy being read could not be read whole
    bool isReadingCopies() override { return readingCopies; }
    void afterReads(QObject*, std::function<void()> done) override {
        if (readingCopies) caughtUp = std::move(done);
        else done();
    }
    bool lastCopyUnread() const override { return unread; }
};

class FakeSurface : public ClipboardPanelSurface {
public:
    bool shown = false;
    bool searchSelection = false;
    int prepared = 0;
    QList<std::optional<QPoint>> placements;
    void prepare() override { ++prepared; }
    bool isShown() const override { return shown; }
    void present(std::optional<QPoint> topLeft) override {
        placements << topLeft;
        shown = true;
    }
    void dismiss() override { shown = false; }
    bool searchHasSelectedText() const override { return searchSelection; }
};

ClipboardEntry panelEntry(const QString& text, bool image = false) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.isImage = image;
    return e;
}

class QuickPanel : public ::testing::Test {
protected:
    ScopedLanguage language{"en"};
    FakePasteboard board;
    FakeDesktopWindows windows;
    FakePasteKeys keys;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    StubManager manager;
    ClipboardBrowser browser;
    FakeSurface* surface = nullptr;
    int surfacesMade = 0;
    QPointF pointer{500, 400};
    std::optional<QRect> workArea = QRect(0, 0, 1920, 1080);
    QList<std::optional<QString>> messages;
    std::unique_ptr<ClipboardQuickPanel> panel;

    const DesktopWindow editor{11, 500, "org.gnome.TextEditor", "Text Editor", "notes.txt"};
    const DesktopWindow ownWindow{90, 4242, "tolvane", "Tolvane", "Preferences"};

    void SetUp() override {
        manager.board = &board;
        manager.entries = {panelEntry("first"), panelEntry("second"), panelEntry("picture", true)};
        windows.active = editor;
        panel = std::make_unique<ClipboardQuickPanel>(ClipboardQuickPanel::Services{
            &manager, &browser, &windows, {&board, &windows, &keys, clock}, [this] { return pointer; },
            [this](QPointF) { return workArea; },
            [this](ClipboardQuickPanel&) {
                ++surfacesMade;
                auto made = std::make_unique<FakeSurface>();
                surface = made.get();
                return made;
            },
            [this](std::optional<QString> message) { messages << message; }});
    }

    bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return panel->handleKey(k, m); }
    QString selectedText() const {
        const auto list = panel->shownEntries();
        return list[browser.currentIndex(list)].text;
    }
};

}  // namespace

TEST(QuickPanelPlacement, StaysInsideTheWorkAreaWithLeftAndTopMarginsWinning) {
    struct Case {
        const char* name;
        QPointF pointer;
        QRect area;
        QPoint expected;
    };
    const Case cases[] = {
        {"right of the pointer, top 30 above it", {500, 400}, {0, 0, 1920, 1080}, {512, 370}},
        {"100 from the right edge: left of the pointer", {1820, 400}, {0, 0, 1920, 1080}, {1368, 370}},
        {"near the bottom: raised to 10 above it", {500, 1000}, {0, 0, 1920, 1080}, {512, 430}},
        {"near the top: lowered to 10 below it", {500, 20}, {0, 0, 1920, 1080}, {512, 10}},
        {"work area lower than 660: top margin wins", {500, 300}, {0, 100, 1920, 600}, {512, 110}},
        {"too narrow for both margins: left margin wins", {200, 400}, {0, 0, 400, 1080}, {10, 370}},
        {"second screen with a panel above it", {2500, 300}, {1920, 32, 1280, 1024}, {2512, 270}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardQuickPanel::placement(c.pointer, c.area), c.expected) << c.name;
}

TEST_F(QuickPanel, ASurfaceBuiltAheadStaysHiddenAndServesTheOpenings) {
    panel->prepare();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surfacesMade, 1);
    EXPECT_EQ(surface->prepared, 1);
    EXPECT_FALSE(panel->isShown());
    EXPECT_TRUE(surface->placements.isEmpty());
    panel->prepare();
    EXPECT_EQ(surface->prepared, 1) << "built and readied once";

    panel->toggle();
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(surfacesMade, 1);
    EXPECT_EQ(surface->placements, (QList<std::optional<QPoint>>{QPoint(512, 370)}));
    EXPECT_EQ(panel->target(), editor);
    // Asked again once the panel is in use (shown or closed), nothing is rebuilt or redone.
    panel->prepare();
    panel->toggle();
    panel->prepare();
    EXPECT_EQ(surfacesMade, 1);
    EXPECT_EQ(surface->prepared, 1);
}

TEST_F(QuickPanel, OpensAtThePointerForTheApplicationInFrontAndTogglesClosed) {
    browser.setQuery("old");
    panel->toggle();
    ASSERT_TRUE(surface);
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(surface->placements.last(), QPoint(512, 370));
    EXPECT_EQ(panel->target(), editor);
    EXPECT_EQ(browser.targetName(), QString("Text Editor"));
    EXPECT_EQ(browser.query(), "");

    panel->toggle();
    EXPECT_FALSE(panel->isShown());
    panel->toggle();
    EXPECT_EQ(surfacesMade, 1);  // the window is kept for the next opening

    // Without a screen under the pointer the panel stays where it was.
    panel->hide();
    workArea.reset();
    panel->show();
    EXPECT_EQ(surface->placements.last(), std::nullopt);
}

TEST_F(QuickPanel, OwnWindowInFrontTargetsTheLastOtherApplication) {
    windows.active = ownWindow;
    panel->show();
    EXPECT_FALSE(panel->target());  // nothing known yet
    EXPECT_FALSE(browser.targetName());
    key(Qt::Key_Return);
    EXPECT_EQ(messages, (QList<std::optional<QString>>{
                            QString("Copied. No target application to paste into; use Ctrl+V.")}));
    EXPECT_EQ(manager.copies, QStringList{"first"});
    EXPECT_FALSE(panel->isShown());

    windows.active = editor;
    panel->show();
    panel->hide();
    windows.active = ownWindow;
    panel->show();
    EXPECT_EQ(panel->target(), editor);
}

TEST_F(QuickPanel, ArrowsMoveTheHighlightWithinTheList) {
    panel->show();
    EXPECT_TRUE(key(Qt::Key_Up));  // nothing selected: the first
    EXPECT_EQ(selectedText(), "first");
    EXPECT_TRUE(browser.actionMode);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down));  // stays on the last
    EXPECT_EQ(selectedText(), "picture");
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(selectedText(), "second");
    EXPECT_FALSE(key(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(selectedText(), "second");

    // Typing leaves keyboard mode and goes to the search field.
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_FALSE(browser.actionMode);
}

TEST_F(QuickPanel, ArrowDownPastTheLastHeldRowHoldsTheNextOnes) {
    constexpr int step = ClipboardBrowser::kWindowStep;
    manager.entries.clear();
    for (int i = 0; i < step + 20; ++i) manager.entries << panelEntry(QString("entry %1").arg(i));
    panel->show();
    ASSERT_EQ(panel->shownEntries().size(), step);
    browser.moveHighlight(manager.entries[step - 1].id);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(selectedText(), QString("entry %1").arg(step));
    EXPECT_EQ(panel->shownEntries().size(), step + 20);
    EXPECT_EQ(browser.window(), 2 * step);
    // At the very end nothing more comes and the highlight stays.
    browser.moveHighlight(manager.entries.last().id);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(selectedText(), QString("entry %1").arg(step + 19));
    EXPECT_EQ(browser.window(), 2 * step);
    // Up still moves back.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(selectedText(), QString("entry %1").arg(step + 18));
    // A new opening holds the first ones again.
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->shownEntries().size(), step);
}

TEST_F(QuickPanel, ReturnPastesTheHighlightedEntryIntoTheTarget) {
    panel->show();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(manager.copies, QStringList{"second"});
    EXPECT_FALSE(panel->isShown());
    EXPECT_EQ(keys.sent.size(), 1);
    EXPECT_EQ(messages, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_FALSE(panel->isChoosing());
    EXPECT_FALSE(browser.isSelecting());
}

TEST_F(QuickPanel, ReturnVariants) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int highlighted;
        bool paste;
        bool consumed;
        QStringList copies;
        int pastes;
    };
    const Case cases[] = {
        {"plain Return pastes", Qt::Key_Return, {}, 0, true, true, {"first"}, 1},
        {"keypad Enter pastes", Qt::Key_Enter, Qt::KeypadModifier, 0, true, true, {"first"}, 1},
        {"Shift pastes plain text", Qt::Key_Return, Qt::ShiftModifier, 0, true, true, {"first (plain)"}, 1},
        {"Alt only copies", Qt::Key_Return, Qt::AltModifier, 0, true, true, {"first"}, 0},
        {"Alt+Shift copies plain text", Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, 0, true, true,
         {"first (plain)"}, 0},
        {"Ctrl+Return is not ours", Qt::Key_Return, Qt::ControlModifier, 0, true, false, {}, 0},
        {"Shift on an image does nothing", Qt::Key_Return, Qt::ShiftModifier, 2, true, true, {}, 0},
        {"paste mode off only copies", Qt::Key_Return, {}, 0, false, true, {"first"}, 0},
        {"Ctrl+C copies without pasting", Qt::Key_C, Qt::ControlModifier, 0, true, true, {"first"}, 0},
    };
    for (const Case& c : cases) {
        manager.copies.clear();
        keys.sent.clear();
        windows.active = editor;
        manager.paste = c.paste;
        panel->show();
        browser.moveHighlight(panel->shownEntries()[c.highlighted].id);
        EXPECT_EQ(key(c.key, c.modifiers), c.consumed) << c.name;
        EXPECT_EQ(manager.copies, c.copies) << c.name;
        EXPECT_EQ(keys.sent.size(), c.pastes) << c.name;
        EXPECT_EQ(panel->isShown(), c.copies.isEmpty()) << c.name;
    }
}

TEST_F(QuickPanel, CtrlCWithTextSelectedInTheSearchFieldCopiesThatText) {
    panel->show();
    surface->searchSelection = true;
    EXPECT_FALSE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(manager.copies.isEmpty());
}

TEST_F(QuickPanel, EmptyListConsumesChoiceKeys) {
    manager.entries.clear();
    panel->show();
    for (int k : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up}) EXPECT_TRUE(key(k));
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(manager.copies.isEmpty());
    EXPECT_TRUE(panel->isShown());
}

TEST_F(QuickPanel, SpacePreviewsOnlyInKeyboardMode) {
    panel->show();
    EXPECT_FALSE(key(Qt::Key_Space));  // types a space into the search
    EXPECT_FALSE(browser.preview());
    key(Qt::Key_Down);  // nothing highlighted yet: the first
    EXPECT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(browser.preview());
    EXPECT_EQ(browser.preview()->text, "first");
    // While previewing, keys belong to the preview and losing the keyboard keeps the panel.
    EXPECT_FALSE(key(Qt::Key_Escape));
    panel->surfaceLostFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isShown());
    browser.setPreview(std::nullopt);
    panel->surfaceLostFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->isShown());
    EXPECT_TRUE(windows.activations.isEmpty());  // the keyboard went elsewhere: left there
}

TEST_F(QuickPanel, AKeyboardLossOfAClosedOpeningLeavesTheNextOneOpen) {
    panel->show();
    // Closing deactivates the window, which reports the loss; the panel opens again at once.
    panel->hide(true, true);
    panel->surfaceLostFocus();
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isShown());
    // A loss of the new opening still closes it.
    panel->surfaceLostFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->isShown());
}

TEST_F(QuickPanel, EscapeWithAnyModifierClosesAndCancelsTheChoice) {
    manager.holdCopies = true;
    panel->show();
    key(Qt::Key_Return);
    EXPECT_TRUE(browser.isSelecting());
    EXPECT_TRUE(key(Qt::Key_Return));  // a second Return while copying is ignored
    EXPECT_EQ(manager.copies.size(), 1);
    windows.active = ownWindow;  // the panel has the keyboard
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::ControlModifier));
    EXPECT_FALSE(panel->isShown());
    EXPECT_EQ(windows.activations, QList<quint32>{editor.id});  // back where the user was
    EXPECT_FALSE(browser.isSelecting());
    EXPECT_FALSE(panel->isChoosing());
    manager.release();
    EXPECT_TRUE(keys.sent.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(QuickPanel, ClosingAnOpenedPanelDismissesTheNoticeItShowed) {
    panel->hide(true);  // not shown: nothing was seen
    EXPECT_EQ(manager.noticeDismissals, 0);
    panel->show();
    EXPECT_EQ(manager.noticeDismissals, 0);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(manager.noticeDismissals, 1);
}

TEST_F(QuickPanel, ReopeningWhileACopyRunsLeavesTheNewPanelAlone) {
    manager.holdCopies = true;
    panel->show();
    key(Qt::Key_Return);
    const QUuid choiceToken = panel->selectionID();
    panel->hide(false);  // the panel went away without cancelling (as after the copy)
    panel->show();
    EXPECT_NE(panel->selectionID(), choiceToken);
    manager.release();
    EXPECT_TRUE(panel->isShown());
    EXPECT_TRUE(keys.sent.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(QuickPanel, FailedCopyKeepsThePanelOpenWithoutAMessage) {
    manager.holdCopies = true;
    panel->show();
    key(Qt::Key_Return);
    manager.release(false);
    EXPECT_TRUE(panel->isShown());
    EXPECT_FALSE(browser.isSelecting());
    EXPECT_TRUE(messages.isEmpty());
    // The next choice is taken.
    manager.holdCopies = false;
    key(Qt::Key_Return);
    EXPECT_EQ(manager.copies.size(), 2);
}

TEST_F(QuickPanel, PasteThatCannotHappenReportsWhy) {
    keys.available = false;
    panel->show();
    key(Qt::Key_Return);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], ClipboardPaste::message(ClipboardPaste::Outcome::accessibilityMissing));
    EXPECT_EQ(board.value("text/plain"), "first");  // still there for a manual paste
}

// A choice made right after typing a search acts on the search's answer, not on the list still
// drawn for the text before: Return and Ctrl+C on its first match, a click on its entry only when
// the answer shows it. With no answer within the wait, nothing is chosen.
TEST_F(QuickPanel, AChoiceBeforeTheSearchAnswersActsOnTheAnswer) {
    struct Case {
        const char* name;
        std::function<void()> choose;
        bool answered;  // the answer comes within the wait
        QStringList matches;
        QStringList copies;
    };
    auto entryId = [this](const QString& text) {
        for (const ClipboardEntry& e : manager.entries)
            if (e.text == text) return e.id;
        return QUuid();
    };
    auto click = [this](const QString& text) {
        return [this, text] {
            for (const ClipboardEntry& e : manager.entries)
                if (e.text == text) panel->choose(e, false, false);
        };
    };
    auto press = [this](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [this, k, m] { key(k, m); }; };
    const Case cases[] = {
        {"Return", press(Qt::Key_Return), true, {"second"}, {"second"}},
        {"Ctrl+C", press(Qt::Key_C, Qt::ControlModifier), true, {"second"}, {"second"}},
        {"a click on a match", click("second"), true, {"second", "picture"}, {"second"}},
        {"a click on an entry the answer leaves out", click("first"), true, {"second"}, {}},
        {"no answer in time", press(Qt::Key_Return), false, {"second"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.copies.clear();
        panel->show();
        browser.setQuery("sec");  // typed: the list still shows every entry
        c.choose();
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager.copies.isEmpty());
        if (!c.answered) clock->advance(ClipboardQuickPanel::kAnswerWaitMs);
        QList<QUuid> ids;
        for (const QString& text : c.matches) ids << entryId(text);
        browser.addMatches("sec", ids, true, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(manager.copies, c.copies);
        EXPECT_EQ(panel->isShown(), c.copies.isEmpty());
    }
}

// The panel opened right after a copy (or a copy announced between the opening and the key): a
// choice waits until the history has read it, however long its owner takes, so Return takes that
// copy rather than putting the one before it back, and the panel says it is reading meanwhile. A
// copy that could not be read leaves the choice undone, the panel open (its notice says why).
TEST_F(QuickPanel, AChoiceWaitsForTheCopyBeingReadAndNeverTakesAnOlderEntry) {
    struct Case {
        const char* name;
        bool announcedAfterOpening;  // read while the panel is open, when Return is pressed
        bool slow;                   // the owner answers after the wait for the list is over
        bool read;                   // the copy is read whole and recorded
        QStringList copies;
    };
    const Case cases[] = {
        {"announced before the opening, read in time", false, false, true, {"just copied"}},
        {"announced before the opening, slow owner", false, true, true, {"just copied"}},
        {"announced before the opening, never read", false, true, false, {}},
        {"announced before Return, read in time", true, false, true, {"just copied"}},
        {"announced before Return, slow owner", true, true, true, {"just copied"}},
        {"announced before Return, never read", true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.copies.clear();
        manager.entries = {panelEntry("first"), panelEntry("second")};
        manager.unread = false;
        manager.holdCatchUps = !c.announcedAfterOpening;
        manager.readingCopies = c.announcedAfterOpening;
        panel->show();
        key(Qt::Key_Return);
        EXPECT_TRUE(manager.copies.isEmpty());
        if (c.slow) clock->advance(ClipboardQuickPanel::kAnswerWaitMs * 4);
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager.copies.isEmpty()) << "acted before the copy was read";
        EXPECT_TRUE(browser.isReadingCopy());
        if (c.read) manager.entries.prepend(panelEntry("just copied"));
        else manager.unread = true;
        manager.readingCopies = false;
        manager.catchUpDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(manager.copies, c.copies);
        EXPECT_FALSE(browser.isReadingCopy());
        EXPECT_EQ(panel->isShown(), c.copies.isEmpty());
        panel->hide();
    }
}

// The view highlights the first card as it draws the list; a copy read by the opening then comes
// above it. Until the user moves the highlight it follows the newest entry, so Return takes that
// copy; a highlight the user moved stays where the user put it.
TEST_F(QuickPanel, TheHighlightFollowsTheNewestEntryUntilTheUserMovesIt) {
    struct Case {
        const char* name;
        QList<int> keys;  // pressed before the copy arrives
        QString chosen;
    };
    const Case cases[] = {
        {"not moved", {}, "just copied"},
        {"moved down and back up", {Qt::Key_Down, Qt::Key_Up}, "first"},
        {"moved down", {Qt::Key_Down}, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.copies.clear();
        manager.entries = {panelEntry("first"), panelEntry("second")};
        manager.holdCatchUps = true;
        panel->show();
        browser.setSelectedID(manager.entries.first().id);  // as the view draws it
        for (const int k : c.keys) key(k);
        key(Qt::Key_Return);
        EXPECT_TRUE(manager.copies.isEmpty());
        manager.entries.prepend(panelEntry("just copied"));
        manager.catchUpDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(manager.copies, QStringList{c.chosen});
        EXPECT_EQ(selectedText(), c.keys.isEmpty() ? "just copied" : c.chosen);
    }
}
