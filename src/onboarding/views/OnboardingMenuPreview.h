#pragma once

#include "onboarding/MenuPreviewModel.h"
#include "onboarding/MenuPreviewMotion.h"

#include <QList>
#include <QWidget>

class AgentQuotaRing;
class Clock;
class DemoLoop;

// A non-interactive mock of the menu panel, 260 wide, drawn from a MenuPreviewInput with sample
// figures where the wizard has no live ones. When the sections, the agents or the servers change
// while it is shown, its cards and its own height move there with a spring on the demo clock
// (at once under reduced motion); frames come only while something moves.
class OnboardingMenuPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = int(MenuPreview::kWidth);

    // `clock` null: the real clock.
    explicit OnboardingMenuPreview(QWidget* parent = nullptr, Clock* clock = nullptr);

    void setInput(const MenuPreviewInput& input);
    const MenuPreviewInput& input() const { return *m_input; }
    // The agent rings as drawn, for tests.
    QList<AgentQuotaRing*> rings() const { return m_rings; }

    // Card rectangles at rest from the top, named "main", "localhost", "agents", "servers", "footer".
    struct Card {
        QString name;
        QRectF rect;
    };
    QList<Card> cards() const;
    // Every piece as drawn at this instant, leaving ones included.
    const QList<MenuPreviewMotion::Drawn>& drawn() const { return m_drawn; }
    bool moving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes the pieces, the height and the rings to where they stand now.
    void sync();
    void placeRings(const MenuPreviewMotion::Drawn* agents);
    void paintCard(QPainter& painter, const MenuPreviewMotion::Drawn& card);
    void paintPart(QPainter& painter, const MenuPreviewMotion::Drawn& part);
    void paintGauges(QPainter& painter, const QRectF& rect, const MenuPreviewInput& input);
    void paintRow(QPainter& painter, const QRectF& rect, const MenuPreview::Row& row);
    void paintDimming(QPainter& painter, const QRectF& rect);
    void paintServer(QPainter& painter, const QRectF& rect, const SSHServer& server, bool divided);
    void paintLocalhost(QPainter& painter, const QRectF& card, const MenuPreviewInput& input);
    void paintAgents(QPainter& painter, const QRectF& card, const MenuPreviewInput& input);
    void paintFooter(QPainter& painter, const QRectF& card);

    MenuPreviewMotion::Input m_input;
    bool m_hasInput = false;
    MenuPreviewMotion m_motion;
    QList<MenuPreviewMotion::Drawn> m_drawn;
    DemoLoop* m_loop;
    QList<AgentQuotaRing*> m_rings;
    QList<AIAgentKind> m_ringKinds;
};
