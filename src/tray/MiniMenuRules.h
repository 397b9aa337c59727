#pragma once

#include "core/SystemMetrics.h"
#include "core/VaneSettings.h"
#include "ssh/SSHServer.h"
#include "ssh/ServerHealthStatus.h"

#include <QList>
#include <QString>
#include <optional>

// The drop-down panel's rules that need no widget: gauge colours and texts, the estimated
// height of the mini menu, the SSH quick-connect rows and the dimming texts.
namespace MiniMenuRules {

// ---- gauges ----
enum class GaugeTone { green, yellow, red };
GaugeTone gaugeTone(int value);
// Share of a full turn the arc covers: the value clamped to 0 ... 100, over 100.
double gaugeFraction(int value);
// "42%", or "-" without a reading.
QString gaugeValueText(std::optional<int> value);
QString gaugeAccessibleValue(std::optional<int> value, bool monitoringEnabled);

struct GaugeReading {
    QString title;
    QString symbol;
    std::optional<int> value;
};
// CPU, memory (by the RAM display mode) and disk, in row order; no values without metrics.
QList<GaugeReading> gauges(const std::optional<SystemMetrics>& metrics, RAMDisplayMode ramMode);

// ---- panel height ----
struct HeightInputs {
    MiniMenuConfiguration miniMenu;
    bool showSystemStats = false;
    bool dimmingAvailable = false;  // the dimmer has an external display or may dim the built-in one
    int sshServerCount = 0;
    int pinnedSshServerCount = 0;
};
// The full (not compact) height of the mini menu.
double estimatedMenuHeight(const HeightInputs& inputs);
// Compact when the full height does not fit in the available height.
bool useCompactLayout(double availableHeight, const HeightInputs& inputs);

// ---- SSH quick connect ----
// The pinned servers when any is pinned (the first kMaxSshMenuRows of them), else the first three.
// An import pins every host it adds: a config of thousands would otherwise fill the panel with
// rows far past the screen, each made again at every redraw. The pinned servers past the rows are
// counted in a last row that opens the Servers page.
constexpr int kMaxSshMenuRows = kTrayPanelServerRows;
QList<SSHServer> sshMenuRows(const QList<SSHServer>& servers);
// The pinned servers the rows leave out.
int sshServersNotShown(const QList<SSHServer>& servers);
// "3 more servers…" / "Jeszcze 3 serwery…".
QString sshMoreRowText(int notShown);
// What a reader says of a row: the name and the status the dot shows ("web, online, 12 ms").
QString sshRowAccessibleName(const QString& name, const ServerHealthStatus& status);

// ---- dimming ----
QString dimmingTitle(bool hasExternalDisplay);
// "(2)" with two or more external displays, else empty.
QString dimmingCount(int externalDisplays);
// The slider shows brightness in thousandths: 700 minus the dimming level's, and back.
int sliderValue(double dimLevel);
double dimLevelForSlider(int sliderValue);
QString dimmingAccessibleValue(double dimLevel);
// The dimming level in whole percent, as the accessible value says it.
int dimmingPercent(double dimLevel);

// ---- localhost row ----
QString localhostAccessibleLabel(int activeServers);

}  // namespace MiniMenuRules
