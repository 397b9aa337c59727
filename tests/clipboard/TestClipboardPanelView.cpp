/*
 * Drives a ClipboardPanelView with simulated keys and clicks and checks what its list, labels,
 * buttons and cards then show. In the PanelView fixture a copy made through the rig reaches the
 * manager's history, the ClipboardBrowser holds query, selection and modes, and the panel shows
 * the result; choices come back as strings in calls. LongList replaces the rig with an in-memory
 * history of 450 entries to test the windowed list, and the last tests draw single cards into
 * images and compare pixels. Search answers arrive later, so tests wait for them with waitUntil,
 * while tests with a FakeClock step the animations by hand.
 */
#include "ClipboardRig.h"
#include "clipboard/views/ClipboardHistoryCard.h"
#include "clipboard/ClipboardHistoryListModel.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/LiquidGlassSettings.h"
#include "support/FakeClock.h"
#include "support/ImageDifference.h"
#include "support/ReducedMotion.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The panel is built from references to the manager, browser and glass settings, and its callbacks
// capture this. Being declared after them, it is destroyed before them; keep that order when
// adding members.
class PanelView : public ::testing::Test {
protected:
    ClipboardRig rig;
    ClipboardBrowser browser;
    LiquidGlassSettings glass{nullptr};
    // The panel asks through a lambda that reads this member at each call, so a test may change it
    // before or after the panel is built.
    bool canPaste = true;
    // One string for each callback, in call order: a Shift click on the card "first" leaves
    // "select first plain", a plain copy of "words" leaves "copy words".
    QStringList calls;
    std::unique_ptr<ClipboardPanelView> panel;
    std::shared_ptr<FakeClock> clock;  // the panel's motion clock when set

    // A test that needs another manager calls rig.makeManager() again, and must do so before
    // open() or make(), which bind the panel to *rig.manager.
    void SetUp() override { rig.makeManager(); }

    // Shows the panel first and resets the browser afterwards, so the reset reaches a visible
    // panel. Tests that need the opposite order use make() and do both steps themselves.
    ClipboardPanelView& open() {
        make();
        panel->show();
        browser.reset({});
        return *panel;
    }
    // Replaces any earlier panel. The new one is constructed before the assignment destroys the
    // old, so for a moment both exist on the same browser; call panel.reset() first where that
    // matters.
    ClipboardPanelView& make() {
        panel = std::make_unique<ClipboardPanelView>(
            *rig.manager, browser, glass,
            ClipboardPanelView::Callbacks{
                [this](const ClipboardEntry& e, bool plain) { calls << "select " + e.text + (plain ? " plain" : ""); },
                [this](const ClipboardEntry& e, bool plain) { calls << "copy " + e.text + (plain ? " plain" : ""); },
                [this] { calls << "close"; }},
            [this] { return canPaste; });
        // The clock is handed over only here: setting the member after open() has no effect on the
        // panel already built.
        if (clock) panel->setMotionClock(clock);
        panel->resize(440, 640);
        return *panel;
    }
    // Collects the non-empty labels that are not hidden within the panel. isVisibleTo() ignores
    // whether the panel itself is on screen. Tests compare the whole list, so the order of the
    // labels counts too.
    QStringList footerTexts() const {
        QStringList out;
        for (QLabel* l : panel->footer()->findChildren<QLabel*>())
            if (l->isVisibleTo(panel.get()) && !l->text().isEmpty()) out << l->text();
        return out;
    }
    // Resolves the selected ID against the entries shown now, search included, and gives an empty
    // string when nothing is selected.
    QString highlighted() const {
        const auto shown = browser.shown(rig.manager->history());
        return browser.selectedID() ? shown[ClipboardBrowser::currentIndex(shown, browser.selectedID())].text : "";
    }
    // The rectangle is in the coordinates of the list's viewport, which is why the mouse events
    // below are sent to the viewport and not to the list.
    QRect rowRect(int row) const { return panel->list()->visualRect(panel->list()->model()->index(row, 0)); }
    // The texts of the cards the list holds.
    QStringList listed() const {
        // Reads the model and not the browser, so a test sees what reached the list.
        // browser.shown() can have the answer without proving that the list took it over.
        QStringList out;
        for (const ClipboardEntry& e : static_cast<ClipboardHistoryListModel*>(panel->list()->model())->entries())
            out << e.text;
        return out;
    }
};

}  // namespace

TEST_F(PanelView, EmptyHistoryAndASearchThatMatchesNothing) {
    open();
    ASSERT_TRUE(panel->emptyState()->isVisible());
    EXPECT_FALSE(panel->list()->isVisible());
    auto texts = [&] {
        QStringList out;
        for (QLabel* l : panel->emptyState()->findChildren<QLabel*>()) out << l->text();
        // The first label found is left out; the heading and the explanation below it are what the
        // checks compare.
        return out.mid(1);
    };
    EXPECT_EQ(texts(), (QStringList{"History is empty", "Copied items will appear here."}));
    EXPECT_FALSE(panel->clearButton()->isVisible());

    // These copies arrive while the panel is open, with no new reset: the list has to replace the
    // empty state by itself.
    rig.copyText("alpha", rig.editor);
    rig.copyText("beta", rig.editor);
    EXPECT_TRUE(panel->list()->isVisible());
    EXPECT_EQ(highlighted(), "beta");  // not moved by the user: the highlight follows the newest copy

    QTest::keyClicks(panel->searchField(), "zzz");
    ASSERT_TRUE(waitUntil([&] { return panel->emptyState()->isVisible(); }));  // the history's answer
    EXPECT_FALSE(panel->list()->isVisible());
    EXPECT_EQ(texts(), (QStringList{"No matching items", "Try a different search query."}));
    EXPECT_TRUE(panel->clearButton()->isVisible());
    // With no entry shown there is nothing to highlight, so the selection is empty and not left on
    // a hidden entry.
    EXPECT_FALSE(browser.selectedID());
    // No wait follows the click: an empty query needs no answer from the database, so the list and
    // its highlight are back at once.
    panel->clearButton()->click();
    EXPECT_EQ(browser.query(), "");
    EXPECT_EQ(highlighted(), "beta");
}

