/*
 * Answers the status panel's reads and requests by forwarding them to the AppState given at
 * construction, keeping no copy of settings or state. Features are looked up through features() on
 * each call, so a getter returns the pointer the hub holds at that moment. News travels the other
 * way through two connections made in the constructor.
 */
#include "app/HubPanelModel.h"

#include "app/AppState.h"
#include "projects/ProjectHub.h"

HubPanelModel::HubPanelModel(AppState& hub, QObject* parent) : StatusPanelModel(parent), m_hub(hub) {
    // Signal to signal: the model re-emits the hub's change, so a listener needs to know only
    // StatusPanelModel.
    connect(&m_hub, &AppState::stateChanged, this, &StatusPanelModel::stateChanged);
    connect(&m_hub, &AppState::appIconChanged, this, &StatusPanelModel::appIconChanged);
}

const VaneSettings& HubPanelModel::settings() const { return m_hub.settings(); }

void HubPanelModel::storeSettings(const VaneSettings& settings) {
    // Set before save: saveSettings() takes no argument, so the new values must already be in the
    // hub.
    m_hub.setSettings(settings);
    m_hub.saveSettings();
}

bool HubPanelModel::isClipboardRecordingEnabled() const { return m_hub.isClipboardRecordingEnabled(); }
void HubPanelModel::setClipboardRecordingEnabled(bool enabled) { m_hub.setClipboardRecordingEnabled(enabled); }
bool HubPanelModel::isDevelopmentPreview() const { return m_hub.isDevelopmentPreview(); }
PreferencesTab HubPanelModel::selectedPreferencesTab() const { return m_hub.selectedPreferencesTab(); }
void HubPanelModel::showPreferencesWindow(PreferencesTab tab) { m_hub.showPreferencesWindow(tab); }
// Needs an existing project hub, since it calls through the pointer instead of passing it on.
QString HubPanelModel::menuBarTitle() const { return m_hub.features().projects.hub->menuBarTitle(); }
QIcon HubPanelModel::appIcon() const { return m_hub.appIcon(); }
// The same ProjectHub serves here as board and below as actions; both conversions need its full
// definition.
ProjectBoard* HubPanelModel::projectBoard() const { return m_hub.features().projects.hub; }
ProjectActions* HubPanelModel::projectActions() const { return m_hub.features().projects.hub; }
WindowManager* HubPanelModel::windowManager() const { return m_hub.features().windows.manager; }
WindowSwitcherManager* HubPanelModel::windowSwitcher() const { return m_hub.features().windows.switcher; }
KeyboardCleanManager* HubPanelModel::keyboardCleanManager() const { return m_hub.features().system.keyboardClean; }
QuitProtectionPreferences* HubPanelModel::quitProtectionPreferences() const { return m_hub.features().quit.preferences; }
SleepPreventer* HubPanelModel::sleepPreventer() const { return m_hub.features().system.keepAwake; }
BatteryVane* HubPanelModel::batteryVane() const { return m_hub.features().system.battery; }
DisplayDimmer* HubPanelModel::displayDimmer() const { return m_hub.features().system.dimmer; }
SSHManager* HubPanelModel::sshManager() const { return m_hub.features().ssh; }
AIAgentMonitor* HubPanelModel::agentMonitor() const { return m_hub.features().agents; }
