// The snap companion's controller over fakes: when a request opens a companion, what closes it,
// how the list follows the search and the query, and what a choice does with its outcome.
#include "support/FakeAccessibilityWindows.h"
#include "support/FakePointerWatch.h"
#include "support/FakeScreens.h"
#include "support/FakeWindowManager.h"
#include "support/MinimumSizeWindowServer.h"
#include "support/ScopedLanguage.h"
#include "windows/companion/LiveSnapCompanionController.h"
#include "windows/companion/SnapCompanionLayout.h"
#include "windows/layouts/WindowPlacementObserver.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Process ids decide how a window is treated here: kApp owns the original and its candidates,
// kOther stands for a foreign application, and kOwn is handed to the controller as its own
// process.
constexpr qint32 kApp = 100;
constexpr qint32 kOther = 200;
constexpr qint32 kOwn = 999;
const QRect kScreen(0, 0, 1440, 900);
// The two halves tile kScreen exactly, 720 + 720 = 1440, so a window at kLeft leaves precisely
// kRight free.
const QRect kLeft(0, 0, 720, 900);
const QRect kRight(720, 0, 720, 900);

// The class name follows the pid, because tests expect the controller to report "Editor" as the
// application of a kApp window. Any other pid, kOwn included, gets "Other".
WindowFacts windowFacts(quint64 id, const QString& title, QRect frame, qint32 pid = kApp) {
    WindowFacts f = FakeWindowServer::window(id, pid, title);
    f.frame = frame;
    f.className = pid == kApp ? QStringLiteral("Editor") : QStringLiteral("Other");
    return f;
}

// Stands in for the real panel and enters itself in the caller's list for as long as it lives. The
// list's size is therefore the number of panels open now, and the list must outlive each panel,
// since the destructor writes to it.
class Panel : public SnapCompanionPanelHost {
public:
    explicit Panel(QList<Panel*>* open) : m_open(open) { open->append(this); }
    ~Panel() override { m_open->removeAll(this); }
    void present(const QRect& frame) override { m_frame = frame; }
    QRect frame() const override { return m_frame; }

private:
    QList<Panel*>* m_open;
    QRect m_frame;
};

// Wires a controller to fakes and keeps time and background work in the test's hands. A request
// queues work in `pending`, nothing finishes until runBackground() drains it, and `clock` moves
// only when a test moves it. Tests can thus change the window list or the active window between
// the start of a search or placement and its end.
class CompanionTest : public ::testing::Test {
public:
    // Some tests call this again for each table row, so it puts back what a row may have changed:
    // the window list, trust, minimum widths and the setting. The clock, `panelsMade` and the
    // pointer fakes carry over. Assigning the new controller destroys the previous one.
    void SetUp() override {
        // Tests address these by position: list[0] is the original and list[1] is "Draft". Only 2
        // and 3 are candidates; 9 belongs to another application and 50 to the controller's own
        // process.
        server.list = {windowFacts(1, "Original", kLeft), windowFacts(2, "Draft", QRect(100, 100, 500, 400)),
                       windowFacts(3, "Notes", QRect(200, 150, 500, 400)), windowFacts(9, "Browser", QRect(50, 50, 900, 700), kOther),
                       windowFacts(50, "Preferences", QRect(300, 300, 400, 300), kOwn)};
        server.active = 1;
        server.trusted = true;
        server.minimumWidth.clear();
        screens.list = {{kScreen, kScreen}};
        manager.setSuggestSameApp(true);
        // The manager's moves share the queue with the controller's searches, so one
        // runBackground() call carries a placement through to its end.
        manager.moveThrough(&server, [this](WindowMoves::Work work) { pending.append(work); });
        LiveSnapCompanionController::Services s;
        s.windows = &server;
        s.access = access;
        s.screens = &screens;
        s.pointer = &pointer;
        s.clicks = clicks;
        s.ownPid = kOwn;
        s.now = [this] { return clock; };
        s.background = [this](std::function<std::function<void()>()> work) { pending.append(work); };
        // `panelsMade` counts every panel created, while `panels` holds those still alive.
        // Comparing the two tells a replaced panel from a kept one.
        s.makePanel = [this](LiveSnapCompanionController&) -> std::unique_ptr<SnapCompanionPanelHost> {
            ++panelsMade;
            return std::make_unique<Panel>(&panels);
        };
        controller = std::make_unique<LiveSnapCompanionController>(std::move(s));
        controller->start(&manager);
    }

