/*
 * Checks how raw counters become the percentages for CPU, memory and disk. The table goes through
 * the pure compute step, which takes two tick samples and the memory and disk facts. The second
 * test goes through a reader, which keeps the previous sample and the last CPU figure between
 * calls, so the order of its reads matters.
 */
#include "support/FakeSystemFacts.h"
#include "system/power/SystemMetricsReader.h"

#include <gtest/gtest.h>

namespace {
constexpr quint64 kGibibyte = 1024ull * 1024 * 1024;
}

TEST(SystemMetricsReader, ComputesShareOfTicksMemoryAndDisk) {
    struct Case {
        const char* name;
        // An empty optional stands for facts that could not be read; in the expected figures it
        // means that the metric is marked unavailable, which is not the same as 0.
        std::optional<CpuTicks> previous, current;
        std::optional<MemoryFacts> memory;
        std::optional<DiskFacts> disk;
        RAMDisplayMode mode;
        std::optional<int> cpu, ram, disk_;
    };
    const MemoryFacts half{16 * kGibibyte, 8 * kGibibyte, 4 * kGibibyte, 0, 0};
    // CPU is the busy part of the tick differences: from 100, 50, 800, 0 to 160, 80, 900, 10 they
    // are 60, 30, 100 and 10, so 100 of 200 ticks give 50. With the same memory facts physical
    // mode gives 8 of 16 GiB, or 50, and pressure mode 4 of 16, or 25. Disk is the used share, so
    // 25 free of 100 gives 75, and more free than total is held at 0.
    const QList<Case> cases = {
        {"busy share", CpuTicks{100, 50, 800, 0}, CpuTicks{160, 80, 900, 10}, half, DiskFacts{100 * kGibibyte, 25 * kGibibyte},
         RAMDisplayMode::physical, 50, 50, 75},
        {"pressure mode", CpuTicks{0, 0, 0, 0}, CpuTicks{0, 0, 10, 0}, half, DiskFacts{100 * kGibibyte, 25 * kGibibyte},
         RAMDisplayMode::pressure, 0, 25, 75},
        {"a wrapped counter counts as zero", CpuTicks{500, 0, 100, 0}, CpuTicks{10, 0, 200, 0}, half, std::nullopt,
         RAMDisplayMode::physical, 0, 50, std::nullopt},
        {"no tick in the window", CpuTicks{1, 1, 1, 1}, CpuTicks{1, 1, 1, 1}, half, std::nullopt,
         RAMDisplayMode::physical, std::nullopt, 50, std::nullopt},
        {"every page in use", std::nullopt, std::nullopt, MemoryFacts{8 * kGibibyte, 8 * kGibibyte, 8 * kGibibyte, 0, 0},
         std::nullopt, RAMDisplayMode::pressure, std::nullopt, 100, std::nullopt},
        {"more free than total", std::nullopt, std::nullopt, std::nullopt, DiskFacts{10 * kGibibyte, 12 * kGibibyte},
         RAMDisplayMode::physical, std::nullopt, std::nullopt, 0},
        {"unreadable memory", std::nullopt, std::nullopt, MemoryFacts{}, DiskFacts{}, RAMDisplayMode::physical,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemMetrics m = SystemMetricsReader::compute(c.previous, c.current, c.memory, c.disk, c.mode);
        // The flag is read before the figure, so a missing metric cannot pass for a real 0.
        EXPECT_EQ(m.cpuAvailable ? std::optional<int>(m.cpuPercent) : std::nullopt, c.cpu);
        EXPECT_EQ(m.memoryAvailable ? std::optional<int>(m.ramPercent) : std::nullopt, c.ram);
        EXPECT_EQ(m.diskAvailable ? std::optional<int>(m.diskPercent) : std::nullopt, c.disk_);
    }
}

TEST(SystemMetricsReader, FirstFigureIsMeasuredOverABaselineAndAShortWindowKeepsTheLastOne) {
    FakeSystemFacts facts;
    // The first read takes two samples, a baseline and one after the pause: 30 busy of 100 ticks
    // is 30. The second read takes the third sample, which equals the one before.
    facts.setTicks({{0, 0, 0, 0}, {30, 0, 70, 0}, {30, 0, 70, 0}});
    int pauses = 0;
    SystemMetricsReader reader([&] { ++pauses; });
    const SystemMetrics first = reader.read(facts, RAMDisplayMode::physical);
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(first.cpuAvailable);
    EXPECT_EQ(first.cpuPercent, 30);
    const SystemMetrics again = reader.read(facts, RAMDisplayMode::physical);
    // A previous sample exists by now, so no second pause is needed.
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(again.cpuPercent, 30);  // no tick counted since: the last figure, not a made-up one
    EXPECT_FALSE(again.memoryAvailable);  // the fake has none

    FakeSystemFacts unreadable;
    SystemMetricsReader fresh([] {});
    EXPECT_FALSE(fresh.read(unreadable, RAMDisplayMode::physical).cpuAvailable);
}
