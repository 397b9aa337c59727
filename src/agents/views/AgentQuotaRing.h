#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentQuotaStyle.h"
#include "agents/AgentRateLimit.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

// The compact gauge of one account: the first limit as the outer ring, the second as the inner
// one, the provider logo in the middle and a green dot while the agent works.
class AgentQuotaRing : public QWidget {
    Q_OBJECT
public:
    AgentQuotaRing(AIAgentKind kind, QList<AgentRateLimit> limits, bool working, qreal diameter,
                   QWidget* parent = nullptr);

    void setUsage(QList<AgentRateLimit> limits, bool working);
    // Sample limits, not a reading (a preview): said so to assistive technology.
    void setSample(bool sample);
    bool sample() const { return m_sample; }

    AIAgentKind kind() const { return m_kind; }
    const QList<AgentRateLimit>& limits() const { return m_limits; }
    bool working() const { return m_working; }
    qreal diameter() const { return m_diameter; }
    // Rings with an arc: the first two limits.
    int arcCount() const { return int(qMin<qsizetype>(m_limits.size(), 2)); }

    struct Geometry {
        qreal line;
        qreal inner;  // clear diameter inside the rings
        qreal logo;
    };
    static Geometry geometry(qreal diameter, int limits);
    static QColor color(QuotaTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void describe();
    void draw(QPainter& painter) const;

    AIAgentKind m_kind;
    QList<AgentRateLimit> m_limits;
    bool m_sample = false;
    bool m_working;
    qreal m_diameter;
    // Rings move with cards and repaint under animated content far more often than their usage
    // changes: the drawing is kept until the usage, palette or pixel ratio changes.
    QPixmap m_picture;
};

