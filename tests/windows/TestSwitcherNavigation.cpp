// The switcher list's order, its wrap-around stepping, the first selection and the instant list.
#include "windows/switcher/SwitcherNavigation.h"
#include "windows/switcher/SwitcherSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Checks the switcher's pure list logic with made-up entries, so no display or window manager is
// needed. The ordering tests build entries from plain ids, pass them through
// SwitcherNavigation::ordered and compare the ids that come out. The index tests call moved and
// initialIndex with bare numbers. The seed test fills a cache keyed by process and compares the
// list made from it with the running applications. No state is shared between tests, so they can
// run in any order.
SwitchableWindow switchEntry(const QString& id, qint32 pid = 1, bool minimized = false) {
    SwitchableWindow w;
    w.id = id;
    w.application = ApplicationKey::ofProcess(pid);
    w.title = id;
    w.window = 1;
    w.minimized = minimized;
    return w;
}

// Keeps order and repeats, so comparing the result with an expected list checks both position and
// count.
QStringList navigationIds(const QList<SwitchableWindow>& list) {
    QStringList out;
    for (const SwitchableWindow& w : list) out << w.id;
    return out;
}

// Every entry gets the same pid and window number, so ids and the titles copied from them are all
// that tell entries apart.
QList<SwitchableWindow> entries(const QStringList& names) {
    QList<SwitchableWindow> out;
    for (const QString& n : names) out << switchEntry(n);
    return out;
}

// One row of the ordering table. The name becomes the test's suffix, so it must be unique and hold
// only letters, digits or underscores.
struct OrderCase {
    const char* name;
    QStringList input;
    std::optional<QString> focused;
    QStringList recent;
    QStringList expected;
};

class Ordering : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Ordering, PutsFocusedThenRecentThenTheRestInInputOrder) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(navigationIds(SwitcherNavigation::ordered(entries(c.input), c.focused, c.recent)), c.expected);
}

// In DuplicateRecentRanksByFirstPlace, b stands at places 0 and 2 and c at 1. Ranking by the first
// place gives b, c, a; ranking by the last would give c, b, a.
INSTANTIATE_TEST_SUITE_P(
    Table, Ordering,
    ::testing::Values(
        OrderCase{"NoRecentKeepsInputAfterFocused", {"a", "b", "c", "d"}, QString("c"), {}, {"c", "a", "b", "d"}},
        OrderCase{"UnknownFocusedLeavesRanks", {"a", "b", "c"}, QString("zz"), {"c", "b"}, {"c", "b", "a"}},
        OrderCase{"DuplicateRecentRanksByFirstPlace", {"a", "b", "c"}, std::nullopt, {"b", "c", "b"}, {"b", "c", "a"}},
        OrderCase{"UnrankedKeepInputOrderAfterRanked", {"x", "a", "y", "b"}, std::nullopt, {"b", "a"},
                  {"b", "a", "x", "y"}},
        OrderCase{"FocusedBeatsBetterRank", {"a", "b", "c"}, QString("c"), {"a", "b", "c"}, {"c", "a", "b"}},
        OrderCase{"TabsAndAppsTakePartByTheirIds", {"app-7", "1-5", "1-5-tab-9"}, QString("1-5"), {"1-5-tab-9"},
                  {"1-5", "1-5-tab-9", "app-7"}},
        OrderCase{"Empty", {}, QString("a"), {"a"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ordering, StaysAStrictOrderWithManyEqualAndRepeatedIds) {
    // Many entries share the focused id or a rank; a comparator that lets an entry come before
    // itself makes the sort read outside the list. Shuffled input of repeated ids must come out
    // grouped: every focused one first, ranked next, the rest by input position.
    QList<SwitchableWindow> input;
    // The fixed seed gives the same 600 entries on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const QStringList pool{"f", "r1", "r2", "x", "y"};
    for (int i = 0; i < 600; ++i) {
        SwitchableWindow w = switchEntry(pool[rng() % pool.size()]);
        // Ids repeat, so the title carries the input position, which the loop below reads back to
        // check that ties kept their order.
        w.title = QString::number(i);
        input << w;
    }
    const QList<SwitchableWindow> out = SwitcherNavigation::ordered(input, QString("f"), {"r2", "r1", "r2"});
    ASSERT_EQ(out.size(), input.size());
    // Mirrors the expected ranks: r2 comes before r1 because it is first in the recent list, and x
    // and y share group 3, so they must stay interleaved as they were in the input.
    auto group = [](const QString& id) { return id == "f" ? 0 : id == "r2" ? 1 : id == "r1" ? 2 : 3; };
    for (qsizetype i = 1; i < out.size(); ++i) {
        const int g0 = group(out[i - 1].id), g1 = group(out[i].id);
        ASSERT_LE(g0, g1) << i;
        if (g0 == g1) {
            ASSERT_LT(out[i - 1].title.toInt(), out[i].title.toInt()) << "input order lost at " << i;
        }
    }
}

TEST(Moved, WrapsAtBothEndsForAnyStep) {
    struct Case {
        int index, step, count, expected;
    };
    // Steps may exceed the count: 2 - 7 = -5, which wraps to 0 in a list of 5. A count of zero or
    // less gives 0. In the last row but one, 4 + 2147483647 does not fit an int; 2147483647 leaves
    // 2 when divided by 5, and 4 + 2 wraps to 1.
    const Case cases[] = {{4, 1, 5, 0},  {0, -1, 5, 4},  {2, -7, 5, 0},       {3, 12, 5, 0},
                          {0, 0, 0, 0},  {3, 1, 0, 0},   {2, -1, -3, 0},      {1, 5, 5, 1},
                          {0, -11, 5, 4}, {4, 2147483647, 5, 1}, {0, -2147483647 - 1, 5, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(SwitcherNavigation::moved(c.index, c.step, c.count), c.expected)
            << c.index << " by " << c.step << " of " << c.count;
}

TEST(InitialIndex, StartsBeforeTheFirstForwardsAndAtTheFirstBackwards) {
    // With no current index, a forward step counts from just before the list, so 1 lands on 0 and
    // 2 on 1, while -1 lands on the last entry.
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, std::nullopt, 1), 0);
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, std::nullopt, 2), 1);
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, std::nullopt, -1), 4);
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, std::nullopt, 0), 0);
    // With a current index the step counts from there and wraps: 4 + 1 gives 0, and 2 - 3 gives 4.
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, 4, 1), 0);
    EXPECT_EQ(SwitcherNavigation::initialIndex(5, 2, -3), 4);
    EXPECT_EQ(SwitcherNavigation::initialIndex(0, 3, 1), 0);
}