// While recording is off nothing will appear: the empty panel says so and where to turn it on,
// and follows the switch.
TEST_F(PanelView, AnEmptyPanelSaysWhenTheHistoryIsOff) {
    // Recording is off before the first opening; further down it is switched on while the panel is
    // open, so both the initial text and the live change are covered.
    rig.manager->configure(false, 40);
    open();
    auto texts = [&] {
        QStringList out;
        for (QLabel* l : panel->emptyState()->findChildren<QLabel*>()) out << l->text();
        return out.mid(1);
    };
    ASSERT_TRUE(panel->emptyState()->isVisible());
    EXPECT_EQ(texts(), (QStringList{"Clipboard history is off",
                                    QString::fromUtf8("Turn on “Record History” in Settings, on the Clipboard tab.")}));
    rig.manager->configure(true, 40);
    EXPECT_EQ(texts(), (QStringList{"History is empty", "Copied items will appear here."}));
}

TEST_F(PanelView, TypingHighlightsTheFirstMatchAndLeavesKeyboardMode) {
    // "alpha one" is the oldest copy and stands last in the list, so a highlight on it after the
    // search cannot be left over from the opening, which highlights the newest.
    rig.copyText("alpha one", rig.editor);
    rig.copyText("beta", rig.editor);
    rig.copyText("alpha two", rig.editor);
    open();
    browser.actionMode = true;
    QTest::keyClicks(panel->searchField(), "one");
    // The query and the mode change with the keystrokes, but the matching entries come later,
    // hence the wait before the highlight is checked.
    EXPECT_EQ(browser.query(), "one");
    EXPECT_FALSE(browser.actionMode);
    ASSERT_TRUE(waitUntil([&] { return browser.shown(rig.manager->history()).size() == 1; }));
    EXPECT_EQ(highlighted(), "alpha one");
    // Checked a second time because the arriving answer moves the highlight, and that move must
    // not bring keyboard mode back.
    EXPECT_FALSE(browser.actionMode);
}

// The list under a search is the history's answer (its database), asked again when the history
// changes: a new copy that matches joins it, one that does not stays out, and the highlight
// stays on its entry.
TEST_F(PanelView, ASearchShowsTheHistorysAnswerAndFollowsNewCopies) {
    rig.copyText("alpha one", rig.editor);
    rig.copyText("beta", rig.editor);
    rig.copyText("ALPHA two", rig.editor);
    open();
    // Lower case on purpose: "ALPHA two" has to be found as well, so the match ignores case.
    QTest::keyClicks(panel->searchField(), "alpha");
    ASSERT_TRUE(waitUntil([&] { return listed() == QStringList{"ALPHA two", "alpha one"}; })) << listed().join(", ").toStdString();
    EXPECT_EQ(highlighted(), "ALPHA two");
    // Index 1 is "alpha one". Without this move the highlight would follow the newest copy, and
    // the last check would find "alpha three" instead.
    browser.moveHighlight(browser.shown(rig.manager->history()).at(1).id);  // the user's choice

    // "gamma" is copied before "alpha three", so by the time the list has three entries the copy
    // that does not match has been through the history too, and the exact comparison shows that it
    // stayed out.
    rig.copyText("gamma", rig.editor);
    rig.copyText("alpha three", rig.editor);
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 3; })) << listed().join(", ").toStdString();
    EXPECT_EQ(listed(), (QStringList{"alpha three", "ALPHA two", "alpha one"}));
    EXPECT_EQ(highlighted(), "alpha one");
}

// An answer longer than the first page arrives in pages: the list ends up holding every match,
// pinned first, then in the history's order, not only the last page handed over.
TEST_F(PanelView, ALongAnswerFillsTheListPageByPage) {
    // Replaces the manager from SetUp before open(), since the panel keeps to the manager it was
    // built with.
    rig.makeManager(false, 100);
    // Even numbers become "alpha" and odd ones "beta", so the search has 30 matches, "alpha 0" to
    // "alpha 58", spread through 60 entries.
    for (int i = 0; i < 60; ++i) rig.copyText(QString(i % 2 ? "beta %1" : "alpha %1").arg(i), rig.editor);
    // Looks the ID up in the current history; a text that is not there gives a null QUuid.
    const auto byText = [&](const QString& t) {
        for (const auto& e : rig.manager->history())
            if (e.text == t) return e.id;
        return QUuid();
    };
    rig.manager->togglePin(byText("alpha 2"));
    open();
    // The pinned entry leads and the rest run from newest to oldest without it: alpha 2, alpha 58,
    // alpha 56 and so on to alpha 4, alpha 0. Skipping 2 in the loop keeps it from being expected
    // twice.
    QStringList expected{"alpha 2"};
    for (int i = 58; i >= 0; i -= 2)
        if (i != 2) expected << QStringLiteral("alpha %1").arg(i);
    QTest::keyClicks(panel->searchField(), "ALPHA");
    // Compares the full list, so an answer in which a later page replaced an earlier one, or pages
    // in the wrong order, never satisfies the wait.
    ASSERT_TRUE(waitUntil([&] { return listed() == expected; })) << listed().join(", ").toStdString();
    EXPECT_EQ(highlighted(), "alpha 2");
}

TEST_F(PanelView, HighlightFollowsItsEntryAndFallsBackToTheFirst) {
    rig.copyText("a", rig.editor);
    rig.copyText("b", rig.editor);
    rig.copyText("c", rig.editor);
    // Needed before open(): the test ends by stepping past the fade of the last cards.
    clock = std::make_shared<FakeClock>();
    open();
    const auto byText = [&](const QString& t) {
        for (const auto& e : rig.manager->history())
            if (e.text == t) return e.id;
        return QUuid();
    };
    // "a" is the oldest entry, in the last row. Pinning it then changes its row while the ID stays
    // the same, which shows that the highlight is tied to the entry and not to a position.
    browser.setSelectedID(byText("a"));
    rig.manager->togglePin(byText("a"));  // moves to the top, stays highlighted
    EXPECT_EQ(highlighted(), "a");
    EXPECT_EQ(static_cast<ClipboardHistoryListModel*>(panel->list()->model())->entries().first().text, "a");
    // The highlighted entry disappears, so the highlight falls to the first one left: "c", the
    // newer of the two.
    rig.manager->removeEntry(byText("a"));
    EXPECT_EQ(highlighted(), "c");
    rig.manager->removeEntry(byText("c"));
    rig.manager->removeEntry(byText("b"));
    // The selection is gone as soon as the history is empty, whereas the empty state waits for the
    // cards to fade, so it is checked only after the clock has moved.
    EXPECT_FALSE(browser.selectedID());
    clock->advance(1000);  // the last cards have faded out
    EXPECT_TRUE(panel->emptyState()->isVisible());
}