    // Runs the background work waiting so far: progress reaches the controller before the end.
    void runBackground() {
        // Looping until the queue is empty also runs work that a finish step adds, such as the new
        // search after a failed placement. Each job is taken off the list before it runs, so it
        // may append to the list itself.
        while (!pending.isEmpty()) {
            const auto work = pending.takeFirst();
            const std::function<void()> finish = work();
            // Delivers what the work posted to the event loop before its finish step runs; without
            // this, progress could arrive after the final result.
            QCoreApplication::processEvents();
            finish();
        }
    }

    SwitchableWindow original(quint64 id = 1) const {
        SwitchableWindow w;
        // The id is the pid and the window number joined by a dash. It has to match what the
        // controller builds by itself: a placement of window 1 is expected to yield "100-1".
        w.id = QStringLiteral("100-%1").arg(id);
        w.application = ApplicationKey::ofProcess(kApp);
        w.appName = "Editor";
        w.window = id;
        return w;
    }

    // Asks on behalf of window 1 and waits for the search, so on return the companion is either
    // open with its list or refused.
    void request(const QRect& destination = kRight) {
        controller->suggest(destination, original(), std::nullopt);
        runBackground();
    }

    QStringList resultTitles() const {
        QStringList out;
        for (const SwitchableWindow& w : controller->results()) out << w.title;
        return out;
    }

    // Looks in items() and returns the controller's own entry, id included, so it can be chosen or
    // put in a later batch. An unknown title gives a default-constructed window.
    SwitchableWindow listed(const QString& title) const {
        for (const SwitchableWindow& w : controller->items())
            if (w.title == title) return w;
        return {};
    }

    // Every entry copies window number 1 from original() and differs only in id and title. That is
    // enough for list tests, but these entries are not fit for placing.
    SnapWindowBatch batch(const QStringList& titles) const {
        SnapWindowBatch b;
        b.estimatedCount = int(titles.size());
        for (const QString& title : titles) {
            SwitchableWindow w = original();
            w.id = "100-" + title;
            w.title = title;
            b.items.append(w);
        }
        return b;
    }

    // Error messages and names are compared as English text, so the language is set before the
    // controller is built.
    ScopedLanguage english{"en"};
    MinimumSizeWindowServer server;
    FakeScreens screens;
    // Two separate watches: `pointer` takes the presses and releases of window drags and records
    // the watched windows, while `clicks` runs only while a companion is open and reports presses
    // that may close it.
    FakePointerWatch pointer;
    std::shared_ptr<FakePointerWatch> clicks = std::make_shared<FakePointerWatch>();
    std::shared_ptr<FakeAccessibilityWindows> access = std::make_shared<FakeAccessibilityWindows>();
    FakeWindowManager manager;
    qint64 clock = 10'000;
    QList<std::function<std::function<void()>()>> pending;
    QList<Panel*> panels;
    int panelsMade = 0;
    // Declared last so that it is destroyed first: its panel still writes to `panels`, and its
    // services point at the members above.
    std::unique_ptr<LiveSnapCompanionController> controller;
};

TEST_F(CompanionTest, ARequestOpensThePanelOverTheFreeHalfListingTheOtherWindows) {
    request();
    ASSERT_TRUE(controller->isPresented());
    // An inset of 4 on each side turns the 720 by 900 half into a panel of 712 by 892 at (724, 4).
    EXPECT_EQ(panels.first()->frame(), kRight.adjusted(4, 4, -4, -4));
    EXPECT_EQ(resultTitles(), (QStringList{"Draft", "Notes"}));
    EXPECT_EQ(controller->selectedIndex(), 0);
    EXPECT_FALSE(controller->isDiscovering());
    EXPECT_EQ(controller->applicationName(), "Editor");
    EXPECT_FALSE(controller->destinationOnLeft());
    EXPECT_TRUE(clicks->running);
}

