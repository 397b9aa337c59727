/*
 * Drives a sample agent panel from timestamps supplied by the caller. appear() starts the rings
 * towards their sample figures, and tick() alternately raises the banner and lowers it. Texts
 * follow the flags at once, while the animated values catch up over time.
 */
#include "onboarding/AgentsDemo.h"

#include "core/Localization.h"

#include <QDate>


QList<AIAgentKind> AgentsDemo::shown() const { return m_kinds.isEmpty() ? AIAgentKinds::allCases() : m_kinds; }

std::pair<double, double> AgentsDemo::used(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude:
        return {29, 55};
    case AIAgentKind::Codex:
        return {12, 40};
    case AIAgentKind::Gemini:
        return {40, 18};
    }
    return {20, 30};
}

QList<AgentRateLimit> AgentsDemo::limits(AIAgentKind kind, double fill) const {
    const auto [a, b] = used(kind);
    const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // At fill 0.5 Claude's first limit reads 100 + (29 - 100) * 0.5 = 64.5. The windows are in
    // minutes: 5 hours and 7 days.
    AgentRateLimit hours{QStringLiteral("a"), 300, DemoMotion::mix(100, a, fill), std::nullopt, distantPast, std::nullopt};
    AgentRateLimit week{QStringLiteral("b"), 10080, DemoMotion::mix(100, b, fill), std::nullopt, distantPast, std::nullopt};
    return {hours, week};
}

QString AgentsDemo::remaining(AIAgentKind kind) const {
    const double u = m_filled ? used(kind).first : 0;
    const int r = int(100 - u);
    return QString::number(r) + QStringLiteral("% ") + locDirect(QStringLiteral("zostało"), QStringLiteral("left"));
}

QString AgentsDemo::bannerText() const {
    // workingIndex() wraps again, since setKinds() may have shortened the list after the last
    // tick.
    return AIAgentKinds::displayName(shown().at(workingIndex())) +
           locDirect(QStringLiteral(" skończył pracę · 4 min 12 s"), QStringLiteral(" finished · 4 min 12 s"));
}

void AgentsDemo::appear(qint64 nowMs) {
    m_filled = true;
    m_fill.set(1, nowMs, DemoCurve::easeOut(1.1));
}

void AgentsDemo::tick(qint64 nowMs) {
    if (m_banner) {
        m_banner = false;
        // The badge moves on only in the tick that lowers the banner, so each agent lasts two
        // ticks.
        m_working = (m_working + 1) % count();
    } else {
        m_banner = true;
    }
    m_bannerShown.set(m_banner ? 1 : 0, nowMs, DemoCurve::spring(0.45, 0.8));
}
