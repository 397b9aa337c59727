#pragma once

#include <QList>
#include <QString>
#include <optional>

// Sections of the development window, stored by raw value.
enum class ActiveViewSection { Projects, Windows, Clipboard, Tools };

namespace ActiveViewSections {
QString rawValue(ActiveViewSection section);
std::optional<ActiveViewSection> fromRawValue(const QString& raw);
QList<ActiveViewSection> allCases();
QString title(ActiveViewSection section);
}  // namespace ActiveViewSections
