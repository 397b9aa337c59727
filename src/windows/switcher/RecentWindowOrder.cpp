#include "windows/switcher/RecentWindowOrder.h"

#include "windows/switcher/SwitcherNavigation.h"

#include <algorithm>
#include <limits>

void RecentWindowOrder::chosen(const SwitchableWindow& entry) {
    m_lastWindowID = entry.id;
    remember(SwitcherNavigation::windowID(entry));
}

void RecentWindowOrder::windowActivated(const QString& windowID) {
    // A chosen tab stays the anchor while its own window is the active one.
    if (!m_lastWindowID || !SwitcherNavigation::isWindowOrTab(*m_lastWindowID, windowID)) m_lastWindowID = windowID;
    remember(windowID);
}

void RecentWindowOrder::remember(const QString& windowID) {
    m_recentWindowIDs.removeAll(windowID);
    m_recentWindowIDs.prepend(windowID);
    while (m_recentWindowIDs.size() > kRecentWindowLimit) m_recentWindowIDs.removeLast();
}

void RecentWindowOrder::activated(qint32 pid, bool ownApplication) {
    m_frontmostPid = pid;
    if (ownApplication) return;
    m_recentPIDs.removeAll(pid);
    m_recentPIDs.prepend(pid);
}

void RecentWindowOrder::assumeFrontmost(qint32 pid) {
    if (!m_frontmostPid) m_frontmostPid = pid;
}

QList<RunningAppDescriptor> RecentWindowOrder::ordered(QList<RunningAppDescriptor> apps, qint32 ownPid) const {
    apps.removeIf([ownPid](const RunningAppDescriptor& app) { return app.pid == ownPid; });
    const std::optional<qint32> front = m_frontmostPid;
    auto rank = [this](qint32 pid) {
        const int at = m_recentPIDs.indexOf(pid);
        return at < 0 ? std::numeric_limits<int>::max() : at;
    };
    std::stable_sort(apps.begin(), apps.end(), [&](const RunningAppDescriptor& a, const RunningAppDescriptor& b) {
        if (front && a.pid == *front) return b.pid != *front;
        if (front && b.pid == *front) return false;
        return rank(a.pid) < rank(b.pid);
    });
    for (RunningAppDescriptor& app : apps)
        if (app.name.isEmpty()) app.name = QStringLiteral("Aplikacja");
    return apps;
}
