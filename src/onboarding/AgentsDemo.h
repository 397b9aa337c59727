#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentRateLimit.h"
#include "onboarding/DemoMotion.h"

#include <QList>
#include <QString>
#include <utility>

// The agents demo: quota rings that fill once, a working badge that walks the agents and a banner
// that reports each one as finished.
class AgentsDemo {
public:
    static constexpr int intervalMs = 2400;

    explicit AgentsDemo(QList<AIAgentKind> kinds = {}) : m_kinds(std::move(kinds)) {}

    // A new selection keeps the badge, the banner and the fill where they are.
    void setKinds(QList<AIAgentKind> kinds) { m_kinds = std::move(kinds); }
    // The chosen kinds, or all three when none is chosen.
    QList<AIAgentKind> shown() const;
    int count() const { return int(shown().size()); }

    bool filled() const { return m_filled; }
    bool banner() const { return m_banner; }
    qint64 working() const { return m_working; }
    int workingIndex() const { return int(m_working % count()); }

    // Sample usage: (5-hour used percent, weekly used percent).
    static std::pair<double, double> used(AIAgentKind kind);
    // The ring's two limits; before the rings fill (fill 0) both are fully used, so the ring is empty.
    QList<AgentRateLimit> limits(AIAgentKind kind, double fill) const;
    QList<AgentRateLimit> limits(AIAgentKind kind) const { return limits(kind, m_filled ? 1 : 0); }
    // "71% left" / "71% zostało" (100% before the rings fill).
    QString remaining(AIAgentKind kind) const;
    QString bannerText() const;

    void appear(qint64 nowMs);
    void tick(qint64 nowMs);
    double fill(qint64 nowMs) const { return m_fill.at(nowMs); }
    // 1 while the banner is down, 0 while it is up and out.
    double bannerShown(qint64 nowMs) const { return m_bannerShown.at(nowMs); }
    qint64 restsAt() const { return qMax(m_fill.restsAt(), m_bannerShown.restsAt()); }
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    QList<AIAgentKind> m_kinds;
    bool m_filled = false;
    qint64 m_working = 0;
    bool m_banner = false;
    DemoValue m_fill{0};
    DemoValue m_bannerShown{0};
};
