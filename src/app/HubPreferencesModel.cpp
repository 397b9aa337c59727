/*
 * Builds the preferences pages from the hub's features and relays settings, tab selection and
 * window requests to AppState. makePage() is the centre: it picks a page by tab and uses the
 * private make…View() helpers for views that need optional features or are shown on more than one
 * page. Pages get their data through references, pointers and small callbacks, so a callback that
 * may run after its feature is gone holds a QPointer or checks for null.
 */
#include "app/HubPreferencesModel.h"

#include "app/AppState.h"
#include "app/HubShortcutsModel.h"
#include "agents/AIAgentMonitor.h"
#include "agents/views/AIAgentsPreferences.h"
#include "cleanup/views/DiskCleanupView.h"
#include "app/HubClipboardPanel.h"
#include "clipboard/views/ClipboardExtrasPreferences.h"
#include "clipboard/views/ClipboardFeaturePreferences.h"
#include "platform/DesktopOpener.h"
#include "platform/Platform.h"
#include "core/LiquidGlassSettings.h"
#include "preferences/views/AboutPage.h"
#include "preferences/views/AccessPreferencesView.h"
#include "preferences/views/AppearancePage.h"
#include "preferences/views/ClipboardHistoryPage.h"
#include "preferences/views/DeveloperPage.h"
#include "preferences/views/ExplainedPage.h"
#include "preferences/views/GeneralPreferencesPage.h"
#include "preferences/views/HelpPage.h"
#include "preferences/views/KeyboardShortcutsPage.h"
#include "preferences/views/LiquidGlassPreferences.h"
#include "preferences/views/SystemPreferencesPages.h"
#include "tray/DevelopmentWindowController.h"
#include "projects/ProjectHub.h"
#include "projects/views/ProjectWorkspaceView.h"
#include "platform/DesktopWindows.h"
#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "quit/views/QuitCapsuleWindow.h"
#include "quit/views/QuitProtectionSettingsView.h"
#include "ssh/views/SSHServersPreferencesView.h"
#include "system/power/views/ProcessDashboardView.h"
#include "system/dimming/views/DisplayDimmingPage.h"
#include "system/keepawake/views/KeepAwakePreferences.h"
#include "system/keepawake/SleepPreventer.h"
#include "windows/switcher/WindowSwitcherManager.h"
#include "windows/layouts/views/WindowLayoutPreferences.h"
#include "windows/layouts/WindowManager.h"
#include "windows/switcher/views/WindowSwitcherPreferences.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QPointer>

HubPreferencesModel::HubPreferencesModel(AppState& hub, QObject* parent) : PreferencesModel(parent), m_hub(hub) {
    // The hub's general state signal comes out here under another name, changed; the language
    // signal keeps its own.
    connect(&m_hub, &AppState::stateChanged, this, &PreferencesModel::changed);
    connect(&m_hub, &AppState::isPolishChanged, this, &PreferencesModel::isPolishChanged);
}

PreferencesTab HubPreferencesModel::selectedPreferencesTab() const { return m_hub.selectedPreferencesTab(); }

void HubPreferencesModel::setSelectedPreferencesTab(PreferencesTab tab) { m_hub.setSelectedPreferencesTab(tab); }

const VaneSettings& HubPreferencesModel::settings() const { return m_hub.settings(); }

void HubPreferencesModel::storeSettings(const VaneSettings& settings) {
    // The hub must hold the new values before saveSettings() runs, because that call is given
    // nothing to write.
    m_hub.setSettings(settings);
    m_hub.saveSettings();
}

