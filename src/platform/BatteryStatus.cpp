/*
 * Turns the remaining minutes into short text, changing form at 60: 125 gives "2h 5m", 60 "1h 0m",
 * 59 "59m".
 */
#include "platform/BatteryStatus.h"

std::optional<QString> BatteryStatus::formattedTime() const {
    if (!timeRemainingMinutes) return std::nullopt;
    const int minutes = *timeRemainingMinutes;
    if (minutes < 1 || minutes > 1439) return std::nullopt;
    if (minutes >= 60)
        return QString::number(minutes / 60) + "h " + QString::number(minutes % 60) + "m";
    return QString::number(minutes) + "m";
}
