// The companion's search for the free half and its placement, over a window server in memory:
// which windows are candidates, when the half counts as filled already, how progress is
// published, and what a move that does not take comes to.
#include "support/ApplicationKeyPrinter.h"
#include "support/MinimumSizeWindowServer.h"
#include "support/ScopedLanguage.h"
#include "windows/SnapWindowSearch.h"
#include "windows/layouts/WindowMoves.h"

#include <gtest/gtest.h>

namespace {

// Runs the window search and the placement over facts held in memory, with a clock and a cancel
// signal that the tests control. A scan goes through the windows of the original's application,
// collects candidates for the right half and hands interim batches to a callback, which records
// them and can move the clock on. A placement checks the original and the candidate, calls a move
// function that reaches the same server through WindowMoves, and reports kind, message, status and
// frame. The services read the fixture's fields at each call, so a test can change them between
// runs or in the middle of a move.
constexpr qint32 kSearchApp = 100;
const ApplicationKey kSearchKey = ApplicationKey::ofProcess(kSearchApp);
// The original sits in the left half; the right half is the free one that the search and the
// placement are about.
const QRect kLeftHalf(0, 0, 720, 900);
const QRect kRightHalf(720, 0, 720, 900);

// Reports the windows visible on screen separately from the server's list, so a test can show a
// window in the free half that is not among the candidates.
struct FakeOnScreen : OnScreenWindows {
    QList<OnScreenWindow> list;
    QList<OnScreenWindow> onScreenWindows() const override { return list; }
};

// The default frame matches neither half, so a window made without one is a plain candidate and
// does not pair the free half.
WindowFacts facts(quint64 id, const QString& title, QRect frame = QRect(100, 100, 500, 400), qint32 pid = kSearchApp) {
    WindowFacts f = FakeWindowServer::window(id, pid, title);
    f.frame = frame;
    return f;
}

// The source window of the searches, in process 100. Placement tests copy it and change the window
// number to describe the candidate, which keeps both in one application.
SwitchableWindow original() {
    SwitchableWindow w;
    w.id = "100-1";
    w.application = kSearchKey;
    w.appName = "Editor";
    w.window = 1;
    return w;
}

class SnapWindowSearchTest : public ::testing::Test {
protected:
    // The functions capture the fixture and not its values, so a change to the clock or to
    // cancelAfter takes effect even in a search or placement already running.
    SnapWindowReader::SearchServices services() {
        SnapWindowReader::SearchServices s;
        s.windows = &server;
        s.onScreen = &onScreen;
        s.now = [this] { return clock; };
        // Answers no for the first cancelAfter questions and yes from then on: with 4, the fifth
        // question cancels. A negative value never cancels and leaves the questions uncounted.
        s.cancelled = [this] { return cancelAfter >= 0 && ++asked > cancelAfter; };
        return s;
    }
    // Searches for the right half and keeps each interim batch. The clock moves only when
    // something is published, so step alone decides whether the next candidate comes after the
    // interval.
    SnapWindowBatch scan() {
        return SnapWindowReader::scan(services(), original(), kRightHalf, [this](const SnapWindowBatch& b) {
            published.append(b);
            clock += step;
        });
    }

