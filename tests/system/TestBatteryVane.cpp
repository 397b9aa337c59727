/*
 * Drives a LiveBatteryVane over fake power, sleep, system facts, notifications and clock, and
 * checks the stops, notices, health checks and gauge readings that come out. A test sets the power
 * source first, since make() builds a vane that takes the state it finds as its starting point;
 * then it changes the source, moves the clock with tick() and looks at what the fixture recorded.
 * The rules run on the fake clock alone, but gauge readings run on the real thread pool, so tests
 * of those also wait in real time.
 */
#include "support/FakeClock.h"
#include "support/FakePowerSources.h"
#include "support/FakeSystemFacts.h"
#include "support/FakeSystemSleep.h"
#include "support/FakeUserNotifications.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "system/power/LiveBatteryVane.h"
#include "system/power/SystemMetricsReader.h"

#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

BatteryStatus power(bool onBattery, int percent) {
    BatteryStatus s;
    s.isOnBattery = onBattery;
    s.percent = percent;
    return s;
}

class BatteryVaneTest : public ::testing::Test {
protected:
    // Replaces the fixture's vane. The new one is built before the old one is destroyed, so a
    // reference returned by an earlier call dangles afterwards. The settings are copied: a later
    // change to the caller's variable reaches the vane only through setSettings() or another
    // make().
    LiveBatteryVane& make(VaneSettings s) {
        LiveBatteryVane::Services services;
        services.power = &powerSource;
        services.sleep = &sleep;
        services.facts = &facts;
        services.notifications = &notifications;
        services.clock = clock;
        // Takes the real wait out of the first processor measurement, which needs two readings to
        // compare.
        services.baselinePause = [] {};
        vane = std::make_unique<LiveBatteryVane>(s, services);
        vane->onTriggerKillAll = [this](const QString& reason, std::function<void()> done) {
            stops << reason;
            // The completion callback is kept, not called, so a test decides when the stop counts
            // as finished; the sleep test depends on this.
            pendingDone << done;
        };
        QObject::connect(vane.get(), &BatteryVane::healthCheckDue, [this](const VaneSettings&, bool onBattery) { healthChecks << onBattery; });
        return *vane;
    }
    // Moves time by one poll interval; it does not force a poll. On mains with nothing shown the
    // vane may be sleeping until its next health check, and then a tick passes without the rules
    // looking at the source.
    void tick() { clock->advance(LiveBatteryVane::kPollMs); }
    QStringList titles() const {
        QStringList out;
        for (const auto& n : notifications.delivered) out << n.title;
        return out;
    }

    ScopedLanguage language{"en"};
    FakePowerSources powerSource;
    FakeSystemSleep sleep;
    FakeSystemFacts facts;
    FakeUserNotifications notifications;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Declared after the fakes it points to, so it is destroyed before them.
    std::unique_ptr<LiveBatteryVane> vane;
    QStringList stops;
    QList<std::function<void()>> pendingDone;
    QList<bool> healthChecks;
};

// The threshold of 20 is what the percentages in the tests are chosen around: 21 is the last level
// above it, 20 already counts as low.
VaneSettings bothRules() {
    VaneSettings s;
    s.autoKillOnBattery = true;
    s.autoKillOnBatteryLevel = true;
    s.batteryLevelThreshold = 20;
    return s;
}

}  // namespace

