#pragma once

#include "agents/AgentQuotaStyle.h"
#include "agents/AgentUsageSnapshot.h"
#include "core/Clock.h"

#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

// One limit's meter: a bar for the quota left and a thin marker for the window's time left, so a
// bar reaching past the marker means headroom.
class AgentQuotaMeter : public QWidget {
    Q_OBJECT
public:
    AgentQuotaMeter(double remaining, std::optional<double> timeLeft, QuotaTone tone, QWidget* parent = nullptr);

    double remaining() const { return m_remaining; }
    const std::optional<double>& timeLeft() const { return m_timeLeft; }
    QuotaTone tone() const { return m_tone; }
    // The bar's width and the marker's left edge at a meter width.
    static qreal fillWidth(double remaining, qreal width) { return remaining * width; }
    static qreal markerLeft(double timeLeft, qreal width) { return qMax(width * timeLeft - 1, 0.0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_remaining;
    std::optional<double> m_timeLeft;
    QuotaTone m_tone;
};

// The full reading of agent limits: per account its logo, name, working state and one meter row
// per limit window, or a sentence on how to get limits. The clock moves the countdowns and
// markers once a minute without new data.
class AgentQuotaDetail : public QWidget {
    Q_OBJECT
public:
    AgentQuotaDetail(QList<AgentAccountUsage> accounts, AgentUsageSnapshot snapshot, bool showsTitle,
                     std::shared_ptr<Clock> clock = nullptr, QWidget* parent = nullptr);

    void setUsage(QList<AgentAccountUsage> accounts, AgentUsageSnapshot snapshot);
    const QList<AgentAccountUsage>& accounts() const { return m_accounts; }
    QDateTime now() const { return m_clock->now(); }

    static constexpr qint64 kTimelineMs = 60000;

private:
    void rebuild();
    void scheduleTick();
    QWidget* section(const AgentAccountUsage& account, const QDateTime& now);
    QWidget* row(const AgentRateLimit& limit, const QDateTime& now, QWidget* parent);
    QWidget* meterRow(const AgentRateLimit& limit, const QDateTime& now, bool showsTitle, QWidget* parent);

    QList<AgentAccountUsage> m_accounts;
    AgentUsageSnapshot m_snapshot;
    bool m_showsTitle;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<Clock::Timer> m_tick;
    QVBoxLayout* m_layout;
};
