/*
 * Pure functions that turn readings, settings and server lists into what the mini menu shows:
 * gauge tones and texts, the estimated height, SSH rows, and dimming labels and slider positions.
 * They keep no state of their own, so a result depends on the arguments and, for texts, on the
 * language locDirect picks. Missing readings travel as an empty optional from gauges() to the text
 * functions, which keeps them distinct from a real 0.
 */
#include "tray/MiniMenuRules.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "system/dimming/DimmingLevel.h"
#include "system/dimming/DisplayDimmer.h"

#include <algorithm>
#include <cmath>

namespace MiniMenuRules {

// The limits belong to the higher tone: 74 is green, 75 yellow, 89 yellow and 90 red.
GaugeTone gaugeTone(int value) {
    if (value >= 90) return GaugeTone::red;
    if (value >= 75) return GaugeTone::yellow;
    return GaugeTone::green;
}

// Clamped so the arc never exceeds a full turn: 130 gives 1.0, although gaugeValueText still reads
// 130%.
double gaugeFraction(int value) { return std::clamp(value, 0, 100) / 100.0; }

QString gaugeValueText(std::optional<int> value) {
    return value ? QString::number(*value) + "%" : QStringLiteral("-");
}

// A reading wins over the flag; the flag only explains why there is none.
QString gaugeAccessibleValue(std::optional<int> value, bool monitoringEnabled) {
    if (value) return locDirect(QString::number(*value) + " procent", QString::number(*value) + " percent");
    if (monitoringEnabled) return locDirect("Brak odczytu", "No read");
    return locDirect("Monitorowanie wyłączone", "Monitoring disabled");
}

QList<GaugeReading> gauges(const std::optional<SystemMetrics>& metrics, RAMDisplayMode ramMode) {
    // Gives an empty optional when there are no metrics at all or when the field's own
    // availability flag is false, so one missing source leaves the other gauges intact.
    const auto pick = [&metrics](auto field, bool SystemMetrics::*available) -> std::optional<int> {
        if (!metrics || !((*metrics).*available)) return std::nullopt;
        return (*metrics).*field;
    };
    // Both memory modes share the memoryAvailable flag; only the percentage field differs.
    const auto memory = ramMode == RAMDisplayMode::pressure ? &SystemMetrics::ramPressurePercent
                                                            : &SystemMetrics::ramPhysicalPercent;
    return {
        {QStringLiteral("CPU"), QStringLiteral("cpu"), pick(&SystemMetrics::cpuPercent, &SystemMetrics::cpuAvailable)},
        {locDirect("PAMIĘĆ", "MEM"), QStringLiteral("memorychip"), pick(memory, &SystemMetrics::memoryAvailable)},
        {locDirect("DYSK", "DISK"), QStringLiteral("server.rack"),
         pick(&SystemMetrics::diskPercent, &SystemMetrics::diskAvailable)},
    };
}

// Adds fixed heights for the parts that are switched on, starting from 89. With all six plain rows
// (192), the stats (97), dimming (81), localhost (42) and three SSH rows (98) it comes to 599.
double estimatedMenuHeight(const HeightInputs& in) {
    const MiniMenuConfiguration& m = in.miniMenu;
    double height = 21 + 44 + 16 + 8;
    for (bool row : {m.systemMonitoring, m.windowManagement, m.clipboardHistory, m.keyboardCleaning,
                     m.quitProtection, m.keepAwake})
        if (row) height += 32;
    if (m.systemMonitoring && in.showSystemStats) height += 97;
    if (m.screenDimming && in.dimmingAvailable) height += 81;
    if (m.localhost) height += 34 + 8;
    if (m.sshServers && in.sshServerCount > 0) {
        // Pinned servers replace the full list, as in sshMenuRows: with one pinned out of five,
        // one row is counted, adding 30 + 8.
        const int shown = in.pinnedSshServerCount > 0 ? in.pinnedSshServerCount : in.sshServerCount;
        height += 30 * std::min(shown, 3) + 8;
    }
    return height;
}

// A height exactly equal to the estimate still gets the full layout.
bool useCompactLayout(double availableHeight, const HeightInputs& inputs) {
    return availableHeight < estimatedMenuHeight(inputs);
}

// Pinned servers keep their list order, up to kMaxSshMenuRows. With none pinned, the first three
// are shown, or fewer if the list is shorter.
QList<SSHServer> sshMenuRows(const QList<SSHServer>& servers) {
    QList<SSHServer> pinned;
    for (const SSHServer& server : servers)
        if (server.isPinnedToMenu && pinned.size() < kMaxSshMenuRows) pinned << server;
    if (!pinned.isEmpty()) return pinned;
    return servers.mid(0, 3);
}

// Counts only pinned servers beyond the limit; with none pinned it is 0, even when the fallback
// leaves servers out.
int sshServersNotShown(const QList<SSHServer>& servers) {
    const auto pinned =
        std::count_if(servers.cbegin(), servers.cend(), [](const SSHServer& s) { return s.isPinnedToMenu; });
    return int(std::max<qsizetype>(pinned - kMaxSshMenuRows, 0));
}

QString sshMoreRowText(int notShown) {
    const QString count =
        DisplayFormat::counted(notShown, {"serwer", "serwery", "serwerów"}, {"more server", "more servers"});
    return locDirect("Jeszcze ", "") + count + QString::fromUtf8("…");
}

QString sshRowAccessibleName(const QString& name, const ServerHealthStatus& status) {
    QString state;
    // Only the online state carries a latency.
    switch (status.kind()) {
        case ServerHealthStatus::Kind::online:
            state = locDirect("dostępny, %1 ms", "online, %1 ms").arg(status.latencyMs());
            break;
        case ServerHealthStatus::Kind::offline:
            state = locDirect("niedostępny", "offline");
            break;
        case ServerHealthStatus::Kind::checking:
            state = locDirect("sprawdzanie", "pinging");
            break;
        case ServerHealthStatus::Kind::unknown:
            state = locDirect("nie sprawdzono", "not checked");
            break;
    }
    return name + QStringLiteral(", ") + state;
}

QString dimmingTitle(bool hasExternalDisplay) {
    return hasExternalDisplay ? locDirect("Przyciemnienie ekranu zewnętrznego", "External Screen Dimming")
                              : locDirect("Przyciemnienie ekranu", "Screen Dimming");
}

// The count appears from two displays on, as in (2); zero or one gives an empty string.
QString dimmingCount(int externalDisplays) {
    return externalDisplays >= 2 ? QStringLiteral("(%1)").arg(externalDisplays) : QString();
}

// The slider runs opposite to dimming: zero steps puts it at kMaxSteps, and full steps at 0.
int sliderValue(double dimLevel) { return DimmingLevel::kMaxSteps - DimmingLevel::toSteps(dimLevel); }

// Mirrors sliderValue, so both must change together.
double dimLevelForSlider(int value) { return DimmingLevel::fromSteps(DimmingLevel::kMaxSteps - value); }

// Cut toward zero, not rounded: 0.29 reads 28 (0.29 * 100 is just below 29).
int dimmingPercent(double dimLevel) { return DimmingLevel::percent(dimLevel); }

// Uses the same truncated percentage as dimmingPercent, so 0.29 is announced as 28.
QString dimmingAccessibleValue(double dimLevel) {
    const int n = dimmingPercent(dimLevel);
    return locDirect(QStringLiteral("Przyciemnienie %1 procent").arg(n), QStringLiteral("Dimming %1 percent").arg(n));
}

QString localhostAccessibleLabel(int activeServers) {
    return locDirect(QStringLiteral("Localhost, aktywne serwery: %1").arg(activeServers),
                     QStringLiteral("Localhost, active servers: %1").arg(activeServers));
}

}  // namespace MiniMenuRules
