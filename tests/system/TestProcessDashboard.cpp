/*
 * Drives a ProcessDashboard with scripted listings and checks the samples and groups it builds
 * from them. Listings carry running tick totals, so a load appears only as the difference between
 * two: a first refresh takes two, later ones compare with the one before. The fixture waits for a
 * refresh's callback before a test reads the model. Filtering and counting need no model and are
 * tested on hand-made values.
 */
#include "support/FakeClock.h"
#include "support/FakeRunningApplications.h"
#include "support/FakeSystemFacts.h"
#include "support/TestEnv.h"
#include "system/power/ProcessDashboard.h"

#include <gtest/gtest.h>

namespace {

// A listing `seconds` into the run where every process has used `load` of a core all along.
ProcessListing listingAt(double seconds, const QList<QPair<ProcessFacts, double>>& processes) {
    ProcessListing l;
    l.takenAtNs = qint64(seconds * 1e9);
    l.ticksPerSecond = 100;
    for (auto [p, load] : processes) {
        // Ticks grow with time at 100 a second per core: a load of 2.0 gives 600 ticks at 3 s and
        // 800 at 4 s, so those two listings are 200 ticks apart, which is 200 % of one core.
        p.cpuTicks = quint64(load * 100 * seconds);
        l.processes << p;
    }
    return l;
}

class DashboardTest : public ::testing::Test {
protected:
    ProcessDashboard& make() {
        ProcessDashboard::Services s;
        s.facts = &facts;
        s.applications = &apps;
        s.clock = clock;
        // The pause between the two listings of a first refresh is empty, since the listings carry
        // their own times and no real waiting is needed.
        s.baselinePause = [] {};
        model = std::make_unique<ProcessDashboard>(s);
        return *model;
    }
    bool refreshAndWait() {
        bool done = false;
        if (!model->refresh([&] { done = true; })) return false;
        return waitUntil([&] { return done; });
    }
    FakeSystemFacts facts;
    FakeRunningApplications apps;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ProcessDashboard> model;
};

QStringList names(const QList<ResourceGroup>& groups) {
    QStringList out;
    for (const auto& g : groups) out << g.name;
    return out;
}

}  // namespace

TEST_F(DashboardTest, EachSnapshotAddsOneSampleOfTheLoadOverAllCoresKeepingSixty) {
    facts.cores = 8;
    const QList<QPair<ProcessFacts, double>> procs = {
        {{100, 1, 0, 1 << 20, "editor"}, 2.0}, {{101, 100, 0, 1 << 20, "worker"}, 2.0}};
    // The first refresh uses two listings and the 65 later ones one each, 67 in all, so the queue
    // of 70 doesn't run out and the times keep rising.
    for (int i = 0; i < 70; ++i) facts.listingQueue.enqueue(listingAt(i + 1, procs));
    apps.set({{100, "Editor"}});
    ProcessDashboard& m = make();
    ASSERT_TRUE(refreshAndWait());
    ASSERT_EQ(m.samples().size(), 1);
    EXPECT_NEAR(m.samples()[0].cpu, 50.0, 0.01);  // 400 % of one core on 8 cores
    ASSERT_EQ(names(m.groups()), QStringList{"Editor"});
    EXPECT_NEAR(m.groups()[0].cpu(), 400.0, 0.01);

    facts.cores = 2;  // the same load on two cores caps at 100
    // 66 samples have been taken by the end, six more than are kept.
    for (int i = 0; i < 65; ++i) ASSERT_TRUE(refreshAndWait());
    EXPECT_EQ(m.samples().size(), ProcessDashboard::kMaxSamples);
    EXPECT_EQ(m.samples().last().cpu, 100.0);
}

TEST_F(DashboardTest, ASecondRefreshWhileOneRunsDoesNothingAndACancelledOneLeavesTheStateAlone) {
    facts.listingQueue.enqueue(listingAt(1, {{{5, 1, 0, 10, "a"}, 1.0}}));
    ProcessDashboard& m = make();
    int doneCalls = 0;
    ASSERT_TRUE(m.refresh([&] { ++doneCalls; }));
    EXPECT_FALSE(m.refresh([&] { ADD_FAILURE() << "a refused refresh never reports"; }));
    m.cancel();
    EXPECT_FALSE(m.isLoading());
    // cancel() itself reports the pending refresh: no event has been processed since it started.
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(m.samples().isEmpty());
    ASSERT_TRUE(refreshAndWait());
    // Both snapshots have been taken (two listings each: neither had an earlier one to use).
    ASSERT_TRUE(waitUntil([&] { return facts.listings >= 4; }));
    // Gives a late result of the cancelled snapshot its chance to arrive; it must add no second
    // sample.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.samples().size(), 1);
}

TEST_F(DashboardTest, EmptyListingGivesNoGroupsAndASampleOfZero) {
    ProcessDashboard& m = make();
    ASSERT_TRUE(refreshAndWait());
    EXPECT_TRUE(m.groups().isEmpty());
    ASSERT_EQ(m.samples().size(), 1);
    EXPECT_EQ(m.samples()[0].cpu, 0.0);
}

TEST(ProcessDashboardFilter, SearchesNamesAndPidsAndSortsStably) {
    const auto group = [](qint32 id, const QString& name, double cpu, qint64 memory, QList<qint32> pids) {
        ResourceGroup g{id, name, {}};
        for (qint32 pid : pids) g.children << ResourceProcess{pid, 1, cpu / pids.size(), memory / pids.size(), "proc" + name};
        return g;
    };
    // Safari and Notes tie on both CPU and memory, so the results must keep them in the order of
    // this list.
    const QList<ResourceGroup> groups = {
        group(10, "Safari", 50, 100, {10, 312}),
        group(20, "Mail", 5, 900, {20}),
        group(30, "Notes", 50, 100, {1204}),
        group(-1, "System", 70, 50, {1, 2}),
    };
    struct Case {
        QString query;
        bool byMemory;
        QStringList expected;
    };
    // "PROCMAIL" is found in the process name alone, whatever the case; "12" is found within the
    // pids 312 and 1204.
    const QList<Case> cases = {
        {"", false, {"System", "Safari", "Notes", "Mail"}},
        {"", true, {"Mail", "Safari", "Notes", "System"}},
        {"saf", false, {"Safari"}},
        {"PROCMAIL", false, {"Mail"}},
        {"12", false, {"Safari", "Notes"}},
        {"zzz", false, {}},
        {" saf", false, {}},  // used as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(names(ProcessDashboard::filter(groups, c.query, c.byMemory)), c.expected);
    }
}

TEST(ProcessDashboardFilter, ProcessCountsInBothLanguages) {
    // Polish takes "procesy" when the last digit is 2 to 4, unless the last two are 12 to 14: 22
    // and 104 do, 112 doesn't.
    const QList<std::tuple<int, QString, QString>> cases = {
        {0, "0 procesów", "0 processes"},  {1, "1 proces", "1 process"},     {3, "3 procesy", "3 processes"},
        {5, "5 procesów", "5 processes"},  {12, "12 procesów", "12 processes"}, {14, "14 procesów", "14 processes"},
        {22, "22 procesy", "22 processes"}, {112, "112 procesów", "112 processes"}, {104, "104 procesy", "104 processes"},
    };
    for (const auto& [n, pl, en] : cases) {
        EXPECT_EQ(ProcessDashboard::processCountText(n, true), pl);
        EXPECT_EQ(ProcessDashboard::processCountText(n, false), en);
    }
}
