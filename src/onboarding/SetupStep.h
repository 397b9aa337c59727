#pragma once

#include "core/VaneSettings.h"

#include <QList>
#include <QString>
#include <optional>

// The steps of the setup wizard, in their full order. Texts are picked in the interface language
// when read.
enum class SetupStep { welcome, profile, switcher, windows, clipboard, agents, awake, developer, menu, cleanup, permissions, ready };

namespace SetupSteps {
const QList<SetupStep>& allCases();
QString rawValue(SetupStep step);
std::optional<SetupStep> fromRawValue(const QString& raw);
QString title(SetupStep step);
QString headline(SetupStep step);
QString subtitle(SetupStep step);
QString symbol(SetupStep step);
// The steps a profile walks through: a student skips the developer and cleanup pages.
QList<SetupStep> stepsFor(UserProfile profile);
}  // namespace SetupSteps
