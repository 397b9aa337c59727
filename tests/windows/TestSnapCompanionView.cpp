// The companion's panel and view over a controller on fakes: what the card shows for the state,
// and how the keys and clicks of the panel reach the controller.
#include "support/FakeWindowManager.h"
#include "support/FakeWindowServer.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "windows/companion/LiveSnapCompanionController.h"
#include "windows/companion/views/SnapCompanionPanel.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Each test starts from a presented card: the fixture offers the left half beside window 1 and
// runs the search that finds windows 2 and 3. Input goes straight to the panel's widgets, the
// controller turns it into a selection, a query or a move, and the tests read the outcome from
// labels, rows and window frames. Background jobs wait in one queue until runBackground drains it,
// so a test can look at the card while a search or a move is still open. Calling SetUp again
// inside a test replaces the controller and the panel with fresh ones.
constexpr qint32 kApp = 100;

WindowFacts window(quint64 id, const QString& title, QRect frame) {
    WindowFacts f = FakeWindowServer::window(id, kApp, title);
    f.frame = frame;
    return f;
}

// The members are public because the dismissal cases reach them through a plain CompanionViewTest
// reference, which protected access would not allow.
class CompanionViewTest : public ::testing::Test {
public:
    void SetUp() override {
        // Window 1 fills the right half and is the original. Windows 2 and 3 lie over the left
        // half without matching its frame, so the half still counts as free and both become rows,
        // in this order.
        server.list = {window(1, "Original", QRect(720, 0, 720, 900)), window(2, "Draft", QRect(100, 100, 500, 400)),
                       window(3, "Notes", QRect(200, 150, 500, 400))};
        server.active = 1;
        manager.setSuggestSameApp(true);
        // The manager's moves join the same queue as the controller's searches, so a placement
        // stays open until runBackground is called.
        manager.moveThrough(&server, [this](WindowMoves::Work work) { pending.append(work); });
        LiveSnapCompanionController::Services s;
        s.windows = &server;
        s.background = [this](std::function<std::function<void()>()> work) { pending.append(work); };
        s.makePanel = [this](LiveSnapCompanionController& c) -> std::unique_ptr<SnapCompanionPanelHost> {
            auto made = std::make_unique<SnapCompanionPanel>(c);
            // The controller takes ownership of the panel. The fixture keeps a plain pointer,
            // valid no longer than the controller holds that panel.
            panel = made.get();
            return made;
        };
        controller = std::make_unique<LiveSnapCompanionController>(std::move(s));
        controller->start(&manager);
        SwitchableWindow original;
        // The id joins the process and the window number, here process 100 and window 1.
        original.id = "100-1";
        original.application = ApplicationKey::ofProcess(kApp);
        original.appName = "Editor";
        original.window = 1;
        controller->suggest(QRect(0, 0, 720, 900), original, std::nullopt);
        // The rows come from the queued search, so it has to finish before a test reads the card.
        runBackground();
        ASSERT_TRUE(controller->isPresented());
    }

    // Runs the jobs in order, each in two steps: the work itself, then the finishing function it
    // returned. Events are processed between the two, as they could be while real work runs
    // elsewhere. A job queued by a finishing function is run too, because the loop goes on until
    // the queue is empty.
    void runBackground() {
        while (!pending.isEmpty()) {
            const std::function<void()> finish = pending.takeFirst()();
            QCoreApplication::processEvents();
            finish();
        }
    }

    // The visible label whose text is exactly this.
    bool shows(const QString& text) const {
        // Visibility is judged relative to the panel, so a label hidden within the card is skipped
        // even though it still exists and keeps its text.
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisibleTo(panel) && label->text() == text) return true;
        return false;
    }
    // Finds hidden buttons as well, so callers check visibility themselves; the result is null
    // when no button has the name.
    QToolButton* button(const QString& accessibleName) const {
        for (QToolButton* b : panel->findChildren<QToolButton*>())
            if (b->accessibleName() == accessibleName) return b;
        return nullptr;
    }
    // Sends the key to the panel itself and returns once it is handled, whichever widget has the
    // focus. Letters need their text passed too, since the key code alone carries none.
    void press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(panel, &event);
    }

    ScopedLanguage english{"en"};
    FakeWindowServer server;
    FakeWindowManager manager;
    // A job does its work when called and returns the function that delivers the result.
    QList<std::function<std::function<void()>()>> pending;
    SnapCompanionPanel* panel = nullptr;
    // Declared last so that it is destroyed first, while the server, the manager and the queue
    // that its services refer to still exist.
    std::unique_ptr<LiveSnapCompanionController> controller;
};

