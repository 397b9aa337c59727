#include "app/HubPreferencesModel.h"

#include "app/AppState.h"
#include "cleanup/DiskCleanupView.h"
#include "platform/DesktopOpener.h"
#include "platform/Platform.h"
#include "core/LiquidGlassSettings.h"
#include "preferences/LiquidGlassPreferences.h"
#include "projects/DevelopmentWindowController.h"
#include "projects/ProjectHub.h"
#include "projects/ProjectWorkspaceView.h"
#include "ssh/SSHServersPreferencesView.h"
#include "system/ProcessDashboardView.h"
#include "agents/LiveAIAgentMonitor.h"
#include "system/KeepAwakePreferences.h"
#include "system/SleepPreventer.h"

#include <QFileInfo>
#include <QPointer>

HubPreferencesModel::HubPreferencesModel(AppState& hub, QObject* parent) : PreferencesModel(parent), m_hub(hub) {
    connect(&m_hub, &AppState::changed, this, &PreferencesModel::changed);
    connect(&m_hub, &AppState::isPolishChanged, this, &PreferencesModel::isPolishChanged);
}

PreferencesTab HubPreferencesModel::selectedPreferencesTab() const { return m_hub.selectedPreferencesTab(); }

void HubPreferencesModel::setSelectedPreferencesTab(PreferencesTab tab) { m_hub.setSelectedPreferencesTab(tab); }

const VaneSettings& HubPreferencesModel::settings() const { return m_hub.settings(); }

void HubPreferencesModel::storeSettings(const VaneSettings& settings) {
    m_hub.setSettings(settings);
    m_hub.saveSettings();
}

QWidget* HubPreferencesModel::makePage(PreferencesTab tab) {
    switch (tab) {
    case PreferencesTab::developer:
        return new ProjectWorkspaceView(m_hub.projectHub(), m_hub.projectHub(), m_hub.taskRunner());
    case PreferencesTab::liquidGlass:
        return new LiquidGlassPreferences(LiquidGlassSettings::shared(), m_hub.windowSwitcher());
    case PreferencesTab::diskCleanup:
        return new DiskCleanupView(*m_hub.diskCleanup(), [](const QString& path) {
            if (DesktopOpener* opener = Platform::current().opener) opener->showFolder(QFileInfo(path).path());
        });
    case PreferencesTab::processes:
        return new ProcessDashboardView;
    case PreferencesTab::servers:
        return new SSHServersPreferencesView(m_hub.sshManager());
    case PreferencesTab::powerManagement: {
        AIAgentMonitor* agents = m_hub.agentMonitor();
        KeepAwakePreferences::Inputs inputs;
        inputs.agentMonitoringEnabled = [agents = QPointer<AIAgentMonitor>(agents)] {
            auto* live = dynamic_cast<LiveAIAgentMonitor*>(agents.data());
            return live && live->configuration().enabled;
        };
        inputs.agentChanges = agents;
        return new KeepAwakePreferences(*m_hub.sleepPreventer(), inputs);
    }
    default:
        return nullptr;
    }
}

void HubPreferencesModel::showDevelopmentPanel() {
    if (DevelopmentWindowController* window = m_hub.developmentWindow()) window->showPanel(m_hub.panelModel());
}
