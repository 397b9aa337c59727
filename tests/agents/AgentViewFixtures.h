#pragma once

// Accounts, limits and sessions for the usage views' tests, and where their screenshots go.

#include "agents/AgentUsageSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace AgentViewFixtures {

inline const QDateTime kNow(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC);

inline AgentRateLimit limit(const QString& id, int window, double used, std::optional<QDateTime> resets = std::nullopt,
                            std::optional<QString> label = std::nullopt) {
    return AgentRateLimit{id, window, used, resets, kNow, label};
}

// `count` accounts cycling through the kinds, each with a five-hour and a weekly limit.
inline QList<AgentAccountUsage> accounts(int count) {
    QList<AgentAccountUsage> out;
    for (int i = 0; i < count; ++i) {
        AgentAccountUsage a;
        a.kind = AIAgentKinds::allCases()[i % 3];
        a.id = AIAgentKinds::rawValue(a.kind) + ":account-" + QString::number(i);
        a.name = "Account " + QString::number(i);
        a.limits = {limit("5h", 300, 10 * (i % 10), kNow.addSecs(90 * 60)),
                    limit("week", 10080, 5 * i, kNow.addDays(3))};
        out << a;
    }
    return out;
}

inline AgentSession working(const QString& accountID, const QString& project = {}) {
    AgentSession s;
    s.id = accountID + "/session";
    s.accountID = accountID;
    s.project = project;
    s.isWorking = true;
    return s;
}

inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name + ".png");
}

}  // namespace AgentViewFixtures
