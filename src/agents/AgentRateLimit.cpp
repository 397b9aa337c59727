/*
 * Names a limit window: a label wins, under a day come whole hours (300 minutes give "5 h"), 10080
 * give a week, other lengths whole days.
 */
#include "agents/AgentRateLimit.h"

#include "core/Localization.h"

QString AgentRateLimit::title() const {
    if (label) return *label;
    if (windowMinutes < 1) return QStringLiteral("Limit");
    if (windowMinutes < 1440) return QStringLiteral("%1 h").arg(qMax(1, windowMinutes / 60));
    if (windowMinutes == 10080) return locDirect(QStringLiteral("Tydzień"), QStringLiteral("Week"));
    const QString days = QString::number(windowMinutes / 1440);
    return locDirect(days + QStringLiteral(" dni"), days + QStringLiteral(" days"));
}