TEST_F(PanelView, PasteModeDecidesHintsAndTheTargetLabel) {
    rig.copyText("a", rig.editor);
    canPaste = false;
    open();
    browser.setTargetName(QString("Text Editor"));
    // Set after opening, so the footer and the hint have to follow the manager's setting while the
    // panel is visible.
    rig.manager->setPasteAfterSelection(false);
    EXPECT_FALSE(panel->permissionHint()->isVisible());  // only paste mode needs pasting
    // Keys and their meanings alternate. The target name is already set but missing here, because
    // with copying there is no application to paste into.
    EXPECT_EQ(footerTexts(), (QStringList{"↑↓", "select", "↵", "copy", "Shift+↵", "text", "␣", "preview"}));
    EXPECT_FALSE(panel->modeButton()->isChecked());

    // The click has to reach the manager's setting, and the button, hint and footer then follow
    // from it. canPaste is still false, so the permission hint comes up now.
    panel->modeButton()->click();
    EXPECT_TRUE(rig.manager->pasteAfterSelection());
    EXPECT_TRUE(panel->modeButton()->isChecked());
    EXPECT_TRUE(panel->permissionHint()->isVisible());
    EXPECT_EQ(footerTexts(),
              (QStringList{"↑↓", "select", "↵", "paste", "Alt+↵", "copy", "␣", "preview", "Text Editor"}));
    // Without a target the label goes, although paste mode is still on.
    browser.setTargetName(std::nullopt);
    EXPECT_FALSE(footerTexts().contains("Text Editor"));
}

TEST_F(PanelView, ClicksChooseAndTheHighlightedCardsButtonsPinAndPreview) {
    rig.copyText("first", rig.editor);
    rig.copyText("second", rig.editor);
    open();
    QWidget* viewport = panel->list()->viewport();
    // The second row, not the entry "second": the newest copy stands on top, so row 1 holds
    // "first".
    const QRect second = rowRect(1);

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, second.center());
    EXPECT_EQ(calls, QStringList{"select first plain"});

    // The highlighted card carries the pin and preview buttons.
    browser.setSelectedID(rig.manager->history().first().id);
    // Pinning "second" leaves it in row 0, where it already was, so the rectangle still fits for
    // the preview click that follows.
    const QRect top = rowRect(0);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ClipboardHistoryCard::pinButtonRect(top).center());
    EXPECT_TRUE(rig.manager->history().first().isPinned);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ClipboardHistoryCard::previewButtonRect(top).center());
    ASSERT_TRUE(browser.preview());
    EXPECT_EQ(browser.preview()->text, "second");
    ASSERT_TRUE(panel->previewSheet());
    // Closing the dialog must also clear the browser's preview, which otherwise would still name
    // an entry with no sheet on screen.
    panel->previewSheet()->reject();
    EXPECT_FALSE(browser.preview());

    // While a choice runs, clicks do nothing.
    browser.setSelecting(true);
    // The record still holds the choice from the start of the test; emptied, it shows that this
    // click added nothing.
    calls.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowRect(1).center());
    EXPECT_TRUE(calls.isEmpty());
}

// While a choice waits for a copy the history is still reading, the panel says so, in each
// language; once the copy is in (or the choice is cancelled) the note goes.
TEST_F(PanelView, SaysWhenAChoiceWaitsForACopyBeingRead) {
    rig.copyText("older", rig.editor);
    open();
    // Searches all labels of the panel by their full text, so the test depends neither on which
    // label carries the note nor on how it is named.
    const auto noteShown = [&](const QString& text) {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(panel.get())) return true;
        return false;
    };
    const QString english = QString::fromUtf8("Reading the new copy from the clipboard… Esc to cancel");
    const QString polish = QString::fromUtf8("Odczytywanie nowej kopii ze schowka… Esc anuluje");
    EXPECT_FALSE(noteShown(english));
    browser.setReadingCopy(true);
    EXPECT_TRUE(noteShown(english));
    // The language changes while the note is up; ending and restarting the wait makes the note
    // appear afresh, now in Polish.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    browser.setReadingCopy(false);
    browser.setReadingCopy(true);
    EXPECT_TRUE(noteShown(polish));
    // Put back by hand because the shared manager was changed without a scoped guard. The checks
    // in between are EXPECT and not ASSERT, so a failing one does not skip this line.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    browser.setReadingCopy(false);
    EXPECT_FALSE(noteShown(english));
    EXPECT_FALSE(noteShown(polish));
}

// The highlighted card's pin and preview, the paste mode and close: Tab goes from the search
// field through them, each named for assistive technology, and back to the field; Shift+Tab the
// other way. Space on the focused pin pins the card, and the button then offers to unpin.
TEST_F(PanelView, TabReachesTheCardsButtonsAndTheCapsulesAndComesBack) {
    rig.copyText("first", rig.editor);
    rig.copyText("second", rig.editor);
    open();
    panel->activateWindow();
    // Keyboard focus works only in an active window, so the test waits for activation before it
    // looks at any focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), scaledWaitMs(5000)));
    panel->opened();
    ASSERT_TRUE(panel->searchField()->hasFocus());
    // Five steps make one full round: four buttons and the search field. Each key goes to the
    // widget that has the focus at that moment, so the walk follows the actual tab order; the name
    // is noted after each step.
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        QStringList names;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget* now = QApplication::focusWidget();
            names << (now ? now->accessibleName() : QString("<none>"));
        }
        return names;
    };
    // Read from the button and not written out, then checked for content, since an empty name on
    // both sides would compare equal and hide a nameless button.
    const QString mode = panel->modeButton()->accessibleName();
    EXPECT_FALSE(mode.isEmpty());
    EXPECT_EQ(walk(Qt::NoModifier), (QStringList{"Pin", "Preview", mode, "Close clipboard history", "Search clipboard"}));
    EXPECT_EQ(walk(Qt::ShiftModifier), (QStringList{"Close clipboard history", mode, "Preview", "Pin", "Search clipboard"}));

    // The buttons stand where the card draws its own.
    const QRect top = rowRect(0);
    // geometry() is relative to the button's parent and rowRect() to the list's viewport, so the
    // plain comparison holds only while the two share an origin.
    EXPECT_EQ(panel->pinButton()->geometry(), ClipboardHistoryCard::pinButtonRect(top));
    EXPECT_EQ(panel->previewButton()->geometry(), ClipboardHistoryCard::previewButtonRect(top));
    // The key acts on the highlighted card, which after opening is the newest, "second", in row 0.
    // The new accessible name is awaited separately from the pin itself.
    panel->pinButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel->pinButton(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return rig.manager->history().first().isPinned; }));
    EXPECT_TRUE(waitUntil([&] { return panel->pinButton()->accessibleName() == "Unpin"; }));
    // Without a card there is nothing to pin: the buttons go.
    browser.setSelectedID(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->pinButton()->isVisible());
    EXPECT_FALSE(panel->previewButton()->isVisible());
}

