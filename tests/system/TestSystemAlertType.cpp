/*
 * Pins the identifiers and display texts of the system alert types. One table drives the first
 * test in both directions, from type to raw string and back, and fixes the order of the full list.
 * The second samples titles and a subtitle with the Polish flag on or off.
 */
#include "system/power/SystemAlertType.h"

#include <gtest/gtest.h>

TEST(SystemAlertType, RawValuesInOrderAndBack) {
    const std::pair<SystemAlertType, QString> expected[] = {
        {SystemAlertType::uptimeAndSwap, "uptime_and_swap"},
        {SystemAlertType::highEnergyUsage, "high_energy_usage"},
        {SystemAlertType::lowDiskSpace, "low_disk_space"},
        {SystemAlertType::thermalPressure, "thermal_pressure"},
    };
    // Must stop the test on a mismatch, since the loop indexes the list by the table's length.
    ASSERT_EQ(allSystemAlertTypes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& [type, raw] = expected[i];
        EXPECT_EQ(allSystemAlertTypes()[i], type);
        EXPECT_EQ(systemAlertTypeRawValue(type), raw);
        EXPECT_EQ(systemAlertTypeFromRawValue(raw), type);
    }
    // An unknown string gives nullopt, not a default type; the enumerator's own spelling is
    // unknown too, as only the snake_case form is accepted.
    for (const QString& raw : {QString(), QStringLiteral("uptimeAndSwap"), QStringLiteral("FLAME")})
        EXPECT_EQ(systemAlertTypeFromRawValue(raw), std::nullopt) << raw.toStdString();
}

TEST(SystemAlertType, TextsFollowTheLanguageFlag) {
    EXPECT_EQ(systemAlertTypeTitle(SystemAlertType::thermalPressure, true),
              QStringLiteral("Wysoka temperatura procesora"));
    EXPECT_EQ(systemAlertTypeTitle(SystemAlertType::thermalPressure, false),
              QStringLiteral("Elevated CPU Temperature"));
    EXPECT_EQ(systemAlertTypeSubtitle(SystemAlertType::lowDiskSpace, false),
              QStringLiteral("Warns when free space on the system disk (/) drops below 15 GB, before programs "
                             "and the system run out of room."));
    EXPECT_EQ(systemAlertTypeIcon(SystemAlertType::uptimeAndSwap),
              QStringLiteral("arrow.clockwise.circle"));
}
