/*
 * Exercises the rules that turn health readings, settings and the current time into alerts. The
 * rules never look at a clock: the time is passed in, and so is a lookup for the last alert of a
 * type, which lets each table place a case exactly on a limit. Energy alerts differ, as their
 * counters and cooldowns per application live in the SystemHealthRules object, so the order of
 * calls on one instance matters. The remaining tests check wording, plurals and number formats in
 * English and Polish.
 */
#include "system/power/SystemHealthRules.h"

#include <gtest/gtest.h>

namespace {

// A fixed UTC moment, so the cooldown cases are plain offsets from it and do not depend on the day
// or time zone of the run.
const QDateTime kNow(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC);
constexpr double kDay = 86400;
constexpr quint64 kGiB = 1024ull * 1024 * 1024;

// Leaves notifyOnLongUptime at its default, which the uptime test needs to be on. The other tests
// start from here too, switch uptime off and turn on just the alerts they want.
VaneSettings onlyUptime(qint64 thresholdDays = 7) {
    VaneSettings s;
    s.notifyOnHighEnergyUsage = false;
    s.notifyOnLowDiskSpace = false;
    s.notifyOnThermalPressure = false;
    s.uptimeThresholdDays = thresholdDays;
    return s;
}

// Makes one process per CPU figure with consecutive pids from 1000, so a test can spread an
// application's load over several processes.
ResourceGroup app(const QString& name, QList<double> cpus) {
    ResourceGroup g{1000, name, {}};
    qint32 pid = 1000;
    for (double c : cpus) g.children << ResourceProcess{pid++, 1, c, 1 << 20, name};
    return g;
}

QStringList titles(const QList<HealthAlert>& alerts) {
    QStringList out;
    for (const auto& a : alerts) out << a.title;
    return out;
}

}  // namespace