// Every button Tab stops at shows that it has the focus: focused, its picture differs from the
// same button unfocused (the paste mode and close once looked the same either way).
TEST_F(PanelView, EveryButtonTabReachesShowsTheFocus) {
    // One copy is needed because the pin and preview buttons exist for a highlighted card and are
    // hidden without one.
    rig.copyText("first", rig.editor);
    open();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), scaledWaitMs(5000)));
    panel->opened();
    for (QToolButton* button : {panel->pinButton(), panel->previewButton(), panel->modeButton(), panel->closeButton()}) {
        const std::string name = button->accessibleName().toStdString();
        // Each round begins from the search field, so the first picture really shows the button
        // without focus, also after the previous round focused another one.
        panel->searchField()->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(button->hasFocus()) << name;
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus()) << name;
        // The threshold asks for a plain change: a faint one of 64 or less does not count as
        // showing the focus.
        EXPECT_GT(largestDifference(unfocused, button->grab().toImage()), 64) << name;
    }
}

TEST_F(PanelView, PointerMovingOverARowTakesTheHighlight) {
    rig.copyText("first", rig.editor);
    rig.copyText("second", rig.editor);
    open();
    browser.actionMode = true;
    // Row 1 holds "first", while the highlight begins on "second" in row 0.
    const QPoint over = rowRect(1).center();
    // The browser already knows this global position, so a move event at the same point is not a
    // movement: the highlight stays and keyboard mode stays on. This is the case of a list sliding
    // under a resting pointer.
    browser.pointerPosition = panel->list()->viewport()->mapToGlobal(over);  // resting there
    QTest::mouseMove(panel->list()->viewport(), over);
    EXPECT_EQ(highlighted(), "second");
    EXPECT_TRUE(browser.actionMode);
    // One pixel is enough to count as a movement, which takes the highlight to the row and ends
    // keyboard mode.
    QTest::mouseMove(panel->list()->viewport(), over + QPoint(1, 0));
    EXPECT_EQ(highlighted(), "first");
    EXPECT_FALSE(browser.actionMode);
}

TEST_F(PanelView, ContextMenuFollowsPasteModeAndTheEntryKind) {
    rig.copyText("words", rig.editor);
    open();
    // A copy of the entry, changed for the menu only; the history keeps the text entry, which the
    // later checks use again.
    ClipboardEntry image = rig.manager->history().first();
    image.isImage = true;
    image.isPinned = true;
    // The menu is made without a parent, so the unique_ptr is its sole owner. Separators become
    // "---" and disabled items are marked, so that order and state are checked together.
    auto itemsOf = [&](const ClipboardEntry& e) {
        std::unique_ptr<QMenu> menu(panel->makeContextMenu(e, nullptr));
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? "---" : a->text() + (a->isEnabled() ? "" : " (disabled)"));
        return out;
    };
    rig.manager->setPasteAfterSelection(true);
    EXPECT_EQ(itemsOf(rig.manager->history().first()),
              (QStringList{"Paste original", "Paste as text", "Copy only", "Pin", "Preview", "---", "Delete"}));
    rig.manager->setPasteAfterSelection(false);
    EXPECT_EQ(itemsOf(image), (QStringList{"Copy original", "Copy as text (disabled)", "Copy only", "Unpin", "Preview",
                                           "---", "Delete"}));

    // Named after the entry it acts on, not its kind, in every opening.
    EXPECT_EQ(std::unique_ptr<QMenu>(panel->makeContextMenu(rig.manager->history().first(), nullptr))->accessibleName(),
              "Menu of “words”");
    // The size is filled in now because the name of an image's menu is made from it: 640 and 480
    // give "640 × 480 px".
    image.imageWidth = 640;
    image.imageHeight = 480;
    EXPECT_EQ(std::unique_ptr<QMenu>(panel->makeContextMenu(image, nullptr))->accessibleName(),
              "Menu of “Copied image, 640 × 480 px”");

    std::unique_ptr<QMenu> menu(panel->makeContextMenu(rig.manager->history().first(), nullptr));
    // Deleting says what becomes of the clipboard itself.
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_EQ(menu->actions().last()->toolTip(),
              "Removes the entry from the history. The system clipboard keeps its content, and this copy does not "
              "come back until an application copies it again.");
    // Index 2 is "Copy only" in the lists above, so a reordered menu has to be changed here as
    // well. Copying goes out through the callback and is recorded; deleting goes to the manager
    // and leaves only an empty history as its trace.
    menu->actions()[2]->trigger();
    menu->actions().last()->trigger();
    EXPECT_EQ(calls, QStringList{"copy words"});
    EXPECT_TRUE(rig.manager->history().isEmpty());
}

TEST_F(PanelView, TheNoticeIsShownUntilDismissed) {
    // The oversized copy is polled before the panel exists, so the notice must be there from the
    // first showing and not only when it arises later.
    rig.pasteboard.copyFrom({{"text/plain", QByteArray(5'000'001, 'a')}});
    rig.poll();
    open();
    auto* dismiss = panel->findChild<QToolButton*>("dismissNotice");
    ASSERT_TRUE(dismiss);
    ASSERT_TRUE(dismiss->isVisible());
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss the notice");
    // The notice is longer than the panel is wide: wrapped inside it, its whole text in view.
    QLabel* text = nullptr;
    // Found by the whole text of the manager's notice: a label holding a shortened version would
    // not match and the test would stop at the assertion.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == rig.manager->storageNotice()) text = label;
    ASSERT_TRUE(text);
    // Lets the pending layout finish, so the sizes measured below are the final ones.
    QCoreApplication::processEvents();
    const QRect shown(text->mapTo(panel.get(), QPoint()), text->size());
    EXPECT_EQ(panel->width(), ClipboardQuickPanel::kWidth);  // not widened by the notice
    EXPECT_TRUE(QRect(0, 0, ClipboardQuickPanel::kWidth, panel->height()).contains(shown))
        << shown.x() << "," << shown.width();
    // A wrapped label lower than heightForWidth() would lose lines, and one narrower than its
    // minimum hint could cut a word; both can happen while its rectangle still lies inside the
    // panel.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(text->width(), text->minimumSizeHint().width());
    dismiss->click();
    // Dismissing clears the notice in the manager, not just its row in the panel.
    EXPECT_FALSE(rig.manager->storageNotice());
    EXPECT_FALSE(dismiss->isVisible());
}

