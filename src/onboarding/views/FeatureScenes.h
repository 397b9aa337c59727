#pragma once

#include "agents/AIAgentKind.h"
#include "onboarding/AgentsDemo.h"
#include "onboarding/AwakeDemo.h"
#include "onboarding/CleanupDemo.h"
#include "onboarding/ClipboardDemo.h"
#include "onboarding/DeveloperDemo.h"
#include "onboarding/views/OnboardingKit.h"
#include "onboarding/ReadyDemo.h"

#include <QList>

class AgentQuotaRing;

// The demonstrations of the clipboard, agents, keep-awake, developer, cleanup and ready pages.
// Each paints its demo's state at the moment of its clock; staged() puts it on its stage.

// A history of sample copies that gains a card at the top on every tick.
class ClipboardScene : public DemoScene {
    Q_OBJECT
public:
    explicit ClipboardScene(bool cleanLinks, Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(ClipboardScene* scene, QWidget* parent = nullptr);
    // The page passes a changed choice; the history keeps its place.
    void setCleanLinks(bool on);
    const ClipboardDemo& demo() const { return m_demo; }
    QSize minimumSizeHint() const override { return {420, 230}; }

protected:
    void tick() override;
    void paintScene(QPainter& painter) override;

private:
    ClipboardDemo m_demo;
};

// Quota rings that fill once, a working badge that walks the agents, a banner per finished agent.
class AgentsScene : public DemoScene {
    Q_OBJECT
public:
    explicit AgentsScene(QList<AIAgentKind> kinds, Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(AgentsScene* scene, QWidget* parent = nullptr);
    void setKinds(QList<AIAgentKind> kinds);
    const AgentsDemo& demo() const { return m_demo; }
    QList<AgentQuotaRing*> rings() const { return m_rings; }
    QSize minimumSizeHint() const override { return {420, 230}; }

protected:
    void appear() override;
    void tick() override;
    void paintScene(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    QRegion animatedArea() const override;

private:
    void rebuildRings();
    void placeRings();
    void syncRings();
    QList<qreal> columnWidths() const;

    AgentsDemo m_demo;
    QList<AgentQuotaRing*> m_rings;
};

// A laptop kept awake by a server and an agent, then sleeping normally, in turn.
class AwakeScene : public DemoScene {
    Q_OBJECT
public:
    explicit AwakeScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    const AwakeDemo& demo() const { return m_demo; }
    QSize minimumSizeHint() const override { return {440, 230}; }

protected:
    void appear() override;
    void tick() override;
    void paintScene(QPainter& painter) override;

private:
    AwakeDemo m_demo;
};

// Local servers with pulsing status dots beside three resource gauges.
class DeveloperScene : public DemoScene {
    Q_OBJECT
public:
    explicit DeveloperScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    const DeveloperDemo& demo() const { return m_demo; }
    QSize minimumSizeHint() const override { return {560, 230}; }

protected:
    void appear() override;
    void tick() override;
    void paintScene(QPainter& painter) override;
    QRegion animatedArea() const override;

private:
    QRectF serversColumn() const;
    DeveloperDemo m_demo;
};

// An application dropping into the Trash and the leftovers found after it.
class CleanupScene : public DemoScene {
    Q_OBJECT
public:
    explicit CleanupScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    const CleanupDemo& demo() const { return m_demo; }
    QSize minimumSizeHint() const override { return {420, 230}; }

protected:
    void appear() override;
    void tick() override;
    void paintScene(QPainter& painter) override;

private:
    CleanupDemo m_demo;
};

// A ring and a checkmark that draw themselves once; no loop.
class ReadyScene : public DemoScene {
    Q_OBJECT
public:
    explicit ReadyScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    const ReadyDemo& demo() const { return m_demo; }
    QSize minimumSizeHint() const override { return {200, 180}; }

protected:
    void appear() override;
    void paintScene(QPainter& painter) override;

private:
    ReadyDemo m_demo;
};
