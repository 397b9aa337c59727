#include "clipboard/ClipboardBrowser.h"

#include <gtest/gtest.h>

namespace {

ClipboardEntry browserEntry(const QString& text, bool pinned = false) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.isPinned = pinned;
    return e;
}

QStringList texts(const QList<ClipboardEntry>& entries) {
    QStringList out;
    for (const ClipboardEntry& e : entries) out << e.text;
    return out;
}

}  // namespace

// The history's answer for the query (as its search decides: the entry's own rule).
QList<QUuid> matching(const QList<ClipboardEntry>& entries, const QString& query) {
    QList<QUuid> ids;
    for (const ClipboardEntry& e : entries)
        if (e.matchesSearch(query)) ids << e.id;
    return ids;
}

TEST(ClipboardBrowser, ShownFiltersByTheAnswerThenPutsPinnedFirstKeepingHistoryOrder) {
    // Newest first, as the history keeps them; "old pin" is the oldest of all.
    const QList<ClipboardEntry> history{browserEntry("alpha"), browserEntry("new pin", true), browserEntry("Beta"), browserEntry("gamma"),
                                        browserEntry("old pin", true)};
    struct Case {
        QList<ClipboardEntry> entries;
        QString query;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, "", {}},
        {history, "", {"new pin", "old pin", "alpha", "Beta", "gamma"}},
        {history, "zzz", {}},
        {history, "BETA", {"Beta"}},     // case does not count
        {history, "pin", {"new pin", "old pin"}},
        {history, "a", {"alpha", "Beta", "gamma"}},
    };
    for (const Case& c : cases) {
        ClipboardBrowser browser;
        browser.setQuery(c.query);
        browser.addMatches(c.query, matching(c.entries, c.query), true, true);
        EXPECT_EQ(texts(browser.shown(c.entries)), c.expected) << c.query.toStdString();
    }
}