TEST_F(PanelView, AKeyboardMoveGlidesTheListAndTheHighlightAndThenNoTimerIsLeft) {
    using Look = ClipboardListMotion::Look;
    // Enough cards to overflow the panel; the scroll checks mean nothing otherwise, and the
    // assertion on the bar's maximum guards that.
    for (int i = 0; i < 14; ++i) rig.copyText(QString("entry %1").arg(i), rig.editor);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReducedMotion wish(reduce);
        // Each pass has its own clock, and open() builds a new panel that receives it, so no timer
        // from the first pass can count in the second.
        clock = std::make_shared<FakeClock>();
        open();
        const auto shown = browser.shown(rig.manager->history());
        const QUuid first = shown.first().id;
        const QUuid last = shown.last().id;
        // With reduced motion a highlighted card keeps its normal size, so its scale is 1.
        const double raised = reduce ? 1.0 : ClipboardListMotion::kRaisedScale;
        // An opening shows the first card raised at once.
        EXPECT_EQ(panel->cardLook(first), (Look{1, raised, 1, 1}));
        clock->advance(1000);  // past the opening's entrance
        EXPECT_FALSE(panel->moving());
        QScrollBar* bar = panel->list()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the list must be longer than the panel";
        ASSERT_EQ(bar->value(), 0);

        // Keyboard mode is what makes the list scroll to the selected card; the pointer case
        // further down turns it off and expects the list to stay.
        browser.actionMode = true;
        browser.setSelectedID(last);
        // Everything has arrived within the call itself: the list is at its end, both cards have
        // their final looks and no timer was started.
        if (reduce) {
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(panel->cardLook(last), (Look{1, 1, 1, 1}));
            EXPECT_EQ(panel->cardLook(first), (Look{0, 1, 0, 1}));
            EXPECT_FALSE(panel->moving());
            EXPECT_EQ(clock->pending(), 0);
            continue;
        }
        EXPECT_EQ(bar->value(), 0) << "the list glides instead of jumping";
        EXPECT_EQ(panel->cardLook(last).highlight, 0);
        EXPECT_TRUE(panel->moving());
        // A moment in the middle: the list is between its ends, the new card's highlight is
        // complete and the old one is still fading.
        clock->advance(100);
        EXPECT_GT(bar->value(), 0);
        EXPECT_LT(bar->value(), bar->maximum());
        EXPECT_EQ(panel->cardLook(last).highlight, 1);
        EXPECT_GT(panel->cardLook(first).highlight, 0) << "the old frame fades out more slowly";
        clock->advance(1000);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(panel->cardLook(last), (Look{1, raised, 1, 1}));
        EXPECT_EQ(panel->cardLook(first), (Look{0, 1, 0, 1}));
        EXPECT_FALSE(panel->moving());
        EXPECT_EQ(clock->pending(), 0);

        // The pointer never scrolls, and a copy arriving meanwhile fades in.
        browser.actionMode = false;
        // The first card is far above the visible part, yet selecting it without keyboard mode
        // leaves the list at its end.
        browser.setSelectedID(first);
        EXPECT_EQ(bar->value(), bar->maximum());
        rig.copyText("newcomer", rig.editor);
        const QUuid newcomer = rig.manager->history().first().id;
        // Still fully transparent because the clock has not moved since the copy; the next step
        // brings it to 1.
        EXPECT_EQ(panel->cardLook(newcomer).opacity, 0);
        clock->advance(1000);
        EXPECT_EQ(panel->cardLook(newcomer).opacity, 1);
        EXPECT_EQ(clock->pending(), 0);
        // Takes the history back to its 14 entries for the pass with reduced motion.
        rig.manager->removeEntry(newcomer);
    }
}

TEST_F(PanelView, LaterOpeningsGrowTheContentFromAlmostFullSize) {
    rig.copyText("words", rig.editor);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReducedMotion wish(reduce);
        clock = std::make_shared<FakeClock>();
        // The first opening renews the presentation before the panel is on screen.
        make();
        // Reset before show, the reverse of open().
        browser.reset({});
        panel->show();
        EXPECT_EQ(panel->entranceScale(), 1.0);
        EXPECT_EQ(panel->graphicsEffect(), nullptr);

        // Hide, reset and show again make a later opening, which starts at 0.97 of the size unless
        // motion is reduced, and then stays at full size.
        panel->hide();
        browser.reset({});
        panel->show();
        if (reduce) {
            EXPECT_EQ(panel->entranceScale(), 1.0);
            EXPECT_EQ(panel->graphicsEffect(), nullptr);
            EXPECT_EQ(clock->pending(), 0);
            continue;
        }
        EXPECT_DOUBLE_EQ(panel->entranceScale(), 0.97);
        clock->advance(80);
        EXPECT_GT(panel->entranceScale(), 0.97);
        clock->advance(1000);
        EXPECT_EQ(panel->entranceScale(), 1.0);
        // The effect is there only during the entrance; left in place, it would send each later
        // repaint through an off-screen picture.
        EXPECT_EQ(panel->graphicsEffect(), nullptr) << "no off-screen drawing at rest";
        EXPECT_EQ(clock->pending(), 0);
        // The content is drawn whole again.
        EXPECT_FALSE(panel->grab().isNull());
    }
}

