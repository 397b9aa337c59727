#pragma once

#include "agents/AgentUsageSnapshot.h"
#include "core/Clock.h"
#include "core/DemoLoop.h"
#include "ui/MotionEffect.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AIAgentMonitor;
class AgentQuotaDetail;
class AgentQuotaRing;
class QHBoxLayout;
class QVBoxLayout;

// A one-line strip of quota rings that opens into the full detail while the pointer rests on it:
// it opens after `hoverDelayMs` (at once when 0) and closes 0.12 s after the pointer leaves; each
// enter or leave cancels the change still pending, so only the last movement counts. The detail
// comes up from the bottom edge while the rings leave through the top, both fading (and back the
// other way on closing), and the strip's height follows on the same spring of the strip's clock;
// under reduced motion the change is immediate. Frames run only while it moves.
class AgentRingStrip : public QWidget {
    Q_OBJECT
public:
    AgentRingStrip(AIAgentMonitor& monitor, QList<AgentAccountUsage> accounts, qreal diameter, int height,
                   bool summary, qint64 hoverDelayMs, std::shared_ptr<Clock> clock = nullptr,
                   QWidget* parent = nullptr);

    static constexpr qint64 kCloseDelayMs = 120;
    static constexpr int kDetailAccounts = 4;

    void setAccounts(QList<AgentAccountUsage> accounts);
    bool expanded() const { return m_expanded; }
    // What the pointer does: true when it enters the strip, false when it leaves.
    void hover(bool inside);
    bool hasPendingChange() const { return m_hoverTask != nullptr; }
    QList<AgentQuotaRing*> rings() const;
    AgentQuotaDetail* detail() const { return m_detail; }
    // How the shown content stands in an opening or closing change (at rest: unmoved).
    MotionEffect::Look contentLook() const;
    bool moving() const { return m_loop->animating(); }

signals:
    void expandedChanged(bool expanded);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setExpanded(bool expanded, bool animated = true);
    void rebuild();
    void motionFrame();
    // Lets the layout size the strip and its content again.
    void releaseHeight();
    MotionEffect::Look entering(double t) const;
    MotionEffect::Look leaving(double t) const;

    AIAgentMonitor& m_monitor;
    QList<AgentAccountUsage> m_accounts;
    qreal m_diameter;
    int m_height;
    bool m_summary;
    qint64 m_hoverDelayMs;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<Clock::Timer> m_hoverTask;
    bool m_expanded = false;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    AgentQuotaDetail* m_detail = nullptr;
    DemoLoop* m_loop = nullptr;
    DemoValue m_change{1};
    QPointer<MotionEffect> m_effect;
    int m_enteringHeight = 0;
    int m_leavingHeight = 0;
    int m_fromHeight = 0;
    QPointer<QWidget> m_heldContent;
    int m_heldContentMinimum = 0;
};
