#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class AIAgentMonitor;
class AgentQuotaDetail;
class Clock;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SystemMenuSurface;

// The drop-down panel's full agents page: a header with back and refresh, the limit details of
// up to three accounts, and a footer with Settings and the pager. Starts on the first page.
class AIAgentsMenuPage : public QWidget {
    Q_OBJECT
public:
    AIAgentsMenuPage(AIAgentMonitor& monitor, bool compact, std::function<void()> onBack,
                     std::function<void()> onSettings, std::shared_ptr<Clock> clock = nullptr,
                     QWidget* parent = nullptr);

    // The page shown: the requested one, clamped to the last.
    int currentPage() const;
    AgentQuotaDetail* detail() const { return m_detail; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* indicator() const { return m_indicator; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void retranslate();
    void applyGlass();

    AIAgentMonitor& m_monitor;
    bool m_compact;
    std::function<void()> m_onBack;
    std::function<void()> m_onSettings;
    std::shared_ptr<Clock> m_clock;
    int m_page = 0;

    SystemMenuSurface* m_top = nullptr;
    SystemMenuSurface* m_footer = nullptr;
    QVBoxLayout* m_topLayout = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_refresh = nullptr;
    AgentQuotaDetail* m_detail = nullptr;
    QLabel* m_empty = nullptr;
    QToolButton* m_settings = nullptr;
    QWidget* m_pager = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_indicator = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_local = nullptr;
};
