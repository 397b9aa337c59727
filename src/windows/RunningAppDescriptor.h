#pragma once

#include "windows/SwitchableWindow.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// One running application handed to the window layer. desktopId is its desktop-file id.
struct RunningAppDescriptor {
    qint32 pid = 0;
    QString name;
    std::optional<QString> desktopId;

    bool operator==(const RunningAppDescriptor&) const = default;
};

// The entry that stands for an application whose windows are not listed: "app-<pid>".
inline SwitchableWindow applicationEntry(const RunningAppDescriptor& app) {
    SwitchableWindow entry;
    entry.id = QStringLiteral("app-") + QString::number(app.pid);
    entry.pid = app.pid;
    entry.appName = app.name;
    entry.title = app.name;
    entry.desktopId = app.desktopId;
    return entry;
}
