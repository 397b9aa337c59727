#pragma once

#include "platform/ApplicationKey.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// Handle of another application's window (on X11 its window id); opaque outside the window service.
using WindowElement = quint64;

// One thing the user can switch to: a window, a tab inside a window, or an application whose
// windows are not listed. Identified by `id`:
//   window       "<application>-<hash of the window element>"
//   application  "app-<application>"  (title = appName, no window, no tab, not minimized)
// where <application> is the number of its ApplicationKey.
//   tab          "<window id>-tab-<hash of the tab element>"
struct SwitchableWindow {
    QString id;
    ApplicationKey application;
    QString appName;
    QString title;
    std::optional<WindowElement> window;
    std::optional<WindowElement> tab;
    bool minimized = false;
    // The application's desktop-file id, when known.
    std::optional<QString> desktopId;

    bool operator==(const SwitchableWindow&) const = default;
};

// The id of a window entry: the key's number, so ids read and remembered earlier keep their form.
inline QString windowEntryID(ApplicationKey application, WindowElement window) {
    return QString::number(application.number()) + u'-' + QString::number(window);
}