// Answers come after the typing: until the current query's answer is there the previous one
// stands, an answer to a query typed over is dropped, and an empty query shows everything.
TEST(ClipboardBrowser, ALateAnswerToAnEarlierQueryIsDropped) {
    const QList<ClipboardEntry> history{browserEntry("alpha"), browserEntry("alps"), browserEntry("beta")};
    ClipboardBrowser browser;
    int changes = 0;
    QObject::connect(&browser, &ClipboardBrowser::changed, [&] { ++changes; });
    browser.setQuery("al");
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps", "beta"}));
    browser.addMatches("al", matching(history, "al"), true, true);
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps"}));
    browser.setQuery("alp");
    browser.setQuery("alph");
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps"}));
    changes = 0;
    browser.addMatches("alp", matching(history, "alp"), true, true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps"}));
    browser.addMatches("alph", matching(history, "alph"), true, true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(texts(browser.shown(history)), QStringList{"alpha"});
    browser.setQuery("");
    browser.addMatches("", {}, true, true);
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps", "beta"}));
    browser.setQuery("x");
    browser.addMatches("x", {}, true, true);
    browser.reset({});
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha", "alps", "beta"}));
}

// A long answer comes in pages: the first screenful replaces the previous query's answer, the
// later pages join it. When the history changes the panel asks again for the same query: the
// list keeps what it shows while the new pages join it (it never shrinks back to one page), and
// the new search's complete answer then stands alone.
TEST(ClipboardBrowser, PagesAddUpAndASearchAskedAgainKeepsTheListUntilItCompletes) {
    const ClipboardEntry one = browserEntry("alpha 1"), two = browserEntry("alpha 2"), three = browserEntry("alpha 3"), beta = browserEntry("beta");
    QList<ClipboardEntry> history{one, two, three, beta};
    ClipboardBrowser browser;
    browser.setQuery("al");
    browser.addMatches("al", matching(history, "al"), true, true);
    browser.setQuery("alpha");
    struct Page {
        QString query;
        QList<QUuid> ids;
        bool first, complete;
        QStringList shown;
    };
    const ClipboardEntry four = browserEntry("alpha 4");
    const Page pages[] = {
        {"alpha", {one.id}, true, false, {"alpha 1"}},  // replaces the answer for "al"
        {"alpha", {two.id}, false, false, {"alpha 1", "alpha 2"}},
        {"al", {beta.id}, false, false, {"alpha 1", "alpha 2"}},  // a page for another query is dropped
        {"alpha", {three.id}, false, true, {"alpha 1", "alpha 2", "alpha 3"}},
        // "alpha 4" copied, the same query asked again.
        {"alpha", {four.id}, true, false, {"alpha 4", "alpha 1", "alpha 2", "alpha 3"}},
        {"alpha", {one.id}, false, false, {"alpha 4", "alpha 1", "alpha 2", "alpha 3"}},
        {"alpha", {two.id}, false, true, {"alpha 4", "alpha 1", "alpha 2"}},
    };
    for (const Page& page : pages) {
        if (page.ids.contains(four.id)) history.prepend(four);
        browser.addMatches(page.query, page.ids, page.first, page.complete);
        EXPECT_EQ(texts(browser.shown(history)), page.shown) << page.shown.join(", ").toStdString();
    }
    // A new query: the last answer stands until its own first page comes.
    browser.setQuery("alpha 3");
    EXPECT_EQ(texts(browser.shown(history)), (QStringList{"alpha 4", "alpha 1", "alpha 2"}));
    browser.addMatches("alpha 3", {three.id}, true, false);
    EXPECT_EQ(texts(browser.shown(history)), QStringList{"alpha 3"});
}

TEST(ClipboardBrowser, CurrentIndexFallsBackToTheFirstShownEntry) {
    const QList<ClipboardEntry> shown{browserEntry("a"), browserEntry("b")};
    EXPECT_EQ(ClipboardBrowser::currentIndex(shown, std::nullopt), 0);
    EXPECT_EQ(ClipboardBrowser::currentIndex(shown, shown[1].id), 1);
    EXPECT_EQ(ClipboardBrowser::currentIndex(shown, QUuid::createUuid()), 0);
    EXPECT_EQ(ClipboardBrowser::currentIndex({}, shown[1].id), -1);
}

TEST(ClipboardBrowser, PointerThatDidNotMoveLeavesTheKeyboardChoiceAlone) {
    ClipboardBrowser browser({100, 100});
    const QUuid keyboardChoice = QUuid::createUuid();
    const QUuid hovered = QUuid::createUuid();
    browser.setSelectedID(keyboardChoice);
    browser.actionMode = true;

    // A row scrolled under the resting pointer.
    browser.selectFromPointer(hovered, {100, 100});
    EXPECT_EQ(browser.selectedID(), keyboardChoice);
    EXPECT_TRUE(browser.actionMode);

    // One point of real movement takes the highlight and leaves keyboard mode.
    browser.selectFromPointer(hovered, {101, 100});
    EXPECT_EQ(browser.selectedID(), hovered);
    EXPECT_FALSE(browser.actionMode);
    EXPECT_EQ(browser.pointerPosition, QPointF(101, 100));
}

TEST(ClipboardBrowser, ResetStartsANewOpening) {
    ClipboardBrowser browser;
    browser.setQuery("abc");
    browser.setSelectedID(QUuid::createUuid());
    browser.setPreview(browserEntry("p"));
    browser.actionMode = true;
    browser.setTargetName(QString("Editor"));
    browser.setSelecting(true);
    const QUuid before = browser.presentationID();

    browser.reset({5, 6});
    EXPECT_EQ(browser.query(), "");
    EXPECT_FALSE(browser.selectedID());
    EXPECT_FALSE(browser.preview());
    EXPECT_FALSE(browser.actionMode);
    EXPECT_EQ(browser.pointerPosition, QPointF(5, 6));
    EXPECT_NE(browser.presentationID(), before);
    // Left to the hub.
    EXPECT_EQ(browser.targetName(), QString("Editor"));
    EXPECT_TRUE(browser.isSelecting());
}

// A long history is shown a window at a time: the first entries in the panel's order (a pin far
// down comes first), more each time the window grows, and an answer found far down in full.
TEST(ClipboardBrowser, ALongHistoryIsShownAWindowAtATime) {
    constexpr int step = ClipboardBrowser::kWindowStep;
    QList<ClipboardEntry> history;
    for (int i = 0; i < 2 * step + 50; ++i)
        history << browserEntry(i % 2 ? QString("needle %1").arg(i) : QString("hay %1").arg(i), i == 2 * step + 40);
    const QString pin = history[2 * step + 40].text;

    ClipboardBrowser browser;
    struct Step {
        int window;
        int size;
        bool more;
    };
    for (const Step& s : {Step{step, step, true}, Step{2 * step, 2 * step, true}, Step{3 * step, 2 * step + 50, false}}) {
        bool more = !s.more;
        const auto shown = browser.shown(history, &more);
        EXPECT_EQ(browser.window(), s.window);
        ASSERT_EQ(shown.size(), s.size) << s.window;
        EXPECT_EQ(more, s.more) << s.window;
        EXPECT_EQ(shown[0].text, pin);
        EXPECT_EQ(shown[1].text, "hay 0");
        EXPECT_EQ(shown.last().text, s.more ? history[s.size - 2].text : history.last().text);
        browser.growWindow();
    }

    // An answer of 225 needles: the first window of them, then the rest.
    browser.reset({});
    browser.setQuery("needle");
    browser.addMatches("needle", matching(history, "needle"), true, true);
    bool more = false;
    auto shown = browser.shown(history, &more);
    ASSERT_EQ(shown.size(), step);
    EXPECT_TRUE(more);
    EXPECT_EQ(shown.first().text, "needle 1");
    browser.growWindow();
    shown = browser.shown(history, &more);
    EXPECT_FALSE(more);
    ASSERT_EQ(shown.size(), step + 25);
    EXPECT_EQ(shown.last().text, QString("needle %1").arg(2 * step + 49));

    // Only matches far down: all of them, at once.
    browser.reset({});
    browser.setQuery("needle 44");
    browser.addMatches("needle 44", matching(history, "needle 44"), true, true);
    shown = browser.shown(history, &more);
    EXPECT_FALSE(more);
    EXPECT_EQ(texts(shown), (QStringList{"needle 441", "needle 443", "needle 445", "needle 447", "needle 449"}));
    EXPECT_EQ(browser.window(), step) << "a new opening starts with the first window";
}