    MinimumSizeWindowServer server;
    FakeOnScreen onScreen;
    qint64 clock = 0;
    qint64 step = 0;  // how far the clock moves at each publication
    int cancelAfter = -1;
    int asked = 0;
    QList<SnapWindowBatch> published;
    ScopedLanguage english{"en"};
};

// Position and size are compared separately, each within 24. The second case is 24 lower and 24
// taller, so its bottom edge is 48 off, and it still matches; a single value off by 25 does not.
TEST(SnapCompanionGeometry, MatchesWithinTheToleranceInclusive) {
    struct Case {
        QRect other;
        bool matches;
    } cases[] = {
        {QRect(720, 0, 720, 900), true},
        {QRect(744, 24, 696, 924), true},
        {QRect(696, -24, 744, 876), true},
        {QRect(745, 0, 720, 900), false},
        {QRect(720, 0, 720, 925), false},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapCompanionGeometry::matches(kRightHalf, c.other, 24), c.matches) << c.other.x();
}

TEST_F(SnapWindowSearchTest, ListsTheApplicationsOtherUsableWindowsInItsOrder) {
    WindowFacts dialog = facts(4, "Find");
    dialog.kind = WindowKind::Dialog;
    WindowFacts minimized = facts(5, "Hidden");
    minimized.minimized = true;
    WindowFacts fullscreen = facts(6, "Slides");
    fullscreen.fullscreen = true;
    WindowFacts untitled = facts(7, "");
    // Windows 3, 7 and 2 should remain, in the server's order and not by number or title. The
    // dialog, the minimized and the fullscreen window and the one of process 200 drop out.
    server.list = {facts(1, "Original", kLeftHalf), facts(3, "Notes"), dialog, facts(9, "Other app", {}, 200),
                   minimized, fullscreen, untitled, facts(2, "Draft")};
    const SnapWindowBatch batch = scan();
    QStringList titles;
    for (const SwitchableWindow& w : batch.items) titles << w.title;
    // The untitled window is listed under the application's name, which is why "Editor" stands in
    // the middle.
    EXPECT_EQ(titles, (QStringList{"Notes", "Editor", "Draft"}));
    // Seven windows of the application: six besides the original, whatever the filters drop.
    EXPECT_EQ(batch.estimatedCount, 6);
    EXPECT_FALSE(batch.alreadyPaired);
    ASSERT_FALSE(batch.items.isEmpty());
    const SwitchableWindow& first = batch.items.first();
    EXPECT_EQ(first.id, "100-3");
    EXPECT_EQ(first.application, kSearchKey);
    EXPECT_EQ(first.appName, "Editor");
    EXPECT_EQ(first.window, 3u);
    EXPECT_FALSE(first.minimized);
}

TEST_F(SnapWindowSearchTest, OnlyTheOriginalGivesAnEmptyBatchOfOneExpected) {
    server.list = {facts(1, "Original", kLeftHalf), facts(9, "Other app", kRightHalf, 200)};
    const SnapWindowBatch batch = scan();
    // The fields are the items, the expected count and whether the half is already filled. The
    // count is 1 and not 0 although no other window of the application exists.
    EXPECT_EQ(batch, (SnapWindowBatch{{}, 1, false}));
    // Interim batches come with candidates, so a search that finds none reports through its return
    // value alone.
    EXPECT_TRUE(published.isEmpty());
}

// Window 7 is known only to the on-screen list, so that list by itself decides the pairing. The
// window must belong to the original's application, match the half within 24, not be kept above,
// and not be fully transparent; an opacity of 0.2 or none given counts as shown.
TEST_F(SnapWindowSearchTest, AWindowAlreadyShownInTheFreeHalfEndsTheSearch) {
    struct Case {
        const char* what;
        OnScreenWindow shown;
        bool paired;
    } cases[] = {
        {"off by 24 everywhere", {7, kSearchKey, QRect(744, 24, 744, 924), true, std::nullopt}, true},
        {"off by 25", {7, kSearchKey, QRect(745, 0, 720, 900), true, std::nullopt}, false},
        {"fully transparent", {7, kSearchKey, kRightHalf, true, 0.0}, false},
        {"faint but shown", {7, kSearchKey, kRightHalf, true, 0.2}, true},
        {"kept above", {7, kSearchKey, kRightHalf, false, std::nullopt}, false},
        {"another application", {7, ApplicationKey::ofProcess(200), kRightHalf, true, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        server.list = {facts(1, "Original", kLeftHalf), facts(3, "Notes")};
        onScreen.list = {c.shown};
        const SnapWindowBatch batch = scan();
        EXPECT_EQ(batch.alreadyPaired, c.paired) << c.what;
        // Notes is a candidate in every case, so an empty list can come only from the pairing,
        // which drops the candidates.
        EXPECT_EQ(batch.items.isEmpty(), c.paired) << c.what;
    }
}

// Clients of other machines (ssh -X) name no process here: each X client is one application, so the
// search offers the original client's windows alone, and another client's window in the free half
// does not pair it.
TEST_F(SnapWindowSearchTest, WindowsWithoutAProcessHereAreOneApplicationPerClient) {
    // Process 0 stands for no process on this machine; the client number then tells the
    // applications apart.
    const auto remote = [](quint64 window, quint32 client, const QString& title, QRect frame = QRect(100, 100, 500, 400)) {
        WindowFacts f = facts(window, title, frame, 0);
        f.client = client;
        return f;
    };
    // An X window number carries its client's base in the high bits: 0x400001 and 0x400002 belong
    // to client 0x400000, and 0x600001 to 0x600000.
    const WindowFacts editor = remote(0x400001, 0x400000, "Original", kLeftHalf);
    // This window hides the fixture's clock field by name within the test; services still reads
    // the field.
    const WindowFacts clock = remote(0x600001, 0x600000, "Clock", kRightHalf);
    server.list = {editor, clock, remote(0x400002, 0x400000, "Notes"), remote(0x600002, 0x600000, "Calendar")};
    // Another client's window fills the free half exactly. Were all windows of process 0 taken as
    // one application, this would end the search as paired.
    onScreen.list = {{clock.window, applicationKey(clock), kRightHalf, true, std::nullopt}};
    SwitchableWindow source = original();
    source.application = applicationKey(editor);
    source.window = editor.window;
    const SnapWindowBatch batch = SnapWindowReader::scan(services(), source, kRightHalf, {});
    QStringList titles;
    for (const SwitchableWindow& w : batch.items) titles << w.title;
    EXPECT_EQ(titles, QStringList{"Notes"});
    // The client has two windows, and the original is not counted.
    EXPECT_EQ(batch.estimatedCount, 1);
    EXPECT_FALSE(batch.alreadyPaired);

    // The same frame under the original's own client now pairs the half, so it was the client that
    // made the difference above.
    onScreen.list = {{0x400003, applicationKey(editor), kRightHalf, true, std::nullopt}};
    EXPECT_TRUE(SnapWindowReader::scan(services(), source, kRightHalf, {}).alreadyPaired);
}

TEST_F(SnapWindowSearchTest, ACandidateInTheFreeHalfCountsAsPaired) {
    // The adjustment moves the left edge alone, giving x 730 and width 710, each 10 off and so
    // within the tolerance. The on-screen list is empty, so the pairing comes from the candidate's
    // own frame.
    server.list = {facts(1, "Original", kLeftHalf), facts(3, "Notes"), facts(2, "Draft", kRightHalf.adjusted(10, 0, 0, 0))};
    // Notes comes before Draft in the list, yet it is not returned once Draft turns out to fill
    // the half. The count still covers both.
    EXPECT_EQ(scan(), (SnapWindowBatch{{}, 2, true}));
}

TEST_F(SnapWindowSearchTest, PublishesTheFirstAtOnceAndLaterOnesAfterTheInterval) {
    server.list = {facts(1, "Original", kLeftHalf), facts(2, "A"), facts(3, "B"), facts(4, "C")};
    // With step at 0 the clock stands still, so the second and third candidates are never due for
    // publishing and appear in the returned batch only.
    const SnapWindowBatch quick = scan();
    ASSERT_EQ(published.size(), 1);  // all three within 60 ms
    EXPECT_EQ(published[0].items.size(), 1);
    EXPECT_EQ(quick.items.size(), 3);

    // The fixture keeps batches from earlier scans, so they are cleared before counting again.
    published.clear();
    // Each publication now moves the clock on by a whole interval, which makes the next candidate
    // due at once. The batches are cumulative, holding one, two and three items.
    step = SnapWindowReader::kPublishIntervalMs;
    scan();
    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published[2].items.size(), 3);
    EXPECT_EQ(published[2].estimatedCount, 3);
}

TEST_F(SnapWindowSearchTest, ACancelledSearchReturnsWhatItFound) {
    server.list = {facts(1, "Original", kLeftHalf), facts(2, "A"), facts(3, "B"), facts(4, "C")};
    // The fifth question, asked before the last candidate, is the first to be answered yes, so A
    // and B are kept and C is not.
    cancelAfter = 4;  // the start, the original and two candidates
    const SnapWindowBatch batch = scan();
    EXPECT_EQ(batch.items.size(), 2);
    EXPECT_FALSE(batch.alreadyPaired);
}

// The move goes through the layouts' own mover: the window's size hints fit the free half first.
TEST_F(SnapWindowSearchTest, PlacementOutcomes) {
    using Kind = SnapPlacementResult::Kind;
    using Status = WindowServer::Status;
    // Already 900 wide, so a window with a minimum width of 900 can return to this frame after it
    // fails to fit the half.
    const QRect before(100, 100, 900, 400);
    const QString tooSmall = "Failed to snap window. Its minimum size may exceed the available half.";
    WindowSizeHints player;  // 16:9, as a video player keeps its picture
    player.minAspect = player.maxAspect = WindowSizeHints::Ratio{16, 9};
    WindowSizeHints wide;  // at least 900 wide: more than the half
    wide.minimum = QSize(900, 100);
    // Status is the mover's answer and differs from the outcome: a window that moved but stayed
    // too wide fails with Done. Cases that end before any move also carry Done, while hints that
    // rule out the half give Refused without asking the manager.
    struct Case {
        const char* what;
        QRect originalFrame;
        bool candidateGone;
        int minimumWidth;
        bool refuse;
        std::optional<WindowSizeHints> hints;
        bool kept;
        Kind kind;
        QString message;
        QRect candidateAfter;
        Status status;
        bool asked;  // whether the manager was asked to move the candidate
    } cases[] = {
        {"placed", kLeftHalf, false, 0, false, {}, false, Kind::placed, {}, kRightHalf, Status::Done, true},
        {"original moved away",
         QRect(15, 0, 720, 900),
         false,
         0,
         false,
         {},
         false,
         Kind::stale,
         {},
         before,
         Status::Done,
         false},
        {"original within 14",
         QRect(14, 14, 706, 886),
         false,
         0,
         false,
         {},
         false,
         Kind::placed,
         {},
         kRightHalf,
         Status::Done,
         true},
        {"candidate closed",
         kLeftHalf,
         true,
         0,
         false,
         {},
         false,
         Kind::failed,
         "This window is no longer available. Choose another.",
         {},
         Status::Done,
         false},
        {"too wide to fit, unknown to its hints",
         kLeftHalf,
         false,
         900,
         false,
         {},
         false,
         Kind::failed,
         tooSmall,
         before,
         Status::Done,
         true},
        {"too wide to fit by its hints: nothing sent", kLeftHalf, false, 0, false, wide, false, Kind::failed, tooSmall,
         before, Status::Refused, false},
        {"move refused", kLeftHalf, false, 0, true, {}, false, Kind::failed, tooSmall, before, Status::Refused, true},
        {"held in the manager's tile",
         kLeftHalf,
         false,
         0,
         false,
         {},
         true,
         Kind::failed,
         tooSmall,
         before,
         Status::Kept,
         true},
        // The largest 16:9 frame in the 720 × 900 half, centred: 720 × 405.
        {"a ratio of its own",
         kLeftHalf,
         false,
         0,
         false,
         player,
         false,
         Kind::placed,
         {},
         QRect(720, 247, 720, 405),
         Status::Done,
         true},
    };
    // One server serves all cases, so its windows, limits, refusals, hints and record of requests
    // are set again each time; a leftover would change the next outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.list = {facts(1, "Original", c.originalFrame)};
        if (!c.candidateGone) server.list.append(facts(3, "Notes", before));
        // A minimum of 0 sets no limit. With 900 the window stays wider than the 720 of the half
        // and is put back to its old frame.
        server.minimumWidth = {{3, c.minimumWidth}};
        server.refusing.clear();
        if (c.refuse) server.refusing.insert(3);
        server.hints.clear();
        if (c.hints) server.hints.insert(3, *c.hints);
        server.kept.clear();
        if (c.kept) server.kept.insert(3);
        server.asked.clear();
        SwitchableWindow candidate = original();
        candidate.id = "100-3";
        candidate.window = 3;
        // The window is fixed here, and the placement supplies just the frame, so fitting to the
        // size hints happens inside the move.
        const WindowMove move = [this](const QRect& frame) { return WindowMoves::fitAndMove(&server, 3, frame); };
        const SnapPlacementResult result =
            SnapWindowReader::place(services(), move, candidate, original(), kLeftHalf, kRightHalf);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        if (c.kind == Kind::placed) {
            // The reported frame is the one the window really got: for the 16:9 window 720 × 405,
            // with y at (900 - 405) / 2 = 247.5 cut to 247.
            EXPECT_EQ(result.frame, c.candidateAfter) << c.what;
        }
        // A closed candidate has no frame to compare.
        if (!c.candidateGone) {
            EXPECT_EQ(server.frame(3), c.candidateAfter) << c.what;
        }
        // Tells a window that was never asked to move from one that was asked and ended in its old
        // frame, which the frame alone cannot show.
        EXPECT_EQ(server.asked.contains(3), c.asked) << c.what;
    }
}

// A candidate that keeps changing its own size during its move went where it is itself: it fails
// with the status that says so, and no move puts it back.
TEST_F(SnapWindowSearchTest, ACandidateChangingItsOwnSizeIsNeverPutBack) {
    const QRect before(100, 100, 500, 400);
    server.list = {facts(1, "Original", kLeftHalf), facts(3, "Notes", before)};
    // The server treats window 3 as changing its own size during a move and answers with the
    // Resizing status.
    server.resizing = {3};
    SwitchableWindow candidate = original();
    candidate.id = "100-3";
    candidate.window = 3;
    int moves = 0;
    const WindowMove move = [&](const QRect& frame) {
        ++moves;
        return WindowMoves::fitAndMove(&server, 3, frame);
    };
    const SnapPlacementResult result = SnapWindowReader::place(services(), move, candidate, original(), kLeftHalf, kRightHalf);
    EXPECT_EQ(result.kind, SnapPlacementResult::Kind::failed);
    EXPECT_EQ(result.status, WindowServer::Status::Resizing);
    // One call means that the half was the only frame asked for; a second call would be an attempt
    // to put the window back.
    EXPECT_EQ(moves, 1);
    // The window reached the half's corner but took half its size, 360 × 450, and is left like
    // that.
    EXPECT_EQ(server.frame(3), QRect(kRightHalf.topLeft(), kRightHalf.size() / 2));
}

TEST_F(SnapWindowSearchTest, APlacementCancelledDuringTheMovePutsTheWindowBack) {
    const QRect before(100, 100, 500, 400);
    server.list = {facts(1, "Original", kLeftHalf), facts(3, "Notes", before)};
    bool moved = false;
    // Runs after a move on the server. The first time, it sets the limit and the count to 0, so
    // the next question is answered yes and the cancellation falls between the move and the end of
    // the placement. The flag leaves later moves, such as the one that puts the window back,
    // without effect on the count.
    server.afterMove = [&] {
        if (moved) return;
        moved = true;
        cancelAfter = 0;
        asked = 0;
    };
    SwitchableWindow candidate = original();
    candidate.window = 3;
    const WindowMove move = [this](const QRect& frame) { return WindowMoves::fitAndMove(&server, 3, frame); };
    const SnapPlacementResult result =
        SnapWindowReader::place(services(), move, candidate, original(), kLeftHalf, kRightHalf);
    EXPECT_EQ(result.kind, SnapPlacementResult::Kind::cancelled);
    // A cancelled placement must leave no trace: the window is back in the frame it had before the
    // move.
    EXPECT_EQ(server.frame(3), before);
}

}  // namespace