TEST_F(CompanionTest, NoRequestIsTakenWithoutTheSettingTrustOrAUsableWindow) {
    struct Case {
        const char* what;
        std::function<void(CompanionTest&)> arrange;
    } cases[] = {
        {"setting off", [](CompanionTest& t) { t.manager.setSuggestSameApp(false); }},
        {"no window manager", [](CompanionTest& t) { t.server.trusted = false; }},
        {"minimised original", [](CompanionTest& t) { t.server.list[0].minimized = true; }},
        {"dialog original", [](CompanionTest& t) { t.server.list[0].kind = WindowKind::Dialog; }},
        {"only window", [](CompanionTest& t) { t.server.list = {t.server.list[0]}; }},
        {"free half taken", [](CompanionTest& t) { t.server.list[1].frame = kRight; }},
        {"panel too narrow", [](CompanionTest& t) { Q_UNUSED(t); }},
    };
    // Each row starts from a fresh setup and spoils one condition before the request, so a refusal
    // can be put down to that condition alone.
    for (const Case& c : cases) {
        SetUp();
        c.arrange(*this);
        // A width of 247 leaves 247 - 8 = 239 for the panel, one short of the 240 it needs.
        request(QString(c.what) == "panel too narrow" ? QRect(720, 0, 247, 900) : kRight);
        EXPECT_FALSE(controller->isPresented()) << c.what;
        EXPECT_FALSE(controller->original()) << c.what;
        EXPECT_FALSE(controller->isDiscovering()) << c.what;
    }
}

// The limits apply after the inset: 248 by 220 becomes 240 by 212, the smallest panel accepted.
// One pixel less in either direction means no companion at all, not a smaller one.
TEST_F(CompanionTest, ThePanelFrameIsTheDestinationInsetAndNeedsRoomForTheCard) {
    struct Case {
        QRect destination;
        std::optional<QRect> panel;
    } cases[] = {
        {QRect(720, 25, 248, 220), QRect(724, 29, 240, 212)},
        {QRect(720, 25, 247, 220), std::nullopt},
        {QRect(720, 25, 248, 219), std::nullopt},
    };
    for (const Case& c : cases) {
        SetUp();
        request(c.destination);
        ASSERT_EQ(controller->isPresented(), c.panel.has_value()) << c.destination.width();
        if (c.panel) {
            EXPECT_EQ(panels.first()->frame(), *c.panel);
        }
    }
}

TEST_F(CompanionTest, TheSameRequestRepeatsOnlyAfterTheCompanionClosedAndASecondPassed) {
    request();
    request();
    clock += 5000;
    request();  // however late, while the panel is shown
    EXPECT_EQ(panelsMade, 1);
    controller->dismiss();
    // The clock goes from 15000 back to 10999, where the first request was made at 10000. The
    // repeat is refused there and accepted at 11000, which also shows that refused requests do not
    // restart the second.
    clock -= 5000 - 999;  // 999 ms after the first request
    request();
    EXPECT_FALSE(controller->isPresented());
    clock += 1;
    request();
    EXPECT_TRUE(controller->isPresented());
    EXPECT_EQ(panelsMade, 2);

    // The destination is part of what makes a request the same: 710 wide instead of 720 is taken
    // at once, with no time passed. The old panel is gone afterwards, so three were made but one
    // is alive.
    request(kRight.adjusted(0, 0, -10, 0));  // another free half replaces the companion
    EXPECT_EQ(panelsMade, 3);
    EXPECT_EQ(panels.size(), 1);
    EXPECT_EQ(controller->destination(), kRight.adjusted(0, 0, -10, 0));
}