TEST_F(PanelView, CardsThatGoFadeWhereTheyStoodWhileTheCardsBelowMoveUp) {
    // name goes into the trace, act makes the change, and gone lists the texts that must
    // disappear. The first of them is the card followed closely, so it must be the topmost one
    // that goes.
    struct Way {
        const char* name;
        std::function<void()> act;
        QStringList gone;
    };
    // The history is four, three, two, one from top to bottom. A limit of 3 drops the oldest,
    // "one"; clearing takes all four, as nothing is pinned.
    const QList<Way> ways{
        {"deleted",
         [&] {
             // history() returns its list by value, so the loop runs over a copy and removing an
             // entry does not disturb it.
             for (const auto& e : rig.manager->history())
                 if (e.text == "three") rig.manager->removeEntry(e.id);
         },
         {"three"}},
        {"filtered out by the search",
         [&] {
             // "tw" occurs in "two" alone, so the other three have to go.
             QTest::keyClicks(panel->searchField(), "tw");
             // The list follows the history's answer, which comes back from its database.
             ASSERT_TRUE(waitUntil([&] { return browser.shown(rig.manager->history()).size() == 1; }));
         },
         {"four", "three", "one"}},
        {"trimmed", [&] { rig.manager->updateMaxItems(3); }, {"one"}},
        {"cleared", [&] { rig.manager->clearAllUnpinned(); }, {"four", "three", "two", "one"}},
    };
    // Fetched anew at each call: the panel is rebuilt in each pass, and a stored pointer would
    // lead to the model of a panel already destroyed.
    const auto model = [&] { return static_cast<ClipboardHistoryListModel*>(panel->list()->model()); };
    // Goes by rowCount(), which still counts the cards that are fading out, so it tells what is
    // drawn and not just what the history holds.
    const auto rowTexts = [&] {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row) out << model()->entryAt(row)->text;
        return out;
    };
    const auto idOf = [&](const QString& text) {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->entryAt(row)->text == text) return model()->entryAt(row)->id;
        return QUuid();
    };
    const QStringList all{"four", "three", "two", "one"};
    for (const Way& way : ways) {
        for (const char* when : {"motion", "reduced motion", "hidden"}) {
            SCOPED_TRACE(std::string(way.name) + ", " + when);
            ReducedMotion wish(QString(when) == "reduced motion");
            // The old panel goes first, so none is watching while the history is emptied and
            // refilled.
            panel.reset();
            // The "trimmed" case leaves the limit at 3, which would cost the next pass one of its
            // four copies; it is raised before they are made.
            rig.manager->updateMaxItems(40);
            rig.manager->clearAllUnpinned();
            for (const char* text : {"one", "two", "three", "four"}) rig.copyText(text, rig.editor);
            clock = std::make_shared<FakeClock>();
            open();
            clock->advance(1000);
            ASSERT_EQ(rowTexts(), all);
            QStringList after = all;
            for (const QString& text : way.gone) after.removeAll(text);
            // Row 1 for "deleted", 0 for the search and for "cleared", 3 for "trimmed". Rectangle
            // and ID are taken now, before the change, as the reference for the checks below.
            const int goneRow = all.indexOf(way.gone.first());
            const QRect goneRect = rowRect(goneRow);
            const QUuid goneId = idOf(way.gone.first());
            calls.clear();

            if (QString(when) == "hidden") panel->hide();
            way.act();
            // A hidden panel catches up when shown again, at rest.
            if (QString(when) == "hidden") panel->show();
            // Reduced motion and a hidden panel have the same outcome: the rows are gone without a
            // clock step, and the empty state is there if nothing is left.
            if (QString(when) != "motion") {
                EXPECT_EQ(rowTexts(), after) << "gone at once";
                EXPECT_EQ(clock->pending(), 0);
                EXPECT_EQ(panel->emptyState()->isVisibleTo(panel.get()), after.isEmpty());
                continue;
            }
            EXPECT_EQ(rowTexts(), all) << "the cards that go are still drawn, in their places";
            EXPECT_EQ(panel->cardLook(goneId).opacity, 1);
            EXPECT_EQ(rowRect(goneRow), goneRect);
            EXPECT_TRUE(panel->list()->isVisible());
            EXPECT_FALSE(panel->emptyState()->isVisible());
            // A card on its way out can no longer be chosen.
            QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, goneRect.center());
            // The row is still drawn at its old place, so the click does land on it and has to be
            // ignored.
            EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();

            clock->advance(80);
            const ClipboardListMotion::Look midway = panel->cardLook(goneId);
            EXPECT_GT(midway.opacity, 0);
            EXPECT_LT(midway.opacity, 1);
            EXPECT_LT(rowRect(goneRow).height(), goneRect.height()) << "its row closes";
            // "trimmed" removes the last row and has no card below. Otherwise the next row must
            // lie between the old top of the closing row and bottom() + 1, where it stood before,
            // as QRect::bottom() is the last pixel inside.
            if (goneRow + 1 < all.size()) {
                const int belowTop = rowRect(goneRow + 1).top();
                EXPECT_GT(belowTop, goneRect.top());
                EXPECT_LT(belowTop, goneRect.bottom() + 1) << "the card below moves up";
            }
            EXPECT_TRUE(panel->moving());

            clock->advance(1000);
            EXPECT_EQ(rowTexts(), after);
            EXPECT_FALSE(panel->moving());
            EXPECT_EQ(clock->pending(), 0) << "no timer at rest";
            // Holds for "deleted", where "two" moves into row 1, and for the search, where "two"
            // ends in row 0. In the other two cases no row remains at that index.
            if (goneRow < after.size()) {
                EXPECT_EQ(rowRect(goneRow).top(), goneRect.top()) << "the card below took its place";
            }
            EXPECT_EQ(panel->emptyState()->isVisible(), after.isEmpty()) << "the empty state comes when the last card has gone";
            EXPECT_EQ(panel->list()->isVisible(), !after.isEmpty());
        }
    }
}

TEST_F(PanelView, ACardFilteredOutAndBackMidWayReturnsToItsPlace) {
    for (const char* text : {"one", "two", "three"}) rig.copyText(text, rig.editor);
    clock = std::make_shared<FakeClock>();
    open();
    clock->advance(1000);
    auto* model = static_cast<ClipboardHistoryListModel*>(panel->list()->model());
    // Index 1 of three, two, one.
    const QUuid two = rig.manager->history()[1].id;
    ASSERT_EQ(model->entryAt(1)->id, two);
    QTest::keyClicks(panel->searchField(), "hr");  // "three" alone
    ASSERT_TRUE(waitUntil([&] { return browser.shown(rig.manager->history()).size() == 1; }));  // the history's answer
    // Stops part of the way through the fade, so there is a value between the two ends to return
    // from.
    clock->advance(80);
    const double faded = panel->cardLook(two).opacity;
    ASSERT_LT(faded, 1);
    panel->clearButton()->click();
    // The card takes up its fading row again; adding it as a new one would give a fourth row. This
    // is checked straight after the click, before the clock moves.
    EXPECT_EQ(model->rowCount(), 3) << "shown once";
    EXPECT_EQ(model->entryAt(1)->id, two);
    EXPECT_DOUBLE_EQ(panel->cardLook(two).opacity, faded) << "it comes back from where it stood";
    clock->advance(1000);
    // The look of a card at rest without the highlight: none of the frame is left from the
    // interrupted fade.
    EXPECT_EQ(panel->cardLook(two), (ClipboardListMotion::Look{0, 1, 0, 1, 1}));
    EXPECT_EQ(model->entries().size(), 3);
    EXPECT_EQ(clock->pending(), 0);
}

