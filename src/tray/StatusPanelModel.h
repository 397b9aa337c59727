#pragma once

#include "core/VaneSettings.h"
#include "preferences/PreferencesTab.h"

#include <QIcon>
#include <QObject>

class AIAgentMonitor;
class BatteryVane;
class DisplayDimmer;
class KeyboardCleanManager;
class ProjectActions;
class ProjectBoard;
class QuitProtectionPreferences;
class SleepPreventer;
class SSHManager;
class WindowManager;
class WindowSwitcherManager;

// What the status item and its panel read and ask: the settings they show and switch, the feature
// engines whose switches and rows they carry, the projects of the localhost page, and the two
// requests that belong to the program as a whole (a preferences tab, the title and icon).
// Main thread; stateChanged() after a change of what the model answers itself (the settings, the
// clipboard switch). The engines it hands out tell their own changes through their own signals:
// a view follows each engine it shows.
class StatusPanelModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const VaneSettings& settings() const = 0;
    // Stores a changed settings record and applies it.
    virtual void storeSettings(const VaneSettings& settings) = 0;
    virtual bool isClipboardRecordingEnabled() const = 0;
    virtual void setClipboardRecordingEnabled(bool enabled) = 0;
    virtual bool isDevelopmentPreview() const = 0;
    virtual PreferencesTab selectedPreferencesTab() const = 0;
    virtual void showPreferencesWindow(PreferencesTab tab) = 0;
    virtual QString menuBarTitle() const = 0;
    // The icon last applied; null for the default icon.
    virtual QIcon appIcon() const = 0;

    virtual ProjectBoard* projectBoard() const = 0;
    virtual ProjectActions* projectActions() const = 0;
    virtual WindowManager* windowManager() const = 0;
    virtual WindowSwitcherManager* windowSwitcher() const = 0;
    virtual KeyboardCleanManager* keyboardCleanManager() const = 0;
    virtual QuitProtectionPreferences* quitProtectionPreferences() const = 0;
    virtual SleepPreventer* sleepPreventer() const = 0;
    // Absent in the development preview.
    virtual BatteryVane* batteryVane() const = 0;
    virtual DisplayDimmer* displayDimmer() const = 0;
    virtual SSHManager* sshManager() const = 0;
    virtual AIAgentMonitor* agentMonitor() const = 0;

signals:
    void stateChanged();
    void appIconChanged();
};
