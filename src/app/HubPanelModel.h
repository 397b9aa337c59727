/*
 * Declares the adapter that lets panel code work against StatusPanelModel while AppState does the
 * work. The feature getters return plain pointers to objects owned elsewhere, so a caller must not
 * delete them. AppState is only forward-declared, which keeps its header out of code that includes
 * this one.
 */
#pragma once

#include "tray/StatusPanelModel.h"

class AppState;

// The panel's view of the hub: every read and request answered by AppState.
class HubPanelModel : public StatusPanelModel {
    Q_OBJECT
public:
    explicit HubPanelModel(AppState& hub, QObject* parent = nullptr);

    const VaneSettings& settings() const override;
    void storeSettings(const VaneSettings& settings) override;
    bool isClipboardRecordingEnabled() const override;
    void setClipboardRecordingEnabled(bool enabled) override;
    bool isDevelopmentPreview() const override;
    PreferencesTab selectedPreferencesTab() const override;
    void showPreferencesWindow(PreferencesTab tab) override;
    QString menuBarTitle() const override;
    QIcon appIcon() const override;
    ProjectBoard* projectBoard() const override;
    ProjectActions* projectActions() const override;
    WindowManager* windowManager() const override;
    WindowSwitcherManager* windowSwitcher() const override;
    KeyboardCleanManager* keyboardCleanManager() const override;
    QuitProtectionPreferences* quitProtectionPreferences() const override;
    SleepPreventer* sleepPreventer() const override;
    BatteryVane* batteryVane() const override;
    DisplayDimmer* displayDimmer() const override;
    SSHManager* sshManager() const override;
    AIAgentMonitor* agentMonitor() const override;

private:
    // Not owned. Being a reference it can't be null or rebound, so the hub must outlive this
    // model.
    AppState& m_hub;
};
