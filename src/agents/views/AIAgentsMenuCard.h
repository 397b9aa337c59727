#pragma once

#include <QWidget>
#include <functional>

class AIAgentMonitor;
class AgentQuotaRing;
class PlainRowButton;
class QHBoxLayout;
class QLabel;
class SystemMenuSurface;

// The drop-down panel's one-line summary of agent usage: a ring per watched account, "+N" for
// those that do not fit, a working summary and a chevron; one button that runs `onOpen`.
// Takes no space while the monitor has no account for the menu.
class AIAgentsMenuCard : public QWidget {
    Q_OBJECT
public:
    AIAgentsMenuCard(AIAgentMonitor& monitor, bool compact, bool surfaceEnabled, std::function<void()> onOpen,
                     QWidget* parent = nullptr);

    QList<AgentQuotaRing*> rings() const;
    PlainRowButton* button() const { return m_button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AIAgentMonitor& m_monitor;
    bool m_compact;
    std::function<void()> m_onOpen;
    SystemMenuSurface* m_surface;
    PlainRowButton* m_button;
    QHBoxLayout* m_row;
};