RunningAppDescriptor appDescriptor(qint32 pid, const QString& name, std::optional<QString> bundle) {
    return {ApplicationKey::ofProcess(pid), name, std::move(bundle)};
}

TEST(Seed, UsesCachedWindowsOnlyWhileThePidBelongsToTheSameApplication) {
    QHash<ApplicationKey, SwitcherSnapshotGroup> cached;
    SwitchableWindow tab = switchEntry("10-1-tab-2", 10);
    // Setting the tab marks this entry as a tab rather than a window; both seeded lists below
    // leave it out, even the one with minimized windows.
    tab.tab = 2;
    cached.insert(ApplicationKey::ofProcess(10), {appDescriptor(10, "Editor", QString("org.editor")), {switchEntry("10-1", 10), tab, switchEntry("10-3", 10, true)}});
    cached.insert(ApplicationKey::ofProcess(20), {appDescriptor(20, "Old", QString("org.old")), {switchEntry("20-1", 20)}});
    cached.insert(ApplicationKey::ofProcess(30), {appDescriptor(30, "Term", std::nullopt), {switchEntry("30-1", 30, true)}});
    cached.insert(ApplicationKey::ofProcess(40), {appDescriptor(40, "NoBundle", std::nullopt), {switchEntry("40-1", 40)}});

    const QList<RunningAppDescriptor> apps{appDescriptor(10, "Editor", QString("org.editor")),
                                           appDescriptor(20, "New", QString("org.new")),  // reused pid
                                           appDescriptor(30, "Term", std::nullopt), appDescriptor(40, "NoBundle", std::nullopt),
                                           appDescriptor(50, "Fresh", QString("org.fresh"))};

    // Application 30 has only a minimized window cached, so without minimized windows it falls
    // back to its app entry instead of vanishing. Application 40 has no bundle on either side and
    // still keeps its cached window.
    EXPECT_EQ(navigationIds(SwitcherSnapshot::seed(apps, cached, false)),
              (QStringList{"10-1", "app-20", "app-30", "40-1", "app-50"}));
    EXPECT_EQ(navigationIds(SwitcherSnapshot::seed(apps, cached, true)),
              (QStringList{"10-1", "10-3", "app-20", "30-1", "40-1", "app-50"}));

    // For the reused pid, the entry must take its name and desktop id from the running
    // application, with nothing left from the cached "Old" group, and carry no window.
    const QList<SwitchableWindow> seeded = SwitcherSnapshot::seed({apps[1]}, cached, false);
    ASSERT_EQ(seeded.size(), 1);
    EXPECT_EQ(seeded[0].title, "New");
    EXPECT_EQ(seeded[0].appName, "New");
    EXPECT_EQ(seeded[0].desktopId, QString("org.new"));
    EXPECT_FALSE(seeded[0].window);
}

}  // namespace
