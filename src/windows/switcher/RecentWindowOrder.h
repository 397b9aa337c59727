#pragma once

#include "windows/RunningAppDescriptor.h"
#include "windows/SwitchableWindow.h"

#include <QList>
#include <QStringList>
#include <optional>

// The switcher's memory of use: the windows active last (chosen in the switcher or activated by
// any other means) and the applications brought to the front last, most recent first. Main thread.
class RecentWindowOrder {
public:
    static constexpr int kRecentWindowLimit = 80;

    QStringList recentWindowIDs() const { return m_recentWindowIDs; }
    QList<ApplicationKey> recentApplications() const { return m_recentApplications; }
    std::optional<ApplicationKey> frontmostApplication() const { return m_frontmostApplication; }
    std::optional<QString> lastWindowID() const { return m_lastWindowID; }

    // A committed entry: a tab is remembered as its window.
    void chosen(const SwitchableWindow& entry);
    // A window became active, whatever activated it (a click, the window manager, the switcher).
    void windowActivated(const QString& windowID);
    // An application came to the front; the program itself is in front but not remembered.
    void activated(ApplicationKey application, bool ownApplication);
    // The first application read, when none is known to be in front yet.
    void assumeFrontmost(ApplicationKey application);
    // Running applications without this program, the frontmost first, then the recent ones.
    QList<RunningAppDescriptor> ordered(QList<RunningAppDescriptor> apps, ApplicationKey own) const;

private:
    void remember(const QString& windowID);

    QStringList m_recentWindowIDs;
    QList<ApplicationKey> m_recentApplications;
    std::optional<ApplicationKey> m_frontmostApplication;
    std::optional<QString> m_lastWindowID;
};
