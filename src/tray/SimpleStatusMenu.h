#pragma once

#include "tray/MiniMenuSwitches.h"
#include "core/SystemMetrics.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class StatusPanelModel;
class MenuMetricGauge;
#include "tray/MenuPresentation.h"
class ProjectActions;
class QCheckBox;
class QLabel;
class DimmingSlider;
class QToolButton;
class QVBoxLayout;

// The mini menu of the drop-down panel: gauges, feature switches and dimming in the main card,
// the localhost row, SSH quick connect and the footer. With a presentation it leaves the
// localhost page to its host; without one it shows that page itself.
class SimpleStatusMenu : public QWidget {
    Q_OBJECT
public:
    SimpleStatusMenu(StatusPanelModel* state, bool compact, MenuPresentation* navigation, ProjectActions* actions,
                     QWidget* parent = nullptr);

    bool compact() const { return m_compact; }
    bool localhostVisible() const;
    void setLocalhostVisible(bool visible);
    bool agentsVisible() const { return m_showingAgents; }
    void setAgentsVisible(bool visible);
    // The page shown now: the mini menu page or the localhost page.
    QWidget* currentPage() const { return m_page; }
    // The figures the gauges show: none unless monitoring is fully on and real readings exist.
    std::optional<SystemMetrics> metrics() const;

private:
    void refresh();
    void rebuild();
    QString structureKey() const;
    QWidget* buildMenuPage();
    QWidget* buildMainCard();
    QWidget* buildLocalhostRow();
    QWidget* buildSshCard();
    QWidget* buildFooter();
    bool dimmingAvailable() const;
    bool surfaceEnabled() const;

    StatusPanelModel* m_state;
    bool m_compact;
    QPointer<MenuPresentation> m_navigation;
    ProjectActions* m_actions;
    bool m_localLocalhost = false;
    bool m_showingAgents = false;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_page = nullptr;
    QString m_key;
    QList<MenuMetricGauge*> m_gauges;
    QHash<int, QCheckBox*> m_switches;
    DimmingSlider* m_slider = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_localhostRow = nullptr;
    // The SSH rows, whose dots and spoken status follow the health checks without a rebuild.
    struct SshRow {
        QToolButton* button;
        QWidget* dot;
        QUuid id;
        QString name;
    };
    QList<SshRow> m_sshRows;
    // Why the last Connect opened no terminal, under the SSH rows.
    QLabel* m_sshFailure = nullptr;
};