namespace {

// A long history held in memory that counts how often it is read.
class LongHistory : public ClipboardManager {
public:
    // Newest first, because add() prepends. Tests read and compare it directly, since calling
    // history() would raise the count.
    QList<ClipboardEntry> entries;
    // mutable because history() is const and still has to count its calls.
    mutable int reads = 0;
    void configure(bool, int) override {}
    void cleanupPreviewStorage() override {}
    void registerShortcut() override {}
    QList<ClipboardEntry> history() const override {
        ++reads;
        return entries;
    }
    // Does not announce the change: the test emits changed() itself and so decides when the panel
    // hears of it.
    void add(const QString& text) {
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.text = text;
        e.timestamp = QDateTime::currentDateTimeUtc();
        entries.prepend(e);
    }
};

// The rows come from a LongHistory in memory, and the clock is there from the start. The panel is
// declared after the history, browser and settings it is built on, so it is destroyed before them.
class LongList : public ::testing::Test {
protected:
    ScopedLanguage language{"en"};
    LongHistory history;
    ClipboardBrowser browser;
    LiquidGlassSettings glass{nullptr};
    std::unique_ptr<ClipboardPanelView> panel;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    void SetUp() override {
        // Counts down because add() prepends: "entry 0" ends up first and "needle 449" last. Odd
        // numbers become needles, 225 of the 450.
        for (int i = 449; i >= 0; --i) history.add(QString(i % 2 ? "needle %1" : "entry %1").arg(i));
        // The callbacks and the paste question are left empty, so tests on this fixture must not
        // choose or copy an entry.
        panel = std::make_unique<ClipboardPanelView>(history, browser, glass, ClipboardPanelView::Callbacks{},
                                                     std::function<bool()>{});
        panel->setMotionClock(clock);
        panel->resize(440, 640);
        panel->show();
        browser.reset({});
    }
    ClipboardHistoryListModel* model() const { return static_cast<ClipboardHistoryListModel*>(panel->list()->model()); }
    // Scrolls the list to its end, as the wheel or the scroll bar would.
    void scrollToEnd() {
        // The layout is forced first, since the bar's maximum is right only once all present rows
        // are laid out. The events afterwards let the list fetch the rows that follow.
        panel->list()->doItemsLayout();
        QScrollBar* bar = panel->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
};

}  // namespace

// The list holds the first rows of a long history and takes the next ones when scrolled to its
// end, keeping its place; the rows that come are at rest at once.
TEST_F(LongList, TheListHoldsTheFirstRowsAndTakesMoreAtItsEnd) {
    constexpr int step = ClipboardBrowser::kWindowStep;
    ASSERT_EQ(model()->rowCount(), step);
    EXPECT_EQ(model()->entries().first().text, "entry 0");
    EXPECT_EQ(browser.selectedID(), history.entries.first().id);

    scrollToEnd();
    ASSERT_EQ(model()->rowCount(), 2 * step);
    QScrollBar* bar = panel->list()->verticalScrollBar();
    // The bar stands neither at the start nor at the end: the new rows lengthen the list below the
    // place the user had reached.
    EXPECT_GT(bar->value(), 0) << "the list keeps its place";
    EXPECT_LT(bar->value(), bar->maximum());
    // Index step is the first of the rows just added and step - 1 the last of the old ones. Both
    // are opaque with no clock step, whereas a new copy would start at 0.
    EXPECT_EQ(panel->cardLook(model()->entries()[step].id).opacity, 1) << "not an arrival";
    EXPECT_EQ(panel->cardLook(model()->entries()[step - 1].id).opacity, 1);
    EXPECT_EQ(browser.selectedID(), history.entries.first().id);

    scrollToEnd();
    ASSERT_EQ(model()->rowCount(), 450);
    EXPECT_EQ(model()->entries().last().text, "needle 449");
    EXPECT_FALSE(model()->canFetchMore({}));
    // Scrolling again with nothing more to fetch must not add a row.
    scrollToEnd();
    EXPECT_EQ(model()->rowCount(), 450);

    // A copy while the list holds the first rows: it fades in at the top, the row it pushes out
    // of the window goes without a trace, and a new opening holds the first rows again.
    browser.reset({});
    ASSERT_EQ(model()->rowCount(), step);
    // Remembered before the copy, which takes the top row and moves this one just past the window.
    const QUuid pushedOut = model()->entries().last().id;
    history.add("newcomer");
    emit history.changed();
    EXPECT_EQ(model()->entries().first().text, "newcomer");
    EXPECT_EQ(panel->cardLook(model()->entries().first().id).opacity, 0);
    // One row in and one out. The count would be step + 1 if the row pushed out were still fading.
    EXPECT_EQ(model()->rowCount(), step);
    EXPECT_EQ(model()->rowOf(pushedOut), -1);
}

// A search's answer longer than the window is reached by scrolling, and so is an answer found
// only far down the history.
TEST_F(LongList, ASearchsAnswerBeyondTheFirstRowsIsReachable) {
    const auto texts = [&] {
        QStringList out;
        for (const ClipboardEntry& e : model()->entries()) out << e.text;
        return out;
    };
    QTest::keyClicks(panel->searchField(), "needle");
    ASSERT_TRUE(waitUntil([&] { return model()->entries().first().text == "needle 1"; }));
    clock->advance(1000);  // the cards filtered out have gone
    ASSERT_EQ(model()->rowCount(), ClipboardBrowser::kWindowStep);
    scrollToEnd();
    // All the odd numbers below 450, so rows come from the answer and not from the whole history.
    ASSERT_EQ(model()->rowCount(), 225);
    EXPECT_EQ(model()->entries().last().text, "needle 449");

    panel->searchField()->clear();
    // Matches 441 to 449 only, as "44" itself and the even numbers are called "entry"; the five
    // stand at the very end of the history.
    QTest::keyClicks(panel->searchField(), "needle 44");
    // The size is taken from entries() with no clock step in between, so the wait does not depend
    // on cards still fading.
    ASSERT_TRUE(waitUntil([&] { return model()->entries().size() == 5; })) << texts().join(", ").toStdString();
    EXPECT_EQ(texts(), (QStringList{"needle 441", "needle 443", "needle 445", "needle 447", "needle 449"}));
}

// While the panel is hidden a copy costs it nothing: it does not read the history until shown,
// and then shows the copy.
TEST_F(LongList, AHiddenPanelReadsTheHistoryOnlyWhenShownAgain) {
    panel->hide();
    // Taken after hiding, so reads made by the opening and by the hiding do not count.
    const int reads = history.reads;
    for (int i = 0; i < 5; ++i) {
        history.add(QString("copy %1").arg(i));
        emit history.changed();
    }
    EXPECT_EQ(history.reads, reads);
    panel->show();
    // Five changes went by unseen, and showing the panel brings in the newest of them without
    // another changed() signal.
    EXPECT_EQ(model()->entries().first().text, "copy 4");
    EXPECT_EQ(panel->cardLook(model()->entries().first().id).opacity, 1) << "shown at rest";
}

namespace {

// Builds an entry that belongs to no history; the drawing tests need only the fields a card shows.
ClipboardEntry cardEntry(const QString& text) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.sourceApp = QStringLiteral("Text Editor");
    return e;
}

// Draws one card, without its buttons, on a row 440 pixels wide and as high as the text asks for.
// Only the WindowText colour varies between calls, so two pictures of one entry differ just where
// that colour is used. rowOut hands back the row for working out button places.
QImage drawnCard(const ClipboardEntry& e, const QColor& text, QRect* rowOut = nullptr) {
    const QFont font = QGuiApplication::font();
    const QRect row(0, 0, 440, ClipboardHistoryCard::cardHeight(e, 440 - 2 * ClipboardHistoryCard::kSideMargin, font) +
                                   ClipboardHistoryCard::kRowSpacing);
    if (rowOut) *rowOut = row;
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    // An opaque background under the whole row gives the pixels outside the card a defined and
    // equal value in each picture.
    image.fill(Qt::white);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, text);
    QPainter painter(&image);
    ClipboardHistoryCard::drawCard(painter, ClipboardHistoryCard::cardRect(row), e, {}, false, palette, font,
                                   QDateTime::currentDateTime(), ClipboardHistoryCard::restingLook(false, true));
    return image;
}

}  // namespace