// Creates a new widget on every call that yields a page and keeps no pointer to it, so the caller
// takes it over. Null is a regular answer: for a tab without a case, an unavailable window
// switcher or missing quit preferences.
QWidget* HubPreferencesModel::makePage(PreferencesTab tab) {
    switch (tab) {
    case PreferencesTab::developer: {
        // One ProjectHub fills two parameters here and again in the page below, so workspace and
        // page act on the same projects.
        auto* workspace = new ProjectWorkspaceView(m_hub.features().projects.hub, m_hub.features().projects.hub,
                                                   m_hub.features().projects.tasks);
        workspace->setApplications(Platform::current().applications);
        return new DeveloperPage(*this, *m_hub.features().projects.hub, *m_hub.features().projects.hub, workspace);
    }
    case PreferencesTab::general:
        return new GeneralPreferencesPage(*this, nullptr, Platform::current().applications);
    case PreferencesTab::systemMonitoring:
        // In a development preview the battery is withheld as null, while the health object is
        // passed either way. The two hosted views are made afresh for this page, because a widget
        // can have only one parent and other tabs show the same kinds of view; the displays view
        // may be null.
        return new SystemBatteryPage(*this, m_hub.isDevelopmentPreview() ? nullptr : m_hub.features().system.battery,
                                     m_hub.features().system.health, m_hub.isDevelopmentPreview(),
                                     {makeKeepAwakeView(), makeDisplaysView()});
    case PreferencesTab::powerManagement:
        return new PowerManagementPage(*this, makeKeepAwakeView());
    case PreferencesTab::clipboardHistory: {
        auto* page = new ClipboardHistoryPage(*this, *m_hub.features().clipboard.manager, m_hub.isDevelopmentPreview());
        // Looks up the platform when called, not when the page is built, so the answer follows the
        // current ability to paste. Both hosted views get a copy.
        auto canPaste = [] { return pasteAvailable(Platform::current()); };
        page->setHostedViews(new ClipboardExtrasPreferences(*m_hub.features().clipboard.extras, canPaste),
                             new ClipboardFeaturePreferences(*m_hub.features().clipboard.manager, canPaste));
        return page;
    }
    case PreferencesTab::appearance:
        return new AppearancePage(*this,
                                  new LiquidGlassPreferences(LiquidGlassSettings::shared(), m_hub.features().windows.switcher));
    case PreferencesTab::liquidGlass:
        return new LiquidGlassPreferences(LiquidGlassSettings::shared(), m_hub.features().windows.switcher);
    case PreferencesTab::diskCleanup:
        return new ExplainedPage(new DiskCleanupView(*m_hub.features().cleanup.disk,
                                                     [](const QString& path) {
                                                         // Opens the folder that contains the item, not the
                                                         // item itself: for /home/a/cache/x.tmp it shows
                                                         // /home/a/cache. Without an opener the request does
                                                         // nothing.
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
        return new SSHServersPreferencesView(m_hub.features().ssh);
    case PreferencesTab::windowSwitcher:
        // Both tests are needed: a switcher object can exist and still report itself unavailable.
        // The two callbacks capture this model and move the selection to another tab, so the model
        // must outlive the page.
        if (WindowSwitcherManager* switcher = m_hub.features().windows.switcher; switcher && switcher->isAvailable())
            return new WindowSwitcherPreferences(
                *switcher, [this] { setSelectedPreferencesTab(PreferencesTab::keyboardShortcuts); },
                [this] { setSelectedPreferencesTab(PreferencesTab::liquidGlass); });
        return nullptr;
    case PreferencesTab::aiAgents:
        return new AIAgentsPreferences(*m_hub.features().agents);
    case PreferencesTab::quitProtection:
        return makeQuitProtectionView();
    case PreferencesTab::keyboardShortcuts: {
        // The page takes the model by reference, so the model has to be created first and can get
        // its parent only afterwards.
        auto* shortcuts = new HubShortcutsModel(m_hub.features().windows.switcher, m_hub.features().clipboard.manager,
                                                m_hub.features().clipboard.extras, m_hub.features().windows.manager);
        auto* page = new KeyboardShortcutsPage(*shortcuts, *this);
        // Ties the model's life to the page. Children are deleted in the QWidget base destructor,
        // after the page's own destructor body, so the reference stays valid until then; without
        // this line the model would leak.
        shortcuts->setParent(page);
        return page;
    }
    case PreferencesTab::about: {
        AboutPage::Inputs inputs;
        inputs.pasteboard = Platform::current().pasteboard;
        ProjectHub* projects = m_hub.features().projects.hub;
        // The guarded pointer turns a link click into a no-op once the project hub has been
        // destroyed.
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
        // Capturing the hub's address instead of this keeps the callback independent of the
        // model's lifetime; only the hub has to outlive it.
        AppState* hub = &m_hub;
        inputs.clipboardRecording = [hub] { return hub->isClipboardRecordingEnabled(); };
        return new AccessPreferencesView(inputs, *this, *m_hub.features().projects.hub, *m_hub.features().projects.hub);
    }
    default:
        return nullptr;
    }
}

void HubPreferencesModel::showDevelopmentPanel() {
    // Does nothing when the hub has no development window; otherwise that window shows the hub's
    // own panel model.
    if (DevelopmentWindowController* window = m_hub.features().developmentWindow) window->showPanel(m_hub.panelModel());
}

void HubPreferencesModel::showOnboardingWindow() { m_hub.showOnboardingWindow(); }

void HubPreferencesModel::applyAppIcon() { m_hub.applyAppIcon(); }

bool HubPreferencesModel::isSystemDarkMode() const { return m_hub.isSystemDarkMode(); }

bool HubPreferencesModel::previewClipboardEnabled() const { return m_hub.previewClipboardEnabled(); }

void HubPreferencesModel::setPreviewClipboardEnabled(bool enabled) { m_hub.setPreviewClipboardEnabled(enabled); }

// Used by both the system monitoring and the power management page, each call giving a separate
// view.
QWidget* HubPreferencesModel::makeKeepAwakeView() {
    AIAgentMonitor* agents = m_hub.features().agents;
    KeepAwakePreferences::Inputs inputs;
    // Answers false when there is no agent monitor or it has been destroyed since, so the view can
    // ask at any time.
    inputs.agentMonitoringEnabled = [agents = QPointer<AIAgentMonitor>(agents)] {
        return agents && agents->configuration().enabled;
    };
    auto* view = new KeepAwakePreferences(*m_hub.features().system.keepAwake, inputs);
    // Refreshes the view whenever the monitor changes. Qt drops the connection when either object
    // is destroyed, so nothing has to be disconnected by hand.
    if (agents) QObject::connect(agents, &AIAgentMonitor::changed, view, &KeepAwakePreferences::refresh);
    return view;
}

QWidget* HubPreferencesModel::makeQuitProtectionView() {
    QuitProtectionPreferences* preferences = m_hub.features().quit.preferences;
    // Without preferences there is nothing to edit, and makePage() passes this null on to its
    // caller.
    if (!preferences) return nullptr;
    // The manager is optional, unlike the preferences: the page is still built without it, and the
    // callbacks below test the guarded pointer each time.
    QPointer<QuitProtectionManager> manager = m_hub.features().quit.protection;
    const Platform& platform = Platform::current();
    QuitProtectionSettingsView::Inputs inputs;
    // Protection that is switched off counts as working, since nothing needs intercepting.
    // Switched on, it works only with a running manager: enabled with no manager gives false,
    // disabled with no manager gives true. The preferences are captured as a plain pointer and
    // must outlive the view.
    inputs.interceptionWorks = [preferences, manager] { return !preferences->enabled() || (manager && manager->isRunning()); };
    inputs.retryInterception = [manager] {
        if (manager) manager->syncState();
    };
    inputs.protection = manager;
    // The return type is spelled out because the branches return nullopt and an optional, which
    // could not be deduced as one type. No window service and no active window give the same empty
    // answer.
    inputs.activeApplicationId = [windows = platform.desktopWindows]() -> std::optional<QString> {
        if (!windows) return std::nullopt;
        const auto active = windows->activeWindow();
        return active ? std::optional<QString>(active->appId) : std::nullopt;
    };
    // Each call makes a new capsule owned by the caller, using the displays the platform reports
    // at that time.
    inputs.makeCapsule = [] { return std::make_unique<QuitCapsuleWindow>(Platform::current().displays); };
    inputs.applications = platform.applications;
    return new QuitProtectionSettingsView(*preferences, std::move(inputs));
}

QWidget* HubPreferencesModel::makeDisplaysView() {
    DisplayDimmer* dimmer = m_hub.features().system.dimmer;
    // Null without a dimmer, so whoever hosts this view has to accept a missing one.
    return dimmer ? new DisplayDimmingPage(*dimmer) : nullptr;
}

QWidget* HubPreferencesModel::makeWindowLayoutView() {
    WindowManager* manager = m_hub.features().windows.manager;
    if (!manager) return nullptr;
    QPointer<WindowSwitcherManager> switcher = m_hub.features().windows.switcher;
    // The trust shown on the layout page is the switcher's, not the layout manager's. A missing or
    // destroyed switcher reads as not trusted.
    auto* page = new WindowLayoutPreferences(*manager, [switcher] { return switcher && switcher->isTrusted(); });
    // Without a switcher the trust answer can't change, so there is nothing to listen to.
    if (switcher)
        QObject::connect(switcher.data(), &WindowSwitcherManager::changed, page, &WindowLayoutPreferences::refreshTrust);
    return page;
}
