/*
 * Decides which health alerts are due for one set of readings and writes their texts. evaluate()
 * goes through uptime, energy, disk and heat in that order and returns whatever passes its switch,
 * its threshold and its cooldown. Two kinds of memory are involved: dates for three of the kinds
 * come from the caller's callback, while energy use is counted and dated per group name in this
 * object. evaluate() does not record that anything was sent, so the caller has to do that, or the
 * same alert comes back at the next evaluation.
 */
#include "system/power/SystemHealthRules.h"

#include "core/DisplayFormat.h"

#include <cmath>

namespace {

QString healthText(bool isPolish, const QString& pl, const QString& en) { return isPolish ? pl : en; }

// A missing or invalid date never holds an alert back. With a cooldown of 86400 s, an alert sent
// 23 hours ago is 82800000 ms old, below 86400000, and still blocks. A date in the future gives a
// negative age and blocks too.
bool coolingDown(const std::optional<QDateTime>& last, const QDateTime& now, qint64 cooldownS) {
    return last && last->isValid() && last->msecsTo(now) < cooldownS * 1000;
}

// An unread total compares unequal to 0, so a failed reading is not taken for a machine without
// swap.
bool hasNoSwap(const HealthReadings& readings) { return readings.swapTotalBytes == quint64(0); }

}  // namespace

SystemHealthRules::SystemHealthRules(QStringList excludedNames) : m_excluded(std::move(excludedNames)) {
    // An empty list stands for these defaults, so it cannot be used to exclude nothing. Names are
    // compared with case, hence the two spellings of the first.
    if (m_excluded.isEmpty())
        m_excluded = {QStringLiteral("Tolvane"), QStringLiteral("tolvane"), QStringLiteral("kernel_task"),
                      QStringLiteral("WindowServer"), QStringLiteral("launchd")};
}

// Units are powers of 1024 although the labels say GB and MB: 2400000000 bytes come out as 2.2 GB,
// and anything below 1073741824 bytes is given in whole MB.
QString SystemHealthRules::formatBytes(quint64 bytes, bool isPolish) {
    constexpr double kMiB = 1024.0 * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    if (bytes >= quint64(kGiB)) return DisplayFormat::decimal(double(bytes) / kGiB, 1, isPolish) + QStringLiteral(" GB");
    return DisplayFormat::decimal(double(bytes) / kMiB, 0, isPolish) + QStringLiteral(" MB");
}

HealthAlert SystemHealthRules::uptimeAlert(int days, std::optional<quint64> swapBytes, bool isPolish) {
    // "od 1 dnia", "od 5 dni"; "1 day", "5 days".
    const LocalizedText d = DisplayFormat::countedText(days, {"dnia", "dni", "dni"}, {"day", "days"});
    const QString s = swapBytes ? formatBytes(*swapBytes, isPolish) : QString();
    return {SystemAlertType::uptimeAndSwap, healthText(isPolish, "Zalecany restart komputera", "Computer Restart Recommended"),
            healthText(isPolish,
                 "Komputer działa bez przerwy od " + d.pl + (swapBytes ? " (pamięć swap: " + s + ")" : QString()) +
                     ". Krótki restart zwolni pamięć RAM i odświeży działanie systemu.",
                 "Your computer has been running continuously for " + d.en + (swapBytes ? " (swap: " + s + ")" : QString()) +
                     ". A quick restart will clear RAM and refresh responsiveness."),
            {}};
}

HealthAlert SystemHealthRules::diskAlert(std::optional<double> freeGB, bool isPolish) {
    // The dash can appear only through testAlert(), because evaluate() asks for this text only
    // when the free space was read.
    const QString x = freeGB ? DisplayFormat::decimal(*freeGB, 1, isPolish) : QStringLiteral("—");
    return {SystemAlertType::lowDiskSpace, healthText(isPolish, "Mało miejsca na dysku", "Low Disk Space"),
            healthText(isPolish,
                 "Na dysku systemowym pozostało tylko " + x +
                     " GB wolnego miejsca. Gdy go zabraknie, programy i system nie zapiszą swoich plików.",
                 "Only " + x + " GB of free space remaining on system drive. When it runs out, programs and the "
                               "system cannot save their files."),
            {}};
}

HealthAlert SystemHealthRules::thermalAlert(ThermalState state, bool isPolish) {
    // Every state other than critical is worded as serious, so callers must pass only states that
    // deserve an alert.
    const QString t = state == ThermalState::critical ? healthText(isPolish, "krytyczny", "critical")
                                                      : healthText(isPolish, "poważny", "serious");
    return {SystemAlertType::thermalPressure, healthText(isPolish, "Wysoka temperatura komputera", "High Computer Temperature"),
            healthText(isPolish,
                 "System zgłasza podwyższony stan termiczny (" + t +
                     "). Taktowanie procesora może zostać ograniczone w celu ochrony podzespołów.",
                 "System reports elevated thermal state (" + t +
                     "). CPU performance may be throttled to protect components."),
            {}};
}

HealthAlert SystemHealthRules::energyAlert(const QString& name, double cpu, bool isPolish) {
    // The fraction is cut off, not rounded: 86.9 is reported as 86.
    const QString c = QString::number(static_cast<qint64>(std::trunc(cpu)));
    return {SystemAlertType::highEnergyUsage,
            healthText(isPolish, "Wysokie zużycie energii: " + name, "High Energy Usage: " + name),
            healthText(isPolish,
                 "Aplikacja " + name + " stale obciąża procesor w " + c +
                     "% od kilku minut i szybko rozładowuje baterię.",
                 name + " has been consuming " + c + "% CPU for several minutes and is draining the battery quickly."),
            name};
}

