#pragma once

#include <QList>
#include <QString>
#include <optional>

// Which displays follow the display dimmer's master level.
enum class DimmingTargetMode { externalOnly, all, custom };

namespace DimmingTargetModes {
QList<DimmingTargetMode> allCases();
QString rawValue(DimmingTargetMode mode);
std::optional<DimmingTargetMode> fromRawValue(const QString& raw);
// In the interface language of the moment.
QString title(DimmingTargetMode mode);
QString subtitle(DimmingTargetMode mode);
}  // namespace DimmingTargetModes