TEST_F(BatteryVaneTest, LevelRuleFiresOnlyOnADownwardCrossingWhileOnBattery) {
    struct Case {
        const char* name;
        BatteryStatus before;
        BatteryStatus after;
        QStringList expected;
    };
    // A crossing needs the earlier level above 20 and the new one at 20 or below. So 21 to 20
    // fires, 25 to 15 fires although 20 itself was never seen, and 20 to 19 does not, because 20
    // was low already.
    const QList<Case> cases = {
        {"21 to 20 crosses", power(true, 21), power(true, 20), {"Low battery level (20%)"}},
        {"20 to 19 is already below", power(true, 20), power(true, 19), {}},
        {"25 straight to 15", power(true, 25), power(true, 15), {"Low battery level (15%)"}},
        {"on mains below the threshold", power(false, 25), power(false, 10), {}},
        {"rising stays quiet", power(true, 15), power(true, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaneSettings s = bothRules();
        // Leaves the level rule alone in play, so that every recorded stop is its own.
        s.autoKillOnBattery = false;
        // With false the source changes silently, so the vane learns of it only by polling;
        // without that argument the change is also announced.
        powerSource.set(c.before, false);
        make(s);
        // Drops what the previous case recorded; the fixture is shared by all the cases of the
        // loop.
        stops.clear();
        powerSource.set(c.after, false);
        tick();
        EXPECT_EQ(stops, c.expected);
    }
}

// Both edges fall into one tick: mains to battery, and 21 to 20. Each gives its own stop and
// notice, and since the level rule comes second, its reason is the one lastKillReason() keeps.
TEST_F(BatteryVaneTest, UnpluggingWhileCrossingStopsTwiceChargerFirst) {
    powerSource.set(power(false, 21), false);
    LiveBatteryVane& v = make(bothRules());
    powerSource.set(power(true, 20), false);
    tick();
    EXPECT_EQ(stops, (QStringList{"Charger disconnected", "Low battery level (20%)"}));
    EXPECT_EQ(titles(), (QStringList{"Charger disconnected", "Low battery level (20%)"}));
    EXPECT_EQ(notifications.delivered.first().body, "Active dev servers stopped to conserve battery.");
    EXPECT_EQ(notifications.delivered.last().body,
              "Servers stopped automatically to preserve remaining battery power.");
    EXPECT_EQ(v.lastKillReason(), "Low battery level (20%)");
    tick();  // still on battery: no new edge
    EXPECT_EQ(stops.size(), 2);
}

TEST_F(BatteryVaneTest, LaunchedOnBatteryHasNoChargerEdge) {
    powerSource.set(power(true, 80), false);
    make(bothRules());
    tick();
    EXPECT_TRUE(stops.isEmpty());
}

// A refresh updates the status that is shown but must not use up the edge. The rules therefore
// compare with what the last tick saw, not with the last status read; otherwise a refresh between
// two ticks would hide an unplugging.
TEST_F(BatteryVaneTest, AnEdgeFirstSeenByARefreshStillFiresAtTheNextTick) {
    powerSource.set(power(false, 90), false);
    LiveBatteryVane& v = make(bothRules());
    powerSource.set(power(true, 90));  // the backend reports the change at once
    v.refreshNow();
    EXPECT_TRUE(v.batteryStatus().isOnBattery);
    EXPECT_TRUE(stops.isEmpty());
    tick();
    EXPECT_EQ(stops, QStringList{"Charger disconnected"});
}

TEST_F(BatteryVaneTest, ChargerRuleOffStopsNothingOnUnplugAndNoHookMeansNoNotification) {
    VaneSettings s = bothRules();
    s.autoKillOnBattery = false;
    powerSource.set(power(false, 90), false);
    make(s);
    powerSource.set(power(true, 90), false);
    tick();
    EXPECT_TRUE(stops.isEmpty());

    // The vane made above holds its own copy of the settings, so the second half needs a new one,
    // started on mains again to have an edge to see.
    s.autoKillOnBattery = true;
    powerSource.set(power(false, 90), false);
    LiveBatteryVane& v = make(s);
    // make() always installs the hook, so it is removed afterwards. The reason is still recorded
    // without it.
    v.onTriggerKillAll = nullptr;
    powerSource.set(power(true, 90), false);
    tick();
    EXPECT_EQ(v.lastKillReason(), "Charger disconnected");
    EXPECT_TRUE(notifications.delivered.isEmpty());  // nothing was stopped, so nothing is said
}

// The order matters: the stop is requested, and the system is told it may sleep only when the
// stop's callback runs. With the rule off there is no stop to wait for, so the release must come
// at once, or sleep would be held up for nothing. The text passed to the hook differs from the one
// lastKillReason() gives.
TEST_F(BatteryVaneTest, WillSleepStopsThenLetsTheSleepGoOnceTheStopSettled) {
    VaneSettings s;
    LiveBatteryVane& v = make(s);
    sleep.announceSleep();
    EXPECT_EQ(stops, QStringList{"System sleep / lid closed"});
    EXPECT_EQ(v.lastKillReason(), "Sleep / lid closed");
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_EQ(notifications.delivered[0].title, "Tolvane");
    EXPECT_EQ(notifications.delivered[0].body, "Localhost servers stopped before the computer slept.");
    EXPECT_EQ(sleep.readyCount, 0);  // held until the servers are down
    pendingDone.first()();
    EXPECT_EQ(sleep.readyCount, 1);

    s.autoKillOnSleep = false;
    v.setSettings(s);
    sleep.announceSleep();
    EXPECT_EQ(stops.size(), 1);
    EXPECT_EQ(sleep.readyCount, 2);  // nothing to do: released at once
    EXPECT_EQ(notifications.delivered.size(), 1);
}

// The reason has to be kept as its kind and level and put into words when read. A stored sentence
// would stay English after the switch.
TEST_F(BatteryVaneTest, TheLastReasonMadeInOneLanguageReadsInTheOtherAfterASwitch) {
    struct Case {
        const char* name;
        BatteryStatus before;
        std::optional<BatteryStatus> after;  // none: the system goes to sleep
        const char* english;
        const char* polish;
    };
    const QList<Case> cases = {
        {"charger", power(false, 90), power(true, 90), "Charger disconnected", "Odłączenie ładowarki"},
        {"level", power(true, 25), power(true, 15), "Low battery level (15%)", "Niski poziom baterii (15%)"},
        {"sleep", power(false, 90), std::nullopt, "Sleep / lid closed", "Uśpienie / zamknięcie klapy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended in Polish.
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
        powerSource.set(c.before, false);
        LiveBatteryVane& v = make(bothRules());
        if (c.after) {
            powerSource.set(*c.after, false);
            tick();
        } else {
            sleep.announceSleep();
        }
        ASSERT_EQ(v.lastKillReason(), QString::fromUtf8(c.english));
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
        EXPECT_EQ(v.lastKillReason(), QString::fromUtf8(c.polish));
    }
}

// Starting on battery keeps the vane polling at each tick. The 61st tick goes one past the last
// check due, showing that the count does not start over there.
TEST_F(BatteryVaneTest, HealthChecksRunOnTheFirstTickAndEveryThirtieth) {
    powerSource.set(power(true, 80), false);
    make(VaneSettings{});
    for (int i = 0; i < 61; ++i) tick();
    EXPECT_EQ(healthChecks, (QList<bool>{true, true, true}));  // ticks 1, 30 and 60
    EXPECT_EQ(vane->healthCheckTicks(), 61);
}

TEST_F(BatteryVaneTest, OnMainsWithNothingShownTheVaneSleepsFromOneHealthCheckToTheNext) {
    VaneSettings s = bothRules();
    s.showSystemStats = true;
    powerSource.set(power(false, 90), false);
    LiveBatteryVane& v = make(s);
    tick();
    EXPECT_EQ(healthChecks.size(), 1) << "no health check at the first tick";
    // Tick 1 came at 2 s and the next check is due at tick 30, at 60 s, which leaves 58 s.
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{58'000}) << "ticking every 2 s on mains with nothing shown";
    clock->advance(58'000);
    EXPECT_EQ(healthChecks.size(), 2);
    // The slept time counts as ticks though the vane woke only once: 1 + 58 / 2 = 30. Counting
    // wakes instead would push the health checks ever later.
    EXPECT_EQ(v.healthCheckTicks(), 30);
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{60'000});

    // Unplugged 10 s later: the source says so and the rules see it at the next tick, 2 s on.
    clock->advance(10'000);
    // The level 21 is still above the threshold, so only the charger rule fires now and the step
    // to 20 below is left for the level rule.
    powerSource.set(power(true, 21));
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{2000});
    tick();
    EXPECT_EQ(stops, QStringList{"Charger disconnected"});
    // On battery every tick: the level is followed even where the source says nothing.
    powerSource.set(power(true, 20), false);
    tick();
    EXPECT_EQ(stops, (QStringList{"Charger disconnected", "Low battery level (20%)"}));

    // Plugged in: one more tick sees it, then the vane sleeps to the health check due at 120 s.
    powerSource.set(power(false, 20));
    tick();
    // 30 at the last check, 5 for the 10 s slept and 3 ticks since make 38. The check at 60 is 22
    // ticks away, hence 44 s.
    EXPECT_EQ(v.healthCheckTicks(), 38);
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{44'000});
    clock->advance(44'000);
    EXPECT_EQ(healthChecks, (QList<bool>{false, false, false}));
    EXPECT_EQ(v.healthCheckTicks(), 60);

    // While a view shows the figures the vane ticks every 2 s and reads them; then sleeps again.
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{60'000});
    BatteryVane::FiguresHold shown = v.holdFigures();
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{2000});
    // Lets the reading started by the hold finish, so that it is not counted as the tick's.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const int reads = facts.cpuReads;
    tick();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_GT(facts.cpuReads, reads);
    shown.reset();
    tick();
    ASSERT_EQ(clock->pendingDelays().size(), 1);
    EXPECT_GT(clock->pendingDelays().first(), 2000);
}

TEST_F(BatteryVaneTest, GaugesReadRealFiguresOffTheMainThreadAndThePlaceholderWhenOff) {
    // Processor load is the busy share of the growth between two samples, the third number being
    // idle time. From the first to the second the total grows by 800 and idle by 600, so 25 %;
    // from the second to the third by 400 and 100, so 75 %.
    facts.setTicks({{100, 100, 800, 0}, {200, 200, 1400, 0}, {400, 300, 1500, 0}});
    facts.mem = MemoryFacts{16ull << 30, 8ull << 30, 4ull << 30, 0, 0};
    facts.diskFacts = DiskFacts{100ull << 30, 25ull << 30};
    VaneSettings s;
    s.showSystemStats = true;
    LiveBatteryVane& v = make(s);
    const BatteryVane::FiguresHold shown = v.holdFigures();
    ASSERT_TRUE(waitUntil([&] { return v.hasSystemMetrics(); }));
    // The first figure is measured over a short baseline, not made up.
    EXPECT_EQ(v.systemMetrics().cpuPercent, 25);
    EXPECT_EQ(v.systemMetrics().ramPercent, 50);
    EXPECT_EQ(v.systemMetrics().diskPercent, 75);
    tick();
    ASSERT_TRUE(waitUntil([&] { return v.systemMetrics().cpuPercent == 75; }));

    s.showSystemStats = false;
    v.setSettings(s);
    EXPECT_FALSE(v.hasSystemMetrics());
    EXPECT_EQ(v.systemMetrics(), SystemMetricsReader::placeholder());
    s.showSystemStats = true;
    v.setSettings(s);
    // No event loop has run since the switch, so no reading can have arrived yet.
    EXPECT_FALSE(v.hasSystemMetrics());  // until the next reading
    v.refreshNow();
    EXPECT_TRUE(waitUntil([&] { return v.hasSystemMetrics(); }));
}

TEST_F(BatteryVaneTest, GaugesAreReadOnlyWhileAViewShowsThemAndAtOnceWhenOneDoes) {
    // The first three samples give 25 % and then 75 %. The fourth would give 20 % (total up 1000,
    // idle up 800), so a reading taken while hidden would also show in the figure expected to stay
    // at 75.
    facts.setTicks({{100, 100, 800, 0}, {200, 200, 1400, 0}, {400, 300, 1500, 0}, {500, 400, 2300, 0}});
    facts.mem = MemoryFacts{16ull << 30, 8ull << 30, 4ull << 30, 0, 0};
    facts.diskFacts = DiskFacts{100ull << 30, 25ull << 30};
    VaneSettings s;
    s.showSystemStats = true;
    LiveBatteryVane& v = make(s);
    // Passes five polls, then drains both sides: queued events may start pool work, and finished
    // pool work posts its result back to the main thread.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) tick();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    // sendEvent delivers before it returns, so the hold can be checked on the next line.
    const auto send = [](QObject* view, QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(view, &event);
    };
    settle();
    EXPECT_EQ(facts.cpuReads, 0) << "read while nothing shows the figures";
    EXPECT_FALSE(v.hasSystemMetrics());

    // A view (its Show and Hide events) holds the figures while it is shown.
    auto view = std::make_unique<QObject>();
    v.holdFiguresWhileShown(view.get());
    EXPECT_FALSE(v.figuresWanted());
    send(view.get(), QEvent::Show);
    EXPECT_TRUE(v.figuresWanted());
    ASSERT_TRUE(waitUntil([&] { return v.hasSystemMetrics(); })) << "not read at once";
    EXPECT_EQ(v.systemMetrics().cpuPercent, 25);
    tick();
    ASSERT_TRUE(waitUntil([&] { return v.systemMetrics().cpuPercent == 75; }));

    send(view.get(), QEvent::Hide);
    EXPECT_FALSE(v.figuresWanted());
    const int reads = facts.cpuReads;
    settle();
    EXPECT_EQ(facts.cpuReads, reads) << "read while hidden";
    EXPECT_EQ(v.systemMetrics().cpuPercent, 75) << "the last figures stay";

    // Shown again: the processor is measured afresh, not averaged over the hidden time
    // (from the counters kept before, it would read 17 %).
    facts.setTicks({{1000, 1000, 8000, 0}, {1100, 1100, 8200, 0}});
    send(view.get(), QEvent::Show);
    ASSERT_TRUE(waitUntil([&] { return v.systemMetrics().cpuPercent == 50; }));

    // Several holders: the readings go on until the last lets go; a view's end lets go of its own.
    BatteryVane::FiguresHold other = v.holdFigures();
    // Destroying the view without a Hide event must release its hold too, and only its own.
    view.reset();
    EXPECT_TRUE(v.figuresWanted());
    other.reset();
    EXPECT_FALSE(v.figuresWanted());

    // Gauges switched off: nothing is read even while shown.
    s.showSystemStats = false;
    v.setSettings(s);
    const BatteryVane::FiguresHold again = v.holdFigures();
    const int before = facts.cpuReads;
    settle();
    EXPECT_EQ(facts.cpuReads, before);
    EXPECT_EQ(v.systemMetrics(), SystemMetricsReader::placeholder());
}
