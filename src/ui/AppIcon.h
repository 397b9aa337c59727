#pragma once

#include "core/VaneSettings.h"

#include <QIcon>
#include <QString>
#include <optional>

// The application icon variants shipped with the program ("AppIcon-light", "AppIcon-dark",
// "AppIcon-dynamic"). The chosen variant becomes the icon of the program's windows and its tray
// item; nothing is written into the installation.
namespace AppIcon {

// The shipped image of that name (PNG, else SVG, among the program's resources); none when absent.
std::optional<QIcon> loadIconImage(const QString& name);

// The image of a choice, as the icon picker shows it. Only the dynamic choice falls back: its
// own picture, else the light one, else the application's current icon.
std::optional<QIcon> iconImage(AppIconChoice choice);

// "AppIcon-dark" or "AppIcon-light": the variant a choice shows while the system is (not) dark.
QString variantName(AppIconChoice choice, bool systemIsDark);

}  // namespace AppIcon
