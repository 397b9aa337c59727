#pragma once

#include "windows/RunningAppDescriptor.h"
#include "windows/SwitchableWindow.h"

#include <QHash>
#include <QList>
#include <optional>

// The last known entries of one application.
struct SwitcherSnapshotGroup {
    RunningAppDescriptor app;
    QList<SwitchableWindow> windows;
    bool operator==(const SwitcherSnapshotGroup&) const = default;
};

// The result of one background read of the switcher.
struct SwitcherDiscovery {
    QList<SwitchableWindow> windows;
    std::optional<QString> focusedID;
    QHash<ApplicationKey, QList<SwitchableWindow>> groups;
};

namespace SwitcherSnapshot {

// The list shown at once while a fresh read runs: each application's cached windows (never
// tabs, minimised ones only when asked) while its key still belongs to the same application,
// else its application entry.
QList<SwitchableWindow> seed(const QList<RunningAppDescriptor>& apps,
                             const QHash<ApplicationKey, SwitcherSnapshotGroup>& cached, bool includeMinimized);

}  // namespace SwitcherSnapshot
