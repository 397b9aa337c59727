#pragma once

#include "windows/SwitchableWindow.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// One running application handed to the window layer. desktopId is its desktop-file id.
struct RunningAppDescriptor {
    ApplicationKey application;  // a process of this host, else one X client
    QString name;
    std::optional<QString> desktopId;

    bool operator==(const RunningAppDescriptor&) const = default;
};

// The entry that stands for an application whose windows are not listed: "app-<application>".
inline SwitchableWindow applicationEntry(const RunningAppDescriptor& app) {
    SwitchableWindow entry;
    entry.id = QStringLiteral("app-") + QString::number(app.application.number());
    entry.application = app.application;
    entry.appName = app.name;
    entry.title = app.name;
    entry.desktopId = app.desktopId;
    return entry;
}
