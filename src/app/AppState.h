#pragma once

#include "app/HubFeatures.h"
#include "core/ActivePortProcess.h"
#include "core/VaneSettings.h"
#include "onboarding/OnboardingModel.h"
#include "platform/Defaults.h"
#include "preferences/PreferencesTab.h"

#include <QIcon>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class DistributedCenter;
class FeatureFactory;
class HubWindow;
class HubPanelModel;
class HubPreferencesModel;
class PreferencesModel;
class StatusPanelModel;
class SystemAppearance;
class UserNotifications;
struct LeftoversAlert;
struct Platform;
struct SnapWindowMetadata;
struct SwitchableWindow;

// Regular: the program shows up like an ordinary application while one of its windows is open;
// accessory: it lives in the tray only.

// The hub: owns every feature manager, publishes the shared state that the views observe,
// wires the features together, starts them once after launch and stops them at the end.
// Main thread only. A change of its own published state is followed by stateChanged(); each
// engine tells its own changes, and a view follows the engines it shows.
class AppState : public QObject {
    Q_OBJECT
public:
    AppState(FeatureFactory& factory, const Platform& platform, bool isDevelopmentPreview,
             QObject* parent = nullptr);
    ~AppState() override;

    static constexpr const char* kSettingsKey = "TolvaneSettings";
    // Where a stored settings value that could not be read is kept before it is overwritten;
    // later ones go to the first free of ".1", ".2", ... so no kept value is replaced.
    static constexpr const char* kUnreadableSettingsKey = "TolvaneSettings.unreadable";

    // Published state.
    const VaneSettings& settings() const { return m_settings; }
    // Assigning has no side effect; saveSettings() stores and applies.
    void setSettings(const VaneSettings& settings);
    // A message with no window of its own to stand in, as a desktop notification: a paste's
    // outcome (the quick panel has closed by then), a Connect that opened no terminal. A newer one
    // takes the older one's place.
    void tellAlert(const std::optional<QString>& message);
    bool previewClipboardEnabled() const { return m_previewClipboardEnabled; }
    bool isSystemDarkMode() const { return m_isSystemDarkMode; }
    PreferencesTab selectedPreferencesTab() const { return m_selectedPreferencesTab; }
    void setSelectedPreferencesTab(PreferencesTab tab);
    bool isDevelopmentPreview() const { return m_isDevelopmentPreview; }

    // The feature engines, owned for the life of the hub.
    HubFeatures features() const;
    // What the tray panel and the preferences window see of the hub.
    StatusPanelModel* panelModel() const;
    PreferencesModel* preferencesModel() const;

    // Feature services: started once after launch, stopped when the application ends.
    void startFeatureServices();
    bool featureServicesStarted() const { return m_featureServicesStarted; }
    void handleWillTerminate();
    // Builds the clipboard quick panel's window ahead, hidden, while the history is on; its
    // first opening then costs what later ones do. Run once the tray icon is up.
    void prepareClipboardPanel();

    // Settings, scan timer and clipboard switches.
    void saveSettings();
    bool isClipboardRecordingEnabled() const;
    void setClipboardRecordingEnabled(bool enabled);
    void setPreviewClipboardEnabled(bool enabled);
    // The periodic scan's interval while it runs.
    std::optional<int> scanIntervalMs() const;

    // Windows.
    void showPreferencesWindow(PreferencesTab tab);
    void showOnboardingWindow();
    void closeOnboardingWindow();
    QWidget* preferencesWindow() const;
    QWidget* onboardingWindow() const;

    // Appearance and icon.
    // Shows the chosen icon variant on the program's windows and tray item.
    void applyAppIcon();
    // The icon last applied; null for the default icon.
    QIcon appIcon() const { return m_appIcon; }

    // Asks modally whether to review a removed application's leftovers; tests replace it.
    std::function<bool(const LeftoversAlert&)> runLeftoversAlert;

