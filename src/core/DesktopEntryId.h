#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The desktop-file id of an application's desktop entry file, without ".desktop": its path under
// an "applications" folder with "/" turned into "-" ("kde4/konsole.desktop" -> "kde4-konsole").
// None unless the text is an application entry.
std::optional<QString> desktopEntryId(const QString& path, const QByteArray& contents);