// The free part is whatever the window leaves of its screen, not an exact half: a window 700 wide
// on 1440 frees 740, starting at x = 700. The window must touch a side edge and come close to half
// the width and the full height; 20 missing in width passes, while 30 in width or 25 in height
// does not. Very small screens give nothing even when the window fits its half exactly.
TEST(SnapCompanionFreeHalf, AWindowFillsAHalfWithinTheTolerance) {
    const QRect visible(0, 30, 1440, 870);
    struct Case {
        const char* what;
        QRect window;
        QList<QRect> areas;
        std::optional<QRect> free;
    } cases[] = {
        {"left half", QRect(0, 30, 720, 870), {visible}, QRect(720, 30, 720, 870)},
        {"right half", QRect(720, 30, 720, 870), {visible}, QRect(0, 30, 720, 870)},
        {"20 narrower, flush left", QRect(0, 30, 700, 870), {visible}, QRect(700, 30, 740, 870)},
        {"30 narrower", QRect(0, 30, 690, 870), {visible}, std::nullopt},
        {"25 short", QRect(0, 30, 720, 845), {visible}, std::nullopt},
        {"in the middle", QRect(360, 30, 720, 870), {visible}, std::nullopt},
        {"second screen", QRect(1440, 0, 400, 600), {visible, QRect(1440, 0, 800, 600)}, QRect(1840, 0, 400, 600)},
        {"screen 200 wide", QRect(0, 0, 100, 600), {QRect(0, 0, 200, 600)}, std::nullopt},
        {"screen 100 high", QRect(0, 0, 400, 100), {QRect(0, 0, 800, 100)}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveSnapCompanionController::freeHalf(c.window, c.areas), c.free) << c.what;
}

TEST_F(CompanionTest, APlacementByHandOpensTheCompanionAndLeavingTheHalfClosesIt) {
    SnapWindowMetadata data{"Original", "AXStandardWindow", true, false, false, kLeft};
    controller->considerNativePlacement(1, data);
    runBackground();
    ASSERT_TRUE(controller->isPresented());
    EXPECT_EQ(controller->destination(), kRight);
    EXPECT_EQ(controller->original()->id, "100-1");

    data.frame = QRect(100, 100, 600, 500);
    // Leaving the half closes the companion within this call, with no background run. It must also
    // forget the earlier request, because the clock stands still and the return below would
    // otherwise count as a repeat.
    controller->considerNativePlacement(1, data);
    EXPECT_FALSE(controller->isPresented());

    // Back into the same half at once: a new request, not a repeat.
    data.frame = kLeft;
    controller->considerNativePlacement(1, data);
    runBackground();
    EXPECT_TRUE(controller->isPresented());

    // A window of an application in the background is not offered a companion.
    controller->dismiss();
    // Moves past the one-second limit on repeats, so the refusal that follows comes from window 9
    // not belonging to the active application.
    clock += 2000;
    controller->considerNativePlacement(9, SnapWindowMetadata{"Browser", "AXStandardWindow", true, false, false, kLeft});
    runBackground();
    EXPECT_FALSE(controller->isPresented());
}

// A drop with snapping held off (Shift against the manager's switch) is no snap, though the window
// manager may tile the window there itself: its placement offers no companion, and only that one.
// A drop that snaps, a click with Shift, or snapping switched off leaves the companion to the tile.
TEST_F(CompanionTest, ADropWithSnappingHeldOffOffersNoCompanionForTheManagersTile) {
    // Snapping is held off when `shift` equals `shiftBypass`: Shift pressed where it suspends
    // snapping, or not pressed where it is required. This counts only with both switches on and a
    // real drag; a distance of 4 is still a click.
    const struct {
        const char* drop;
        bool enabled, dragToSnap, shiftBypass, shift;
        int distance;
        bool offered;
    } cases[] = {
        {"Shift held, snapping off with it", true, true, true, true, 300, false},
        {"no Shift, snapping only with it", true, true, false, false, 300, false},
        {"snapping on at the drop", true, true, true, false, 300, true},
        {"Shift at a click", true, true, true, true, 4, true},
        {"drag snapping switched off", true, false, true, true, 300, true},
        {"window management off", false, true, true, true, 300, true},
    };
    const SnapWindowMetadata data{"Original", "AXStandardWindow", true, false, false, kLeft};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        // The controller is kept from row to row, so the companion is closed and the clock moved
        // on; otherwise an open panel or the repeat limit would decide the next row.
        controller->dismiss();
        clock += 2000;
        manager.setEnabled(c.enabled);
        manager.setDragToSnap(c.dragToSnap);
        manager.setShiftBypass(c.shiftBypass);
        pointer.play(PointerEvent::Kind::Press, QPoint(400, 10), c.shift);
        pointer.play(PointerEvent::Kind::Release, QPoint(400 - c.distance, 10), c.shift);
        controller->considerNativePlacement(1, data);
        runBackground();
        EXPECT_EQ(controller->isPresented(), c.offered);
        if (c.offered) continue;
        // Placed there again later (the manager's own key): a companion, as for any placement.
        controller->considerNativePlacement(1, data);
        runBackground();
        EXPECT_TRUE(controller->isPresented());
    }
}

TEST_F(CompanionTest, ActivatingAThirdApplicationClosesTheCompanion) {
    struct Case {
        quint64 activated;
        bool stays;
    } cases[] = {{2, true}, {50, true}, {9, false}};
    // Window 2 shares the original's application and 50 belongs to the controller's own process,
    // so both leave the companion open. Only 9 brings a third application forward.
    for (const Case& c : cases) {
        SetUp();
        request();
        ASSERT_TRUE(controller->isPresented());
        // The signal carries no window, so the active one has to be in place before it is emitted.
        server.active = c.activated;
        emit server.activeWindowChanged();
        EXPECT_EQ(controller->isPresented(), c.stays) << c.activated;
    }
    // The observer follows the activated application.
    EXPECT_TRUE(pointer.watched.contains(9u));
}

