#pragma once

#include "onboarding/MenuPreviewModel.h"

#include <QList>
#include <QWidget>

class AgentQuotaRing;

// A still, non-interactive mock of the menu panel, 260 wide, drawn from a MenuPreviewInput with
// sample figures where the wizard has no live ones. It starts no timer and changes nothing.
class OnboardingMenuPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;

    explicit OnboardingMenuPreview(QWidget* parent = nullptr);

    void setInput(const MenuPreviewInput& input);
    const MenuPreviewInput& input() const { return m_input; }
    // The agent rings as drawn, for tests.
    QList<AgentQuotaRing*> rings() const { return m_rings; }

    // Card rectangles from the top, named "main", "localhost", "agents", "servers", "footer".
    struct Card {
        QString name;
        QRectF rect;
    };
    QList<Card> cards() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void paintMain(QPainter& painter, const QRectF& card);
    void paintLocalhost(QPainter& painter, const QRectF& card);
    void paintAgents(QPainter& painter, const QRectF& card);
    void paintServers(QPainter& painter, const QRectF& card);
    void paintFooter(QPainter& painter, const QRectF& card);

    MenuPreviewInput m_input;
    QList<AgentQuotaRing*> m_rings;
};
