/*
 * Builds a provisional window list in the order of the running applications, using nothing but the
 * cache passed in.
 */
#include "windows/switcher/SwitcherSnapshot.h"

namespace SwitcherSnapshot {

QList<SwitchableWindow> seed(const QList<RunningAppDescriptor>& apps,
                             const QHash<ApplicationKey, SwitcherSnapshotGroup>& cached, bool includeMinimized) {
    QList<SwitchableWindow> out;
    for (const RunningAppDescriptor& app : apps) {
        const auto group = cached.constFind(app.application);
        // A matching key is not enough: a group cached under another desktopId is ignored.
        if (group != cached.constEnd() && group->app.desktopId == app.desktopId) {
            bool any = false;
            for (const SwitchableWindow& entry : group->windows) {
                if (entry.tab || (entry.minimized && !includeMinimized)) continue;
                out.append(entry);
                any = true;
            }
            // If the filter dropped every cached window, the application still gets its own entry.
            if (any) continue;
        }
        out.append(applicationEntry(app));
    }
    return out;
}

}  // namespace SwitcherSnapshot