TEST_F(CompanionTest, ProgressNeverShrinksTheListAndTheFinalBatchApplies) {
    request();
    // Starts a search whose work stays in the queue, which leaves the test free to deliver batches
    // by hand.
    controller->refreshCandidates();
    ASSERT_TRUE(controller->isDiscovering());
    // Read after the refresh, since a batch counts only with the token of the current search.
    const quint64 token = controller->generation();
    controller->accept(batch({"A", "B", "C"}), token, false);
    // A progress batch of one does not replace the three rows already shown. The final batch below
    // may shorten the list, because it is the complete answer.
    controller->accept(batch({"A"}), token, false);
    EXPECT_EQ(resultTitles(), (QStringList{"A", "B", "C"}));
    controller->accept(batch({"B"}), token - 1, true);  // an earlier search
    EXPECT_EQ(resultTitles(), (QStringList{"A", "B", "C"}));
    controller->accept(batch({"B"}), token, true);
    EXPECT_EQ(resultTitles(), (QStringList{"B"}));
    EXPECT_FALSE(controller->isDiscovering());
}

TEST_F(CompanionTest, SelectionFollowsTheWindowAcrossBatchesAndResetsWithTheQuery) {
    request();
    controller->moveSelection(-1);  // wraps from the first row to the last
    EXPECT_EQ(controller->selectedIndex(), 1);
    controller->refreshCandidates();
    SnapWindowBatch next = batch({"New"});
    // Takes the existing entries, ids and all, so the controller can recognise the selected window
    // in its new place. They must be read before accept() replaces the list.
    next.items.append(listed("Draft"));
    next.items.append(listed("Notes"));
    controller->accept(next, controller->generation(), false);
    EXPECT_EQ(controller->selectedIndex(), 2);  // still "Notes"

    // The query is matched without its outer spaces and without regard to case, and the selection
    // returns to the first row.
    controller->setQuery("  dRaF ");
    EXPECT_EQ(resultTitles(), QStringList{"Draft"});
    EXPECT_EQ(controller->selectedIndex(), 0);
    controller->setQuery("editor");  // the application's name matches every row
    EXPECT_EQ(resultTitles().size(), 3);
    controller->setQuery("zzz");
    EXPECT_TRUE(controller->results().isEmpty());
    controller->chooseSelected();  // nothing to choose
    EXPECT_FALSE(controller->isPlacing());
    // With no rows there is nothing to wrap around, so the index stays at 0.
    controller->moveSelection(1);
    EXPECT_EQ(controller->selectedIndex(), 0);
}

TEST_F(CompanionTest, AChosenWindowIsMovedRecordedAndActivated) {
    request();
    controller->moveSelection(1);
    controller->chooseSelected();
    // Choosing only queues the move. Until it finishes the selection is locked, so the row shown
    // as chosen stays the one being placed.
    EXPECT_TRUE(controller->isPlacing());
    controller->moveSelection(1);  // ignored while placing
    EXPECT_EQ(controller->selectedIndex(), 1);
    runBackground();
    // The window gets the whole free half, not the inset frame of the panel.
    EXPECT_EQ(server.frame(3), kRight);
    ASSERT_EQ(manager.remembered.size(), 1);
    EXPECT_EQ(manager.remembered.first(), qMakePair(WindowElement(3), kRight));
    EXPECT_EQ(access->log.calls(), QStringList{"beginActivation(100-3)"});
    EXPECT_FALSE(controller->isPresented());
    EXPECT_FALSE(clicks->running);
}

TEST_F(CompanionTest, APlacementFinishingAfterAnotherApplicationCameForwardOnlyMovesTheWindow) {
    request();
    controller->choose(listed("Notes"));
    // No signal is emitted, so the controller has to look at the active window itself when the
    // placement ends. The move stands, but it is neither remembered nor followed by activation,
    // which would take the focus from the application now in front.
    server.active = 9;
    runBackground();
    EXPECT_EQ(server.frame(3), kRight);
    EXPECT_TRUE(manager.remembered.isEmpty());
    EXPECT_TRUE(access->log.calls().isEmpty());
    EXPECT_FALSE(controller->isPresented());
}

