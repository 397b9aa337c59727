/*
 * Keeps a record of which windows and applications were used last and sorts running applications
 * by it. Window use comes in through chosen() and windowActivated(), application use through
 * activated(), and ordered() reads the application side.
 */
#include "windows/switcher/RecentWindowOrder.h"

#include "core/ApplicationName.h"
#include "core/StablySorted.h"
#include "windows/switcher/SwitcherNavigation.h"

#include <algorithm>
#include <limits>

void RecentWindowOrder::chosen(const SwitchableWindow& entry) {
    // The anchor keeps the entry's full id, tab part included, while the recent list gets the
    // window's id.
    m_lastWindowID = entry.id;
    remember(SwitcherNavigation::windowID(entry));
}

void RecentWindowOrder::windowActivated(const QString& windowID) {
    // A chosen tab stays the anchor while its own window is the active one.
    if (!m_lastWindowID || !SwitcherNavigation::isWindowOrTab(*m_lastWindowID, windowID)) m_lastWindowID = windowID;
    remember(windowID);
}

void RecentWindowOrder::remember(const QString& windowID) {
    // Removing the id first keeps it in the list once, so repeated use moves it to the front.
    m_recentWindowIDs.removeAll(windowID);
    m_recentWindowIDs.prepend(windowID);
    while (m_recentWindowIDs.size() > kRecentWindowLimit) m_recentWindowIDs.removeLast();
}

void RecentWindowOrder::activated(ApplicationKey application, bool ownApplication) {
    m_frontmostApplication = application;
    if (ownApplication) return;
    m_recentApplications.removeAll(application);
    m_recentApplications.prepend(application);
}

void RecentWindowOrder::assumeFrontmost(ApplicationKey application) {
    if (!m_frontmostApplication) m_frontmostApplication = application;
}

QList<RunningAppDescriptor> RecentWindowOrder::ordered(QList<RunningAppDescriptor> apps, ApplicationKey own) const {
    apps.removeIf([own](const RunningAppDescriptor& app) { return app.application == own; });
    const std::optional<ApplicationKey> front = m_frontmostApplication;
    auto rank = [this](ApplicationKey application) {
        const int at = int(m_recentApplications.indexOf(application));
        // Applications missing from the list share the largest rank and compare as equal.
        return at < 0 ? std::numeric_limits<int>::max() : at;
    };
    apps = stablySorted(std::move(apps), [&](const RunningAppDescriptor& a, const RunningAppDescriptor& b) {
        // The front application precedes every other, but not itself, as a strict weak ordering
        // requires.
        if (front && a.application == *front) return b.application != *front;
        if (front && b.application == *front) return false;
        return rank(a.application) < rank(b.application);
    });
    for (RunningAppDescriptor& app : apps)
        app.name = ApplicationName::orUnnamed(app.name);
    return apps;
}
