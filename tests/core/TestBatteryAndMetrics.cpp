/*
 * Checks the limits applied to the battery's remaining time and to system percentages.
 */
#include "platform/BatteryStatus.h"
#include "core/SystemMetrics.h"

#include <gtest/gtest.h>

TEST(BatteryStatus, FormattedTime) {
    struct Case { std::optional<int> minutes; std::optional<QString> expected; };
    // The range that gives a text is 1 to 1439 minutes; zero, a negative and a full day give none.
    // 125 minutes is 2 hours and 5 left over, written 2h 5m without padding.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {1440, std::nullopt}, {-5, std::nullopt},
        {1, QString("1m")}, {59, QString("59m")}, {60, QString("1h 0m")}, {125, QString("2h 5m")},
        {1439, QString("23h 59m")},
    };
    for (const auto& c : cases) {
        BatteryStatus s;
        s.timeRemainingMinutes = c.minutes;
        EXPECT_EQ(s.formattedTime(), c.expected) << c.minutes.value_or(-999);
    }
}

TEST(SystemMetrics, PercentagesAreClampedSizesAreNot) {
    // Percentages move to the nearest end of 0 to 100, so 150 becomes 100 and -3 becomes 0, but
    // the free disk size stays at -2.
    SystemMetrics m(150, 9.5, 16.0, -1, 101, 50, -3, -2.0);
    EXPECT_EQ(m.cpuPercent, 100);
    EXPECT_EQ(m.ramPhysicalPercent, 0);
    EXPECT_EQ(m.ramPressurePercent, 100);
    EXPECT_EQ(m.ramPercent, 50);
    EXPECT_EQ(m.diskPercent, 0);
    EXPECT_DOUBLE_EQ(m.ramUsedGB, 9.5);
    EXPECT_DOUBLE_EQ(m.diskFreeGB, -2.0);
}
