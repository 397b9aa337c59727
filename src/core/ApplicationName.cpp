/*
 * Supplies a localized placeholder wherever an application's own name is empty.
 */
#include "core/ApplicationName.h"

#include "core/Localization.h"

namespace ApplicationName {
QString unnamed() { return locDirect(QStringLiteral("Aplikacja"), QStringLiteral("Application")); }

QString orUnnamed(const QString& name) { return name.isEmpty() ? unnamed() : name; }
}  // namespace ApplicationName
