#pragma once

#include <QWidget>
#include <memory>

class AIAgentMonitor;
class AgentRingStrip;
class Clock;
class VaneGlassSurface;

// The agents card of the window switcher: the ring strip (34 px rings, 52 px high, with the
// summary, opening after 0.2 s of hover) on the switcher's glass surface. Takes no space while
// the monitor has no account for the switcher.
class AIAgentsSwitcherCard : public QWidget {
    Q_OBJECT
public:
    AIAgentsSwitcherCard(AIAgentMonitor& monitor, bool glassEnabled, std::shared_ptr<Clock> clock = nullptr,
                         QWidget* parent = nullptr);

    static constexpr qint64 kHoverDelayMs = 200;

    bool hovering() const;
    AgentRingStrip* strip() const { return m_strip; }
    VaneGlassSurface* surface() const { return m_surface; }

private:
    void refresh();

    AIAgentMonitor& m_monitor;
    VaneGlassSurface* m_surface;
    AgentRingStrip* m_strip;
};
