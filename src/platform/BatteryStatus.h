#pragma once

#include <QString>
#include <optional>

// Power-source state, filled by the battery reader every 2 s. No field is checked or clamped.
struct BatteryStatus {
    int percent = 100;
    bool isCharging = false;
    bool isOnBattery = false;
    std::optional<int> timeRemainingMinutes;
    bool isLowPowerMode = false;

    // "2h 5m" / "45m"; absent when unknown or outside 1...1439 minutes.
    std::optional<QString> formattedTime() const;

    bool operator==(const BatteryStatus&) const = default;
};
