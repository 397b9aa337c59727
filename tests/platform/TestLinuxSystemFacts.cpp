/*
 * Checks how kernel texts and sysfs trees become CPU, memory, process, thermal and battery
 * figures. The text parsers get literal input, so the expected values can be worked out by hand;
 * the thermal and battery readers get a temporary folder laid out like the real tree and filled
 * through write(). Two tests read the running machine and check what must hold there, such as a
 * process the test knows being listed under its whole name. The last test hands the power source
 * an unconnected bus, so that it falls back on files and picks its poll interval by whether a
 * battery is present.
 */
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/UPowerPowerSources.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Makes the missing parent folders first, so a test can name a file deep inside an empty temporary
// folder. The file is closed when f goes out of scope, so its content can be read once this
// returns. The ASSERT leaves this function alone: after a failed open the calling test carries on.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

TEST(LinuxSystemFacts, ReadsTheKernelTexts) {
    const auto ticks = LinuxSystemFacts::parseStat("cpu  100 20 300 4000 50 6 7 8 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(ticks);
    // The fields are user, nice, system, idle, iowait, irq, softirq and steal. Interrupt and
    // stolen time count as system, 300 + 6 + 7 + 8 = 321, and waiting for I/O counts as idle, 4000
    // + 50 = 4050. The cpu0 line is one core's share of the first line and must not be added.
    EXPECT_EQ(*ticks, (CpuTicks{100, 300 + 6 + 7 + 8, 4000 + 50, 20}));
    // Without the summary line there is no answer at all, which a caller can tell from zero ticks.
    EXPECT_FALSE(LinuxSystemFacts::parseStat("intr 1 2 3\n"));

    // A name with spaces and a closing parenthesis of its own.
    const QByteArray stat = "4242 (my (odd) app) S 17 4242 4242 0 -1 4194304 100 0 0 0 250 50 0 0 20 0 3 0 "
                            "12345 1000000 300 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    const auto process = LinuxSystemFacts::parseProcessStat(stat, 4096);
    ASSERT_TRUE(process);
    // The two 300s have different sources: processor time is user plus system ticks, 250 + 50,
    // while the resident size is 300 pages of the 4096 bytes passed in. The name runs to the last
    // closing parenthesis; stopping at the first would cut it to "my (odd" and shift the fields
    // after it.
    EXPECT_EQ(*process, (ProcessFacts{4242, 17, 300, 300 * 4096, "my (odd) app"}));
    // Cut off inside the name, so neither its end nor the numbers behind it can be found.
    EXPECT_FALSE(LinuxSystemFacts::parseProcessStat("4242 (cut", 4096));
}

// What only swapping frees counts the programs' memory whether the kernel lists it as active or
// not: the multi-generation LRU keeps nearly all of it inactive.
TEST(LinuxSystemFacts, MeminfoOfBothKindsOfPageAging) {
    struct Case {
        const char* name;
        QByteArray text;
        MemoryFacts expected;
    };
    // The kernel's kB are units of 1024 bytes, and the expected facts are in bytes.
    constexpr quint64 k = 1024;
    // Used memory is MemTotal less MemAvailable, in the first case 16000000 - 6000000 = 10000000
    // kB. The third figure adds AnonPages, Shmem, Unevictable, SUnreclaim, KernelStack and
    // PageTables, there 3600000 kB; a line that is absent adds nothing. Without AnonPages the two
    // anonymous lists replace it, 100000 + 900000. The sum is capped at used memory: in the last
    // case 900000 + 100000 exceeds 8000000 - 7500000, so 500000 remains. Swap in use is SwapTotal
    // less SwapFree.
    const Case cases[] = {
        {"two lists, most anonymous memory active",
         "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    6000000 kB\n"
         "Buffers:          300000 kB\nCached:          5000000 kB\nActive(anon):    3000000 kB\n"
         "Inactive(anon):   300000 kB\nUnevictable:       10000 kB\nAnonPages:       3200000 kB\n"
         "Shmem:            100000 kB\nSUnreclaim:       200000 kB\nKernelStack:       20000 kB\n"
         "PageTables:        70000 kB\nSwapTotal:       2000000 kB\nSwapFree:         1500000 kB\n",
         {16000000 * k, 10000000 * k, (3200000 + 100000 + 10000 + 200000 + 20000 + 70000) * k, 2000000 * k,
          500000 * k}},
        // As read on a 24 GB machine: 512 kB active of 2.5 GB, which read as 0 %.
        {"multi-generation LRU, nearly all of it inactive",
         "MemTotal:       24000000 kB\nMemFree:        14000000 kB\nMemAvailable:   18000000 kB\n"
         "Buffers:          200000 kB\nCached:          4500000 kB\nSwapCached:            0 kB\n"
         "Active:          1900000 kB\nInactive:        5300000 kB\nActive(anon):        512 kB\n"
         "Inactive(anon):  2650000 kB\nActive(file):    1899488 kB\nInactive(file):  2650000 kB\n"
         "Unevictable:        8000 kB\nMlocked:             0 kB\nSwapTotal:             0 kB\n"
         "SwapFree:              0 kB\nAnonPages:       2500000 kB\nMapped:           600000 kB\n"
         "Shmem:            150000 kB\nKReclaimable:     300000 kB\nSlab:             450000 kB\n"
         "SReclaimable:     300000 kB\nSUnreclaim:       150000 kB\nKernelStack:       18000 kB\n"
         "PageTables:        40000 kB\nHugePages_Total:       0\nHugepagesize:       2048 kB\n",
         {24000000 * k, 6000000 * k, (2500000 + 150000 + 8000 + 150000 + 18000 + 40000) * k, 0, 0}},
        {"no AnonPages line: both anonymous lists",
         "MemTotal: 8000000 kB\nMemAvailable: 4000000 kB\nActive(anon): 100000 kB\nInactive(anon): 900000 kB\n",
         {8000000 * k, 4000000 * k, 1000000 * k, 0, 0}},
        {"never more than is used",
         "MemTotal: 8000000 kB\nMemAvailable: 7500000 kB\nAnonPages: 900000 kB\nShmem: 100000 kB\n",
         {8000000 * k, 500000 * k, 500000 * k, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto memory = LinuxSystemFacts::parseMeminfo(c.text);
        ASSERT_TRUE(memory) << c.name;
        EXPECT_EQ(*memory, c.expected) << c.name;
    }
    EXPECT_FALSE(LinuxSystemFacts::parseMeminfo("MemTotal: 100 kB\n"));  // an old kernel: unavailable
}

TEST(LinuxSystemFacts, ThermalStateFromTheZonesTripPoints) {
    // Temperatures are in thousandths of a degree Celsius, as sysfs gives them: 95000 is 95 °C.
    struct Zone {
        int temp;
        QList<QPair<int, QByteArray>> trips;
    };
    struct Case {
        const char* name;
        QList<Zone> zones;
        ThermalState expected;
    };
    // The type of a reached trip point sets the state: active gives fair, passive serious,
    // critical critical. When several are reached the gravest counts: 91000 is past both 70000
    // (active) and 90000 (passive), so the answer is serious.
    const QList<Case> cases = {
        {"no zones", {}, ThermalState::nominal},
        {"no trips", {{95000, {}}}, ThermalState::nominal},
        {"below every trip", {{40000, {{70000, "active"}, {90000, "passive"}}}}, ThermalState::nominal},
        {"fans on", {{75000, {{70000, "active"}, {90000, "passive"}}}}, ThermalState::fair},
        {"throttling", {{91000, {{70000, "active"}, {90000, "passive"}, {105000, "critical"}}}}, ThermalState::serious},
        {"worst zone wins", {{40000, {{70000, "active"}}}, {106000, {{105000, "critical"}}}}, ThermalState::critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir sys;
        // Made here because the case without zones never calls write(), and should still find an
        // empty thermal folder.
        QDir().mkpath(sys.path() + "/class/thermal");
        for (int z = 0; z < c.zones.size(); ++z) {
            const QString base = sys.path() + QStringLiteral("/class/thermal/thermal_zone%1").arg(z);
            write(base + "/temp", QByteArray::number(c.zones[z].temp) + "\n");
            for (int t = 0; t < c.zones[z].trips.size(); ++t) {
                // This number has no line end while the zone's temperature above has one, so both
                // forms get read.
                write(base + QStringLiteral("/trip_point_%1_temp").arg(t), QByteArray::number(c.zones[z].trips[t].first));
                write(base + QStringLiteral("/trip_point_%1_type").arg(t), c.zones[z].trips[t].second + "\n");
            }
        }
        // The two arguments are the roots of the proc and sys trees; replacing the second keeps
        // this machine's own sensors out of the result.
        EXPECT_EQ(LinuxSystemFacts("/proc", sys.path()).thermalState(), c.expected);
    }
}

TEST(LinuxSystemFacts, ReadsThisMachine) {
    LinuxSystemFacts facts;
    EXPECT_TRUE(facts.cpuTicks());
    // ASSERT rather than EXPECT, because the next line dereferences the answer.
    ASSERT_TRUE(facts.memory());
    EXPECT_GT(facts.memory()->total, 0u);
    ASSERT_TRUE(facts.disk("/"));
    EXPECT_FALSE(facts.disk("/no/such/folder"));
    const ProcessListing listing = facts.processes();
    // The test's own process is the one entry sure to be in the listing, and its name is known
    // from the path of its executable.
    const qint32 self = qint32(QCoreApplication::applicationPid());
    const auto it = std::find_if(listing.processes.begin(), listing.processes.end(),
                                 [&](const ProcessFacts& p) { return p.pid == self; });
    ASSERT_NE(it, listing.processes.end());
    EXPECT_GT(it->residentBytes, 0);
    EXPECT_EQ(it->name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TEST(LinuxSystemFacts, AProcessNameLongerThanTheKernelsIsReadWhole) {
    // The kernel keeps 15 characters of a program's name; the listing shows the whole one.
    QTemporaryDir dir;
    const QString name = "a-program-name-longer-than-fifteen";
    // A link gives an installed program a name of 34 characters. Cut to 15 it would read
    // "a-program-name-", which the last check would catch.
    ASSERT_TRUE(QFile::link("/bin/sleep", dir.filePath(name)));
    QProcess child;
    child.start(dir.filePath(name), {"30"});
    ASSERT_TRUE(child.waitForStarted(scaledWaitMs(30000)));
    const qint32 pid = qint32(child.processId());
    // The child must still be running here: once it has ended its command line can no longer be
    // read. Its 30 seconds of sleep leave time for that, and afterwards the test looks at the
    // listing alone.
    const ProcessListing listing = LinuxSystemFacts().processes();
    child.kill();
    child.waitForFinished(scaledWaitMs(30000));
    const auto it = std::find_if(listing.processes.begin(), listing.processes.end(),
                                 [&](const ProcessFacts& p) { return p.pid == pid; });
    ASSERT_NE(it, listing.processes.end());
    EXPECT_EQ(it->name, name);
}

TEST(UPowerPowerSources, FallbackReadsTheMachinesOwnBatteryAndTheCharger) {
    struct Entry {
        QString name;
        QList<QPair<const char*, QByteArray>> files;
    };
    struct Case {
        const char* name;
        QList<Entry> supplies;
        BatteryStatus expected;
    };
    // Fields not set here keep their defaults and are compared too, so a reader that fills in
    // something extra fails the case.
    BatteryStatus discharging;
    discharging.percent = 42;
    discharging.isOnBattery = true;
    // The kernel gives the time in seconds: 5400 / 60 = 90 minutes.
    discharging.timeRemainingMinutes = 90;
    BatteryStatus charging;
    charging.percent = 42;
    charging.isCharging = true;
    // The mouse case has a supply of type Battery that is discharging at 5 %, yet expects the same
    // default status as a desktop: its scope "Device" marks it as a peripheral's.
    const QList<Case> cases = {
        {"desktop without a battery", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, BatteryStatus{}},
        {"on battery",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "42"}, {"status", "Discharging"}, {"time_to_empty_now", "5400"}}}},
         discharging},
        {"charging",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "42"}, {"status", "Charging"}}}},
         charging},
        {"a mouse's battery is not the machine's",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}}}},
         BatteryStatus{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each supply becomes a folder with one file per pair. A file not listed does not exist,
        // as with time_to_empty_now in the charging case.
        for (const Entry& e : c.supplies)
            for (const auto& [file, text] : e.files) write(dir.path() + "/" + e.name + "/" + file, text + "\n");
        // readSysfs takes the folder that holds the supplies, whereas the constructor used in the
        // next test takes the root above class/power_supply.
        EXPECT_EQ(UPowerPowerSources::readSysfs(dir.path()), c.expected);
    }
}

