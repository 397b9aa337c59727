#include "app/HubPreferencesModel.h"

#include "app/AppState.h"
#include "app/HubShortcutsModel.h"
#include "agents/AIAgentMonitor.h"
#include "agents/AIAgentsPreferences.h"
#include "cleanup/DiskCleanupView.h"
#include "app/HubClipboardPanel.h"
#include "clipboard/ClipboardExtrasPreferences.h"
#include "clipboard/ClipboardFeaturePreferences.h"
#include "platform/DesktopOpener.h"
#include "platform/Platform.h"
#include "core/LiquidGlassSettings.h"
#include "preferences/AboutPage.h"
#include "preferences/AccessPreferencesView.h"
#include "preferences/AppearancePage.h"
#include "preferences/ClipboardHistoryPage.h"
#include "preferences/DeveloperPage.h"
#include "preferences/ExplainedPage.h"
#include "preferences/GeneralPreferencesPage.h"
#include "preferences/HelpPage.h"
#include "preferences/KeyboardShortcutsPage.h"
#include "preferences/LiquidGlassPreferences.h"
#include "preferences/SystemPreferencesPages.h"
#include "tray/DevelopmentWindowController.h"
#include "projects/ProjectHub.h"
#include "projects/ProjectWorkspaceView.h"
#include "platform/DesktopWindows.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "quit/QuitCapsuleWindow.h"
#include "quit/QuitProtectionSettingsView.h"
#include "ssh/SSHServersPreferencesView.h"
#include "system/ProcessDashboardView.h"
#include "system/DisplayDimmingPage.h"
#include "system/OverlayDisplayDimmer.h"
#include "system/KeepAwakePreferences.h"
#include "system/SleepPreventer.h"
#include "windows/WindowSwitcherManager.h"
#include "windows/WindowLayoutPreferences.h"
#include "windows/WindowManager.h"
#include "windows/WindowSwitcherPreferences.h"

#include <QFileInfo>
#include <QVBoxLayout>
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
    case PreferencesTab::developer: {
        auto* workspace = new ProjectWorkspaceView(m_hub.projectHub(), m_hub.projectHub(), m_hub.taskRunner());
        workspace->setApplications(Platform::current().applications);
        return new DeveloperPage(*this, *m_hub.projectHub(), *m_hub.projectHub(), workspace);
    }
    case PreferencesTab::general:
        return new GeneralPreferencesPage(*this, nullptr, Platform::current().applications);
    case PreferencesTab::systemMonitoring:
        return new SystemBatteryPage(*this, m_hub.isDevelopmentPreview() ? nullptr : m_hub.batteryVane(),
                                     m_hub.systemHealthNotifier(), m_hub.isDevelopmentPreview(),
                                     {makeKeepAwakeView(), makeDisplaysView()});
    case PreferencesTab::powerManagement:
        return new PowerManagementPage(*this, makeKeepAwakeView());
    case PreferencesTab::clipboardHistory: {
        auto* page = new ClipboardHistoryPage(*this, *m_hub.clipboardManager(), m_hub.isDevelopmentPreview());
        auto canPaste = [] { return pasteAvailable(Platform::current()); };
        page->setHostedViews(new ClipboardExtrasPreferences(*m_hub.clipboardExtras(), canPaste),
                             new ClipboardFeaturePreferences(*m_hub.clipboardManager(), canPaste));
        return page;
    }
    case PreferencesTab::appearance:
        return new AppearancePage(*this,
                                  new LiquidGlassPreferences(LiquidGlassSettings::shared(), m_hub.windowSwitcher()));
    case PreferencesTab::liquidGlass:
        return new LiquidGlassPreferences(LiquidGlassSettings::shared(), m_hub.windowSwitcher());
    case PreferencesTab::diskCleanup:
        return new ExplainedPage(new DiskCleanupView(*m_hub.diskCleanup(),
                                                     [](const QString& path) {
                                                         if (DesktopOpener* opener = Platform::current().opener)
                                                             opener->showFolder(QFileInfo(path).path());
                                                     }),
                                 ExplainedPage::Explanation::diskCleanup, *this);
    case PreferencesTab::windowManager:
        return new ExplainedPage(makeWindowLayoutView(), ExplainedPage::Explanation::windowLayout, *this);
    case PreferencesTab::displays:
        return new ExplainedPage(makeDisplaysView(), ExplainedPage::Explanation::displays, *this);
    case PreferencesTab::processes:
        return new ProcessDashboardView;
    case PreferencesTab::servers:
        return new SSHServersPreferencesView(m_hub.sshManager());
    case PreferencesTab::windowSwitcher:
        if (WindowSwitcherManager* switcher = m_hub.windowSwitcher(); switcher && switcher->isAvailable())
            return new WindowSwitcherPreferences(
                *switcher, [this] { setSelectedPreferencesTab(PreferencesTab::keyboardShortcuts); },
                [this] { setSelectedPreferencesTab(PreferencesTab::liquidGlass); });
        return nullptr;
    case PreferencesTab::aiAgents:
        return new AIAgentsPreferences(*m_hub.agentMonitor());
    case PreferencesTab::quitProtection:
        return makeQuitProtectionView();
    case PreferencesTab::keyboardShortcuts: {
        auto* shortcuts = new HubShortcutsModel(m_hub.windowSwitcher(), m_hub.clipboardManager(),
                                                m_hub.clipboardExtras(), m_hub.windowManager());
        auto* page = new KeyboardShortcutsPage(*shortcuts, *this);
        shortcuts->setParent(page);
        return page;
    }
    case PreferencesTab::about: {
        AboutPage::Inputs inputs;
        inputs.pasteboard = Platform::current().pasteboard;
        ProjectHub* projects = m_hub.projectHub();
        inputs.openUrl = [projects = QPointer<ProjectHub>(projects)](const QUrl& url) {
            if (projects) projects->openInBrowser(url);
        };
        return new AboutPage(inputs);
    }
    case PreferencesTab::helpFeedback:
        return HelpPage::makePage();
    case PreferencesTab::access: {
        AccessPreferencesView::Inputs inputs;
        inputs.probe = Platform::current().access;
        AppState* hub = &m_hub;
        inputs.clipboardRecording = [hub] { return hub->isClipboardRecordingEnabled(); };
        return new AccessPreferencesView(inputs, *this, *m_hub.projectHub(), *m_hub.projectHub());
    }
    default:
        return nullptr;
    }
}