TEST_F(CompanionViewTest, TheCardShowsTheFreeSideTheRowsAndTheCounter) {
    SnapCompanionView* view = panel->view();
    EXPECT_TRUE(shows("Fill Layout"));
    EXPECT_TRUE(shows("Editor · left half"));
    EXPECT_EQ(view->searchField()->placeholderText(), "Search Editor window");
    // Three windows on the server less the original leave Draft and Notes.
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_EQ(view->rows()[0]->accessibleName(), "Editor, Draft");
    EXPECT_TRUE(static_cast<QAbstractButton*>(view->rows()[0])->isChecked());
    EXPECT_TRUE(shows("1 / 2"));
    ASSERT_TRUE(button("Next window"));
    EXPECT_TRUE(button("Next window")->isVisibleTo(panel));
    EXPECT_FALSE(button("Clear search")->isVisibleTo(panel));

    // The refresh is queued and not run here, which holds the card in its searching state for the
    // two checks below.
    controller->refreshCandidates();  // a search running: the counter says more may come
    EXPECT_TRUE(shows("1 / 2+"));
    EXPECT_FALSE(button("Refresh windows")->isEnabled());
}

TEST_F(CompanionViewTest, TypedLettersSearchAndAnEmptyResultShowsTheEmptyState) {
    // Neither Draft nor Notes contains "zz", so the filter leaves no row.
    press(Qt::Key_Z, {}, "z");
    press(Qt::Key_Z, {}, "z");
    EXPECT_EQ(controller->query(), "zz");
    EXPECT_TRUE(shows("No matches"));
    EXPECT_TRUE(shows("Change title or clear search."));
    EXPECT_FALSE(button("Next window")->isVisibleTo(panel));
    // With no rows the counter is hidden rather than showing a first entry of none.
    EXPECT_FALSE(shows("1 / 0"));
    ASSERT_TRUE(button("Clear search"));
    EXPECT_TRUE(button("Clear search")->isVisibleTo(panel));
    press(Qt::Key_Return);  // nothing to choose
    EXPECT_FALSE(controller->isPlacing());
    button("Clear search")->click();
    EXPECT_EQ(controller->query(), "");
    // Both rows return without runBackground, so the filter works on the candidates already found
    // and needs no new search.
    EXPECT_EQ(panel->view()->rows().size(), 2);
}

// With two rows every step is also a test of wrapping: from row 0, Down gives 1, Tab wraps to 0
// and Backtab wraps back to 1. Shift with an arrow moves the same way as the arrow alone.
TEST_F(CompanionViewTest, NavigationKeysSteerTheListAndNeverReachTheField) {
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int selected;
    } steps[] = {
        {Qt::Key_Down, {}, 1},       {Qt::Key_Tab, {}, 0},  {Qt::Key_Backtab, Qt::ShiftModifier, 1},
        {Qt::Key_Down, Qt::ShiftModifier, 0}, {Qt::Key_Up, Qt::ShiftModifier, 1}, {Qt::Key_Up, {}, 0},
    };
    for (const Step& s : steps) {
        press(s.key, s.modifiers);
        EXPECT_EQ(controller->selectedIndex(), s.selected) << s.key;
    }
    EXPECT_EQ(panel->view()->searchField()->text(), "");
    // Selects row 1, which is window 3, so the frame check at the end proves that Return places
    // the selected row and not the first.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // The move is still in the queue, so the card can be seen while it is placing; runBackground
    // then completes it and the card goes.
    EXPECT_TRUE(controller->isPlacing());
    EXPECT_TRUE(shows("Positioning window…"));
    EXPECT_FALSE(panel->view()->searchField()->isEnabled());
    runBackground();
    EXPECT_FALSE(controller->isPresented());
    EXPECT_EQ(server.frame(3), QRect(0, 0, 720, 900));
}