// Without UPower the files stand in; a machine without a battery of its own is looked at again
// only now and then, since nothing there changes until a battery is plugged in.
TEST(UPowerPowerSources, FallbackPollsOftenOnlyWhileTheMachineHasABattery) {
    // A connection made from a name nobody has opened is not connected, so a UPower running on
    // this machine cannot answer in place of the files.
    const QDBusConnection noBus(QStringLiteral("tolvane-no-such-bus"));
    ASSERT_FALSE(noBus.isConnected());
    const struct {
        const char* name;
        bool battery;
        int expectedPollMs;
    } cases[] = {
        {"laptop", true, UPowerPowerSources::kBatteryPollMs},
        {"desktop", false, UPowerPowerSources::kNoBatteryPollMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        write(root.path() + "/class/power_supply/AC/type", "Mains\n");
        // The laptop's charger is offline so that it counts as running on battery; the desktop's
        // is online.
        write(root.path() + "/class/power_supply/AC/online", c.battery ? "0\n" : "1\n");
        if (c.battery) {
            write(root.path() + "/class/power_supply/BAT0/type", "Battery\n");
            write(root.path() + "/class/power_supply/BAT0/capacity", "42\n");
            write(root.path() + "/class/power_supply/BAT0/status", "Discharging\n");
        }
        UPowerPowerSources power(noBus, root.path());
        // Waits for interval and status together, so the test does not rely on the files having
        // been read when the constructor returns.
        ASSERT_TRUE(waitUntil([&] { return power.fallbackPollMs() == c.expectedPollMs && power.status().isOnBattery == c.battery; }));
        // A machine without a battery reports 100 %, not 0, which would look like an empty one.
        EXPECT_EQ(power.status().percent, c.battery ? 42 : 100);
    }
}