void HubPreferencesModel::showDevelopmentPanel() {
    if (DevelopmentWindowController* window = m_hub.developmentWindow()) window->showPanel(m_hub.panelModel());
}

void HubPreferencesModel::showOnboardingWindow() { m_hub.showOnboardingWindow(); }

void HubPreferencesModel::applyAppIcon() { m_hub.applyAppIcon(); }

bool HubPreferencesModel::isSystemDarkMode() const { return m_hub.isSystemDarkMode(); }

bool HubPreferencesModel::previewClipboardEnabled() const { return m_hub.previewClipboardEnabled(); }

void HubPreferencesModel::setPreviewClipboardEnabled(bool enabled) { m_hub.setPreviewClipboardEnabled(enabled); }

QWidget* HubPreferencesModel::makeKeepAwakeView() {
    AIAgentMonitor* agents = m_hub.agentMonitor();
    KeepAwakePreferences::Inputs inputs;
    inputs.agentMonitoringEnabled = [agents = QPointer<AIAgentMonitor>(agents)] {
        return agents && agents->configuration().enabled;
    };
    inputs.agentChanges = agents;
    return new KeepAwakePreferences(*m_hub.sleepPreventer(), inputs);
}

QWidget* HubPreferencesModel::makeQuitProtectionView() {
    QuitProtectionPreferences* preferences = m_hub.quitProtectionPreferences();
    if (!preferences) return nullptr;
    QPointer<QuitProtectionManager> manager = m_hub.quitProtection();
    const Platform& platform = Platform::current();
    QuitProtectionSettingsView::Inputs inputs;
    inputs.interceptionWorks = [preferences, manager] { return !preferences->enabled() || (manager && manager->isRunning()); };
    inputs.retryInterception = [manager] {
        if (manager) manager->syncState();
    };
    inputs.activeApplicationId = [windows = platform.desktopWindows]() -> std::optional<QString> {
        if (!windows) return std::nullopt;
        const auto active = windows->activeWindow();
        return active ? std::optional<QString>(active->appId) : std::nullopt;
    };
    inputs.makeCapsule = [] { return std::make_unique<QuitCapsuleWindow>(); };
    inputs.applications = platform.applications;
    return new QuitProtectionSettingsView(*preferences, std::move(inputs));
}

QWidget* HubPreferencesModel::makeDisplaysView() {
    auto* dimmer = qobject_cast<OverlayDisplayDimmer*>(m_hub.displayDimmer());
    return dimmer ? new DisplayDimmingPage(*dimmer) : nullptr;
}

QWidget* HubPreferencesModel::makeWindowLayoutView() {
    WindowManager* manager = m_hub.windowManager();
    if (!manager) return nullptr;
    QPointer<WindowSwitcherManager> switcher = m_hub.windowSwitcher();
    auto* page = new WindowLayoutPreferences(*manager, [switcher] { return switcher && switcher->isTrusted(); });
    if (switcher)
        QObject::connect(switcher.data(), &WindowSwitcherManager::changed, page, &WindowLayoutPreferences::refreshTrust);
    return page;
}