    // Asked when a second launch asks this instance to come forward; false when it was handled
    // there. Unset: the preferences window opens on the tab the request names.
    std::function<bool(bool hasVisibleWindows)> shouldHandleReopen;
    // The user-info key a second launch adds to its open-preferences request.
    static constexpr const char* kReopenKey = "reopen";

signals:
    // The settings, the selected tab, the clipboard switches or the appearance changed.
    void stateChanged();
    void isPolishChanged(bool isPolish);
    void appIconChanged();

private:
    void loadSettings();
    void startPeriodicScan();
    void windowWillClose(QObject* window);
    bool checkSystemDarkMode() const;
    // Hands the desktop's accessibility wishes to VaneStyle, which every surface reads.
    void applyDesktopAccessibility();
    // The handlers the hub installs on other features.
    // Ties the features' notifications to what the hub does with them; once, when they exist.
    void connectFeatures();
    void handleScanCompleted();
    void handleCompanionRequested(const QRect& frame, const SwitchableWindow& source,
                                  const std::optional<SnapWindowMetadata>& metadata);
    void handleDistributedNotification(const QString& name, const QVariantMap& userInfo);
    void configureClipboard();
    void placePreferencesWindow(QWidget* window) const;
    QString preferencesTitle() const;
    QString onboardingTitle() const;
    OnboardingModel::Services onboardingServices();
    void openPreferencesFromNotification(const QVariantMap& userInfo);
    void setThemeFromNotification(const QVariantMap& userInfo);
    void tellSettingsSave(const std::optional<Defaults::SaveFailure>& failure);
    // Once at start: the settings file could not be read and was kept under another name.
    void tellSettingsMovedAside();

    Defaults* m_defaults = nullptr;
    DistributedCenter* m_distributed = nullptr;
    UserNotifications* m_notifications = nullptr;
    SystemAppearance* m_appearance = nullptr;
    VaneSettings m_settings;
    bool m_previewClipboardEnabled = false;
    bool m_isSystemDarkMode = true;
    QIcon m_appIcon;
    PreferencesTab m_selectedPreferencesTab = PreferencesTab::systemMonitoring;
    const bool m_isDevelopmentPreview;
    bool m_featureServicesStarted = false;
    bool m_terminated = false;
    // A stored settings value that could not be read in full; kept aside at the next save.
    std::optional<QJsonValue> m_unreadableSettings;

    std::unique_ptr<ProjectTaskRunner> m_taskRunner;
    std::unique_ptr<ProcessManager> m_processManager;
    std::unique_ptr<ProjectHub> m_projectHub;
    std::unique_ptr<KeyboardCleanManager> m_keyboardCleanManager;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<WindowSwitcherManager> m_windowSwitcher;
    std::unique_ptr<DiskCleanupManager> m_diskCleanup;
    std::unique_ptr<ClipboardBrowser> m_clipboardBrowser;
    std::unique_ptr<DisplayDimmer> m_displayDimmer;
    std::unique_ptr<SleepPreventer> m_sleepPreventer;
    std::unique_ptr<SSHManager> m_sshManager;
    std::unique_ptr<SnapCompanionController> m_snapCompanion;
    std::unique_ptr<ClipboardManager> m_clipboardManager;
    std::unique_ptr<BatteryVane> m_batteryVane;
    std::unique_ptr<AIAgentMonitor> m_agentMonitor;
    std::unique_ptr<QuitProtectionManager> m_quitProtection;
    std::unique_ptr<QuitProtectionPreferences> m_quitProtectionPreferences;
    std::unique_ptr<ClipboardExtras> m_clipboardExtras;
    std::unique_ptr<ClipboardQuickPanel> m_clipboardPanel;
    std::unique_ptr<SystemHealthNotifier> m_systemHealthNotifier;
    std::unique_ptr<AccessibilityWindows> m_accessibilityWindows;
    std::unique_ptr<DevelopmentWindowController> m_developmentWindow;
    std::unique_ptr<RemovedApplicationPrompt> m_leftoversPrompt;

    std::unique_ptr<HubPanelModel> m_panelModel;
    std::unique_ptr<HubPreferencesModel> m_preferencesModel;
    QPointer<HubWindow> m_preferencesWindow;
    QPointer<HubWindow> m_onboardingWindow;
};