// A row chooses its window whether clicked or acted on by assistive technology, which offers the
// selected row's toggle and another row's press: each places that window.
TEST_F(CompanionViewTest, ARowChoosesItsWindowClickedOrThroughItsAccessibleAction) {
    const struct {
        const char* way;
        int row;
        std::function<void(QAbstractButton*)> act;
    } ways[] = {
        {"click on the selected row", 0, [](QAbstractButton* row) { QTest::mouseClick(row, Qt::LeftButton); }},
        {"accessible action of the selected row", 0,
         [](QAbstractButton* row) {
             // The assertion below leaves just this function when it fails; the loop that called
             // it carries on with its own checks.
             QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(row)->actionInterface();
             ASSERT_TRUE(actions);
             const QString name = actions->actionNames().value(0);
             EXPECT_EQ(name, QAccessibleActionInterface::toggleAction());
             actions->doAction(name);
         }},
        {"accessible action of another row", 1,
         [](QAbstractButton* row) {
             QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(row)->actionInterface();
             ASSERT_TRUE(actions);
             actions->doAction(actions->actionNames().value(0));
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Every way ends with the card dismissed and a window moved, so the next one needs the
        // frames and the panel set up anew.
        SetUp();
        auto* row = static_cast<QAbstractButton*>(panel->view()->rows()[w.row]);
        // The frame before the action, compared below with the half to show that the window was
        // not there already.
        const std::optional<QRect> target = server.frame(w.row == 0 ? 2 : 3);
        w.act(row);
        EXPECT_TRUE(waitUntil([&] { return controller->isPlacing(); }));  // a press clicks a moment later
        runBackground();
        EXPECT_FALSE(controller->isPresented());
        EXPECT_NE(target, std::optional(QRect(0, 0, 720, 900)));
        EXPECT_EQ(server.frame(w.row == 0 ? 2 : 3), QRect(0, 0, 720, 900));
    }
}

// Each case dismisses its own fresh card. The card must outlive the key or click that dismisses it
// and be gone after the next round of events.
TEST_F(CompanionViewTest, EscapeTheEscButtonAndTheBackdropDismiss) {
    struct Case {
        const char* what;
        std::function<void(CompanionViewTest&)> act;
    } cases[] = {
        {"Escape", [](CompanionViewTest& t) { t.press(Qt::Key_Escape); }},
        {"Esc button",
         [](CompanionViewTest& t) {
             // Found by its text, not its accessible name. The loop goes on over the panel's
             // buttons after the click, which relies on the dismissal coming later.
             for (QToolButton* b : t.panel->findChildren<QToolButton*>())
                 if (b->text() == "Esc") b->click();
         }},
        {"close button", [](CompanionViewTest& t) { t.button("Dismiss suggestion")->click(); }},
        {"backdrop",
         [](CompanionViewTest& t) {
             // Into whatever lies at the corner, so the press travels up to the view as a real one does.
             QWidget* view = t.panel->view();
             // Nothing lies at the point when childAt returns null, and the view itself is then
             // clicked. Otherwise the point is translated into the child's own coordinates.
             QWidget* at = view->childAt(3, 3);
             QWidget* target = at ? at : view;
             QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, QPoint(3, 3)));
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        // Gives the view a definite size and lets the layout settle, so that the point (3, 3) is
        // in the margin around the card.
        panel->resize(712, 892);
        QCoreApplication::processEvents();
        c.act(*this);
        EXPECT_TRUE(controller->isPresented()) << c.what << ": not while the event is handled";
        QCoreApplication::processEvents();
        EXPECT_FALSE(controller->isPresented()) << c.what;
    }
}

}  // namespace