// The highlighted card's pin and preview buttons stand over its top-right corner: whatever the
// card shows, its text keeps clear of the place where they come. Drawn without the buttons in two
// text colours, a card must be the same there in both.
TEST(HistoryCardButtons, NeverCoverTheCardsText) {
    ScopedLanguage language{"en"};
    // The text and the file URL are both long enough to run towards the corner where the buttons
    // stand.
    ClipboardEntry file = cardEntry(QStringLiteral("file:///home/ida/Documents/quarterly-report-final-version-with-appendix.pdf"));
    file.fileURLs = QStringList{QStringLiteral("file:///home/ida/Documents/"
                                               "quarterly-report-final-version-with-appendix-and-notes.pdf")};
    const QList<std::pair<const char*, ClipboardEntry>> cases{
        {"text", cardEntry(QStringLiteral("The quarterly report is attached; the figures for the second half of the year "
                                          "are in the last table and the notes explain the changes."))},
        {"code", cardEntry(QStringLiteral("const total = rows.filter((row) => row.amount > 0).reduce((sum, row) => sum "
                                          "+ row.amount, 0);\nreturn total;"))},
        {"link", cardEntry(QStringLiteral("https://www.example-documentation-server.com/guides/getting-started/"
                                          "installation-on-linux?from=clipboard&lang=en"))},
        {"file", file},
    };
    for (const auto& [kind, e] : cases) {
        QRect row;
        const QImage red = drawnCard(e, Qt::red, &row);
        const QImage blue = drawnCard(e, Qt::blue);
        // Counts the pixels under the two buttons that change with the text colour; one is enough
        // to fail. The comparison of the whole pictures afterwards guards against a card with no
        // text at all, which would pass this count.
        int covered = 0;
        for (const QRect& button : {ClipboardHistoryCard::pinButtonRect(row), ClipboardHistoryCard::previewButtonRect(row)})
            for (int y = button.top(); y <= button.bottom(); ++y)
                for (int x = button.left(); x <= button.right(); ++x) covered += red.pixel(x, y) != blue.pixel(x, y);
        EXPECT_EQ(covered, 0) << kind << ": text drawn under the buttons";
        // The same text is drawn elsewhere on the card.
        EXPECT_NE(red, blue) << kind;
    }
}


// Only the line beside the buttons keeps clear of them: the lines below reach the card's right
// edge, so a text does not wrap early for buttons that are not beside it.
TEST(HistoryCardText, LinesBelowTheButtonsTakeTheWholeWidth) {
    ScopedLanguage language{"en"};
    const ClipboardEntry e = cardEntry(QStringLiteral(
        "The quarterly report is attached; the figures for the second half of the year are in the last table and "
        "the notes explain the changes made since the spring."));
    QRect row;
    const QImage red = drawnCard(e, Qt::red, &row);
    const QImage blue = drawnCard(e, Qt::blue);
    const QRect buttons = ClipboardHistoryCard::pinButtonRect(row).united(ClipboardHistoryCard::previewButtonRect(row));
    const QRect card = ClipboardHistoryCard::cardRect(row);
    // The column directly under the buttons, from one pixel below them down to 60 pixels above the
    // card's bottom edge. What is drawn in that last strip therefore cannot make the check pass.
    const QRect belowButtons(buttons.left(), buttons.bottom() + 1, buttons.width(), card.bottom() - 60 - buttons.bottom());
    int drawn = 0;
    for (int y = belowButtons.top(); y <= belowButtons.bottom(); ++y)
        for (int x = belowButtons.left(); x <= belowButtons.right(); ++x) drawn += red.pixel(x, y) != blue.pixel(x, y);
    EXPECT_GT(drawn, 0) << "no text below the buttons: the lines there were kept as narrow as the first";
}

// A snippet keeps its indentation: a `return` under its `def` is not drawn flush left.
TEST(HistoryCardText, ASnippetKeepsItsIndentation) {
    ScopedLanguage language{"en"};
    // The two snippets differ in four spaces only, so a card that trims the indentation would draw
    // them alike.
    const ClipboardEntry indented = cardEntry(QStringLiteral("def total(rows):\n    return sum(rows)\n"));
    const ClipboardEntry flush = cardEntry(QStringLiteral("def total(rows):\nreturn sum(rows)\n"));
    // Both have to count as code: if one were laid out as ordinary text, the pictures could differ
    // without any indentation being kept.
    ASSERT_TRUE(indented.isCodeSnippet());
    ASSERT_TRUE(flush.isCodeSnippet());
    EXPECT_NE(drawnCard(indented, Qt::black), drawnCard(flush, Qt::black));
}