TEST(SystemHealthRules, UptimeAndSwap) {
    struct Case {
        const char* name;
        double uptime;
        quint64 swap;
        qint64 threshold;
        std::optional<QDateTime> last;
        bool alerts;
    };
    // Two ways lead to the alert: reaching the threshold in days, or three days of uptime together
    // with at least 2 GiB of swap in use. Ten GiB after 2.5 days is not enough, nor is 2 GiB less
    // one MiB after three. The cooldown ends at exactly 48 hours: 47 hours hold the alert back, 48
    // let it through.
    const QList<Case> cases = {
        {"below the threshold", 6.9 * kDay, 0, 7, {}, false},
        {"at the threshold", 7 * kDay, 0, 7, {}, true},
        {"two days, much swap", 2.5 * kDay, 10 * kGiB, 7, {}, false},
        {"three days, 2 GiB swap", 3 * kDay, 2 * kGiB, 7, {}, true},
        {"three days, a little less swap", 3 * kDay, 2 * kGiB - 1024 * 1024, 7, {}, false},
        {"threshold 0 fires on every check", 0.1 * kDay, 0, 0, {}, true},
        {"inside the 48 h cooldown", 9 * kDay, 0, 7, kNow.addSecs(-47 * 3600), false},
        {"cooldown over", 9 * kDay, 0, 7, kNow.addSecs(-48 * 3600), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHealthRules rules;
        HealthReadings r;
        r.uptimeSeconds = c.uptime;
        r.swapUsedBytes = c.swap;
        // The lookup returns the case's date for whatever type is asked; nullopt means that no
        // alert was sent before.
        const auto alerts = rules.evaluate(onlyUptime(c.threshold), false, false, r, kNow,
                                           [&](SystemAlertType) { return c.last; });
        EXPECT_EQ(alerts.size(), c.alerts ? 1 : 0);
    }
    SystemHealthRules rules;
    HealthReadings r;
    // Days are cut, not rounded: 9.5 days must read as 9 in the text. An empty lookup counts as no
    // earlier alert.
    r.uptimeSeconds = 9.5 * kDay;
    r.swapUsedBytes = 3 * kGiB;
    const auto en = rules.evaluate(onlyUptime(), false, false, r, kNow, {});
    ASSERT_EQ(en.size(), 1);
    EXPECT_EQ(en[0].title, "Computer Restart Recommended");
    EXPECT_EQ(en[0].body, "Your computer has been running continuously for 9 days (swap: 3.0 GB). A quick restart "
                          "will clear RAM and refresh responsiveness.");
    const auto pl = rules.evaluate(onlyUptime(), false, true, r, kNow, {});
    EXPECT_EQ(pl[0].title, "Zalecany restart komputera");
}

TEST(SystemHealthRules, TheUptimeAlertCountsItsDaysInEachLanguage) {
    // After "od" Polish uses "dnia" for 1 and "dni" for the rest, 22 included, while English has
    // its singular for 1 alone. The opening bracket in each sample also pins that the swap figure
    // follows directly.
    const struct {
        int days;
        const char* pl;
        const char* en;
    } cases[] = {{1, "od 1 dnia (", "for 1 day ("}, {2, "od 2 dni (", "for 2 days ("}, {5, "od 5 dni (", "for 5 days ("},
                 {22, "od 22 dni (", "for 22 days ("}};
    for (const auto& c : cases) {
        EXPECT_TRUE(SystemHealthRules::uptimeAlert(c.days, kGiB, true).body.contains(c.pl)) << c.days;
        EXPECT_TRUE(SystemHealthRules::uptimeAlert(c.days, kGiB, false).body.contains(c.en)) << c.days;
    }
}

TEST(SystemHealthRules, EnergyHogsCountThreeHighChecksOnBatteryWithACooldownPerApplication) {
    VaneSettings s = onlyUptime();
    s.notifyOnLongUptime = false;
    s.notifyOnHighEnergyUsage = true;
    struct Case {
        const char* name;
        QList<double> sums;  // one check each
        QList<int> alertsAt;
    };
    // A count of three high checks is needed. With 80, 80, 60, 90 the 60 neither adds nor clears,
    // so the fourth check makes three; with 80, 80, 30, 90, 90 the 30 clears the count and the
    // last two reach only two.
    const QList<Case> cases = {
        {"three high checks", {80, 80, 80}, {3}},
        {"a middle value keeps the count", {80, 80, 60, 90}, {4}},
        {"a low value restarts it", {80, 80, 30, 90, 90}, {}},
        {"stays high: one alert within two hours", {80, 80, 80, 80, 80}, {3}},
        {"several busy cores", {250, 250, 250}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHealthRules rules;
        QList<int> at;
        for (int i = 0; i < c.sums.size(); ++i) {
            HealthReadings r;
            // The load is split over two processes, so 80 arrives as 40 and 40: the sum of the
            // group has to be judged, not its busiest process.
            r.groups = QList<ResourceGroup>{app("Builder", {c.sums[i] / 2, c.sums[i] / 2})};
            // Checks are a minute apart, so even the longest case stays well inside the two-hour
            // cooldown.
            const QDateTime when = kNow.addSecs(60 * i);
            const auto alerts = rules.evaluate(s, true, false, r, when, {});
            for (const auto& a : alerts) {
                at << i + 1;
                // Evaluating alone does not start the cooldown; the caller has to report the alert
                // as accepted. Without this call the case that stays high would alert at checks 3,
                // 4 and 5.
                rules.recordEnergyAlert(a.group, when);
            }
        }
        EXPECT_EQ(at, c.alertsAt);
    }

    SystemHealthRules rules;
    HealthReadings r;
    // The group named "tolvane" has the highest load, yet it must get neither an alert nor a
    // counter.
    r.groups = QList<ResourceGroup>{app("Builder", {250}), app("tolvane", {300}), app("System", {100})};
    QList<HealthAlert> alerts;
    // Each round overwrites the list, so what remains is the third check's result. The time stands
    // still here: the rule counts checks, not minutes.
    for (int i = 0; i < 3; ++i) alerts = rules.evaluate(s, true, false, r, kNow, {});
    EXPECT_EQ(titles(alerts), (QStringList{"High Energy Usage: Builder", "High Energy Usage: System"}));
    EXPECT_EQ(alerts[0].body, "Builder has been consuming 250% CPU for several minutes and is draining the battery quickly.");
    EXPECT_FALSE(rules.counters().contains("tolvane"));

    // Without an acceptance the alert is due again at the next check.
    EXPECT_EQ(rules.evaluate(s, true, false, r, kNow.addSecs(60), {}).size(), 2);
    // The cooldown belongs to one application: recording Builder silences Builder and leaves
    // System due.
    rules.recordEnergyAlert("Builder", kNow);
    EXPECT_EQ(titles(rules.evaluate(s, true, false, r, kNow.addSecs(120), {})),
              QStringList{"High Energy Usage: System"});
    // Exactly two hours after the record Builder is due again. Only two checks have followed the
    // record, fewer than the three needed, so recording an alert does not restart the count.
    EXPECT_EQ(rules.evaluate(s, true, false, r, kNow.addSecs(7200), {}).size(), 2);

    // On mains the counters go; with the setting off on battery they stay; unreadable: they stay.
    rules.evaluate(s, false, false, r, kNow, {});
    EXPECT_TRUE(rules.counters().isEmpty());
    // Starts the counters afresh at 1, the figure that the next two calls must leave alone.
    rules.evaluate(s, true, false, r, kNow, {});
    VaneSettings off = s;
    off.notifyOnHighEnergyUsage = false;
    rules.evaluate(off, true, false, r, kNow, {});
    rules.evaluate(s, true, false, HealthReadings{}, kNow, {});
    // A count of 2 would mean that one of the last two calls was counted, and 0 that it cleared
    // the counter.
    EXPECT_EQ(rules.counters().value("Builder").count, 1);
}

TEST(SystemHealthRules, LowDiskAndThermal) {
    // With uptime off and energy still off from the helper, the disk and thermal alerts are the
    // only ones that can appear.
    VaneSettings s = onlyUptime();
    s.notifyOnLongUptime = false;
    s.notifyOnLowDiskSpace = true;
    s.notifyOnThermalPressure = true;
    struct Case {
        const char* name;
        std::optional<double> freeGB;
        ThermalState thermal;
        std::optional<QDateTime> last;
        QStringList bodies;
    };
    // The disk limit is strict: 15.0 is still fine, while 14.96 alerts although it is printed as
    // 15.0 after rounding to one decimal. Thermal alerts begin at serious, so fair stays silent.
    // Their cooldown is three hours: one second short holds the alert back, exactly three hours
    // releases it.
    const QList<Case> cases = {
        {"exactly 15 GB", 15.0, ThermalState::nominal, {}, {}},
        {"14.96 GB shows 15.0",
         14.96,
         ThermalState::nominal,
         {},
         {"Only 15.0 GB of free space remaining on system drive. When it runs out, programs and the system cannot save "
          "their files."}},
        {"unreadable disk", std::nullopt, ThermalState::fair, {}, {}},
        {"serious",
         100.0,
         ThermalState::serious,
         {},
         {"System reports elevated thermal state (serious). CPU performance may be throttled to protect components."}},
        {"critical within its 3 h cooldown", 100.0, ThermalState::critical, kNow.addSecs(-3 * 3600 + 1), {}},
        {"critical after it",
         100.0,
         ThermalState::critical,
         kNow.addSecs(-3 * 3600),
         {"System reports elevated thermal state (critical). CPU performance may be throttled to protect components."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHealthRules rules;
        HealthReadings r;
        r.freeDiskGB = c.freeGB;
        r.thermal = c.thermal;
        QStringList bodies;
        // The same last date is given for both alert types, so each case lets at most one of them
        // reach its limit.
        for (const auto& a : rules.evaluate(s, false, false, r, kNow, [&](SystemAlertType) { return c.last; }))
            bodies << a.body;
        EXPECT_EQ(bodies, c.bodies);
    }
}

TEST(SystemHealthRules, TestSamplesUseRealFiguresWhereTheyHaveThem) {
    HealthReadings r;
    // An hour of uptime is less than a day and still has to read as "1 day". The zero swap below
    // is replaced by a sample of 2.2 GB.
    r.uptimeSeconds = 3600;
    r.swapUsedBytes = 0;
    r.freeDiskGB = 512.24;
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::uptimeAndSwap, false, r).body,
              "Your computer has been running continuously for 1 day (swap: 2.2 GB). A quick restart will clear RAM "
              "and refresh responsiveness.");
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::lowDiskSpace, false, r).body,
              "Only 512.2 GB of free space remaining on system drive. When it runs out, programs and the system "
              "cannot save their files.");
    // Polish figures take the Polish decimal comma.
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::lowDiskSpace, true, r).body,
              "Na dysku systemowym pozostało tylko 512,2 GB wolnego miejsca. Gdy go zabraknie, programy i system nie "
              "zapiszą swoich plików.");
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::uptimeAndSwap, true, r).body,
              "Komputer działa bez przerwy od 1 dnia (pamięć swap: 2,2 GB). Krótki restart zwolni pamięć RAM i odświeży "
              "działanie systemu.");
    // No swap on the machine: no sample figure for it.
    r.swapTotalBytes = 0;
    // With a swap total of 0 the whole bracket goes, not just its number, and the sentence closes
    // directly after the days.
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::uptimeAndSwap, true, r).body,
              "Komputer działa bez przerwy od 1 dnia. Krótki restart zwolni pamięć RAM i odświeży działanie systemu.");
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::uptimeAndSwap, false, r).body,
              "Your computer has been running continuously for 1 day. A quick restart will clear RAM and refresh "
              "responsiveness.");
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::highEnergyUsage, true, r).title,
              "Wysokie zużycie energii: Firefox");
    EXPECT_EQ(SystemHealthRules::testAlert(SystemAlertType::thermalPressure, true, r).body,
              "System zgłasza podwyższony stan termiczny (poważny). Taktowanie procesora może zostać ograniczone "
              "w celu ochrony podzespołów.");
    // Below one GiB the figure changes to whole megabytes, counted in binary units under the usual
    // "MB" label.
    EXPECT_EQ(SystemHealthRules::formatBytes(512ull * 1024 * 1024, false), "512 MB");
}