TEST_F(CompanionTest, AFailedPlacementKeepsThePanelWithTheMessageAndSearchesAgain) {
    request();
    const QRect wide(100, 100, 1000, 400);
    server.list[1].frame = wide;
    // Window 2 cannot go below 1000 wide, while the free half offers 720. The failed attempt must
    // leave it at its starting frame.
    server.minimumWidth = {{2, 1000}};
    controller->choose(listed("Draft"));
    runBackground();
    EXPECT_TRUE(controller->isPresented());
    EXPECT_EQ(controller->error(), "Failed to snap window. Its minimum size may exceed the available half.");
    EXPECT_EQ(server.frame(2), wide);
    EXPECT_EQ(resultTitles(), (QStringList{"Draft", "Notes"}));
    EXPECT_EQ(panelsMade, 1);
    // Editing the query clears the message, so an old failure does not linger over a new search.
    controller->setQuery("n");
    EXPECT_FALSE(controller->error());
}

TEST_F(CompanionTest, AnOriginalThatMovedAwayMeanwhileClosesTheCompanionSilently) {
    request();
    controller->choose(listed("Draft"));
    // Moves the original off the left edge after the choice but before the work runs. The
    // placement must check it again then, and leave "Draft" where it was since there is no longer
    // a half to fill.
    server.list[0].frame = QRect(300, 0, 720, 900);
    runBackground();
    EXPECT_FALSE(controller->isPresented());
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(server.frame(2), QRect(100, 100, 500, 400));
}

TEST_F(CompanionTest, ClicksOutsideThePanelCloseIt) {
    request();
    // The panel starts at x = 724, so 800 lies inside it and 300 falls on the original window.
    emit clicks->buttonPressed(QPoint(800, 300), 1);  // inside
    // Turns the event loop so that a reaction posted to it would show before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isPresented());
    emit clicks->buttonPressed(QPoint(300, 300), 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPresented());
}

TEST_F(CompanionTest, StartingTwiceKeepsOneObserverAndStopEndsEverything) {
    WindowPlacementObserver* observer = controller->placementObserver();
    controller->start(&manager);
    EXPECT_EQ(controller->placementObserver(), observer);
    request();
    // Ends the companion and drops the observer, so the pointer taken above must not be used after
    // this.
    controller->stop();
    EXPECT_FALSE(controller->isPresented());
    EXPECT_EQ(controller->placementObserver(), nullptr);
    server.active = 9;
    emit server.activeWindowChanged();  // no longer followed
    EXPECT_FALSE(pointer.watched.contains(9u));
}

// In the first number a row takes 84 with 4 between rows: 2 rows give 172, and 9 stop at 524, the
// room of six. An empty list still gets 140. The second number centres the card by its reserved
// rows: 172 reserved gives 261, and 84 gives 305, half the difference of 88. The last is the width
// less 28, at most 440 and never below 0: 300 gives 272, 20 gives 0.
TEST(SnapCompanionLayout, TheCardFitsThePanel) {
    struct Case {
        int width, height, rows, reserved;
        SnapCompanionLayout layout;
    } cases[] = {
        {712, 892, 2, 2, {172, 261, 440}},
        {712, 892, 0, 2, {140, 261, 440}},
        {712, 892, 1, 1, {84, 305, 440}},
        {712, 892, 9, 9, {524, 85, 440}},
        {712, 892, 1, 3, {84, 217, 440}},  // the card's top stays where three rows would put it
        {300, 300, 3, 3, {80, 14, 272}},
        {20, 300, 1, 1, {80, 14, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapCompanionLayout::compute(c.width, c.height, c.rows, c.reserved), c.layout)
            << c.width << "x" << c.height << " rows " << c.rows;
}

}  // namespace

// A window placed by hand whose client has no WM_CLASS: the companion names its application with
// the program's word in the interface language, as its header and search field show it.
TEST_F(CompanionTest, AWindowWithoutAClassIsNamedInTheInterfaceLanguage) {
    // Without a class name the window offers no application name, which brings in the translated
    // word.
    server.list[0].className.clear();
    for (const auto& [language, name] : {std::pair{AppLanguage::English, "Application"},
                                         std::pair{AppLanguage::Polish, "Aplikacja"}}) {
        // Set before the placement, because the name is expected in the language in force when the
        // companion opens.
        LocalizationManager::shared().setLanguage(language);
        controller->dismiss();
        // The same window goes to the same half in both rounds; without this step the second would
        // fall under the repeat limit.
        clock += 2000;
        controller->considerNativePlacement(1, SnapWindowMetadata{"Original", "AXStandardWindow", true, false, false, kLeft});
        runBackground();
        ASSERT_TRUE(controller->isPresented()) << name;
        EXPECT_EQ(controller->original()->appName, name);
    }
}