QList<HealthAlert> SystemHealthRules::evaluate(const VaneSettings& settings, bool isOnBattery, bool isPolish,
                                               const HealthReadings& readings, const QDateTime& now,
                                               const LastSent& lastSent) {
    QList<HealthAlert> out;
    // Without a callback no date is known, so these three kinds have no cooldown.
    const auto last = [&lastSent](SystemAlertType t) { return lastSent ? lastSent(t) : std::nullopt; };

    if (settings.notifyOnLongUptime && readings.uptimeSeconds) {
        // Counts whole days only: 259199 seconds are still 2 days, 259200 are 3.
        const qint64 days = static_cast<qint64>(*readings.uptimeSeconds / 86400.0);
        const quint64 swap = readings.swapUsedBytes.value_or(0);
        // Heavy swap use brings the alert forward. With a threshold of 7 days, a machine up for 4
        // days is due once 2048 MiB of swap are in use, but not at 2047. Swap that could not be
        // read counts as 0 and leaves only the day threshold.
        const bool due = days >= settings.uptimeThresholdDays || (days >= 3 && swap / (1024 * 1024) >= 2048);
        if (due && !coolingDown(last(SystemAlertType::uptimeAndSwap), now, kUptimeCooldownS))
            out << uptimeAlert(int(days), hasNoSwap(readings) ? std::nullopt : std::optional(swap), isPolish);
    }

    // Mains power wipes the counts, so the high readings must build up again after unplugging. On
    // battery, with the check switched off or no groups read, the counts stay as they are.
    if (!isOnBattery) clearCounters();
    else if (settings.notifyOnHighEnergyUsage && readings.groups) evaluateEnergy(*readings.groups, isPolish, now, out);

    // The limit itself is not low: 15.0 gives no alert, 14.9 does.
    if (settings.notifyOnLowDiskSpace && readings.freeDiskGB && *readings.freeDiskGB < 15.0 &&
        !coolingDown(last(SystemAlertType::lowDiskSpace), now, kDiskCooldownS))
        out << diskAlert(readings.freeDiskGB, isPolish);

    if (settings.notifyOnThermalPressure &&
        (readings.thermal == ThermalState::serious || readings.thermal == ThermalState::critical) &&
        !coolingDown(last(SystemAlertType::thermalPressure), now, kThermalCooldownS))
        out << thermalAlert(readings.thermal, isPolish);
    return out;
}

// Counts high readings per group, with a band in between that neither adds nor resets. Below 40%
// the count is forgotten, from 40% to just under 75% it is kept, and from 75% it grows. Readings
// of 80, 60, 90 and 76 therefore count 1, 1, 2, 3, and the fourth raises the alert.
void SystemHealthRules::evaluateEnergy(const QList<ResourceGroup>& groups, bool isPolish, const QDateTime& now,
                                       QList<HealthAlert>& out) {
    for (const ResourceGroup& g : groups) {
        if (m_excluded.contains(g.name)) continue;
        const double sum = g.cpu();
        if (sum < 40 || g.children.isEmpty()) {
            m_highCPU.remove(g.name);
            continue;
        }
        if (sum < 75) continue;
        // operator[] creates a zeroed counter the first time a group is this busy.
        Counter& c = m_highCPU[g.name];
        c.count += 1;
        c.lastCPU = sum;
        if (c.count < 3) continue;
        const auto it = m_lastEnergyAlert.constFind(g.name);
        // The count keeps growing during the cooldown, so a group that is still busy is reported
        // again at the first high reading after it ends.
        if (it != m_lastEnergyAlert.constEnd() && it->msecsTo(now) < kEnergyCooldownS * 1000) continue;
        out << energyAlert(g.name, sum, isPolish);
    }
}

HealthAlert SystemHealthRules::testAlert(SystemAlertType type, bool isPolish, const HealthReadings& readings) {
    switch (type) {
    case SystemAlertType::uptimeAndSwap: {
        // At least one day is shown, even just after a start or when the uptime is unknown; 200000
        // seconds give 2.
        const int days = std::max(1, int(readings.uptimeSeconds.value_or(0) / 86400.0));
        // A sample swap figure where there is swap to speak of; none on a machine without swap.
        const quint64 sample = 2400000000ULL;
        if (hasNoSwap(readings)) return uptimeAlert(days, std::nullopt, isPolish);
        // Smaller real figures are raised to the sample, which reads as 2.2 GB; larger ones are
        // shown as they are.
        return uptimeAlert(days, std::max(readings.swapUsedBytes.value_or(0), sample), isPolish);
    }
    case SystemAlertType::highEnergyUsage:
        return {type, healthText(isPolish, "Wysokie zużycie energii: Firefox", "High Energy Usage: Firefox"),
                healthText(isPolish,
                     "Aplikacja Firefox stale obciąża procesor w 86% od ponad 3 minut i szybko rozładowuje baterię.",
                     "Firefox has been consuming 86% CPU for over 3 minutes and is draining the battery quickly."),
                {}};
    case SystemAlertType::lowDiskSpace: return diskAlert(readings.freeDiskGB, isPolish);
    case SystemAlertType::thermalPressure: return thermalAlert(ThermalState::serious, isPolish);
    }
    // Reached only by a value outside the enum, which yields an alert with empty texts.
    return {};
}
