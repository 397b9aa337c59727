/*
 * Maps each alert kind to its stored text, its Polish and English wording and its symbol name.
 * Everything is looked up in one static table: alertEntry() finds the row for a kind, and the
 * small public functions each pick a column from it. The way back, from stored text to a kind,
 * scans the same table, so both directions agree. A new kind needs its own row here as well as its
 * enum value.
 */
#include "system/power/SystemAlertType.h"

namespace {

// The pointers refer to string literals, which live as long as the program. The Polish texts hold
// letters outside ASCII, which is why the lookups convert with fromUtf8().
struct AlertTexts {
    SystemAlertType type;
    const char* raw;
    const char* titlePl;
    const char* titleEn;
    const char* subtitlePl;
    const char* subtitleEn;
    const char* icon;
};

// The one table for raw values, texts and symbols.
const AlertTexts kAlerts[] = {
    {SystemAlertType::uptimeAndSwap, "uptime_and_swap", "Restart systemu i pamięć swap",
     "System Restart & Swap Memory",
     "Powiadamia po wielu dniach pracy bez wyłączania, gdy plik wymiany (swap) zaczyna spowalniać komputer.",
     "Notifies after multiple days of continuous uptime when swap memory begins to degrade responsiveness.",
     "arrow.clockwise.circle"},
    {SystemAlertType::highEnergyUsage, "high_energy_usage", "Drenaż baterii i wysokie zużycie CPU",
     "Battery Drain & High CPU Usage",
     "Wykrywa zawieszone lub przeciążone procesy podczas pracy na baterii, które powodują szybkie rozładowanie.",
     "Detects runaway or hanging processes while running on battery that cause rapid power drain.",
     "bolt.trianglebadge.exclamationmark"},
    {SystemAlertType::lowDiskSpace, "low_disk_space", "Ostrzeżenie o braku miejsca na dysku",
     "Low Disk Space Warning",
     "Ostrzega, gdy wolne miejsce na dysku systemowym (/) spada poniżej 15 GB, zanim zabraknie go programom i systemowi.",
     "Warns when free space on the system disk (/) drops below 15 GB, before programs and the system run out of room.",
     "internaldrive.trianglebadge.exclamationmark"},
    {SystemAlertType::thermalPressure, "thermal_pressure", "Wysoka temperatura procesora",
     "Elevated CPU Temperature",
     "Informuje o osiągnięciu krytycznego progu termicznego i możliwym ograniczeniu taktowania procesora.",
     "Alerts when the computer reaches serious thermal pressure that may trigger CPU throttling.",
     "flame"},
};

const AlertTexts& alertEntry(SystemAlertType type) {
    for (const auto& alert : kAlerts)
        if (alert.type == type) return alert;
    // A kind without a row gets the first one, so callers can use the reference without a check.
    return kAlerts[0];
}

} // namespace

QString systemAlertTypeRawValue(SystemAlertType type) { return QString::fromUtf8(alertEntry(type).raw); }

// The match is exact and case-sensitive: "low_disk_space" gives lowDiskSpace, while
// "Low_Disk_Space" or an empty string gives nullopt.
std::optional<SystemAlertType> systemAlertTypeFromRawValue(const QString& rawValue) {
    for (const auto& alert : kAlerts)
        if (rawValue == QLatin1String(alert.raw)) return alert.type;
    return std::nullopt;
}

// The list is built on the first call and follows the order of the table rows, not that of the
// enum. The returned reference stays valid until the program ends.
const QList<SystemAlertType>& allSystemAlertTypes() {
    static const QList<SystemAlertType> types = [] {
        QList<SystemAlertType> list;
        for (const auto& alert : kAlerts) list << alert.type;
        return list;
    }();
    return types;
}

QString systemAlertTypeTitle(SystemAlertType type, bool isPolish) {
    const auto& alert = alertEntry(type);
    return QString::fromUtf8(isPolish ? alert.titlePl : alert.titleEn);
}

QString systemAlertTypeSubtitle(SystemAlertType type, bool isPolish) {
    const auto& alert = alertEntry(type);
    return QString::fromUtf8(isPolish ? alert.subtitlePl : alert.subtitleEn);
}

QString systemAlertTypeIcon(SystemAlertType type) { return QString::fromUtf8(alertEntry(type).icon); }
