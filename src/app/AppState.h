#pragma once

#include "app/ActivePortProcess.h"
#include "app/ActiveViewSection.h"
#include "app/Project.h"
#include "app/VaneSettings.h"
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

class AccessibilityWindows;
class AIAgentMonitor;
class BatteryVane;
class ClipboardBrowser;
class ClipboardExtras;
class ClipboardManager;
class Defaults;
class DesktopOpener;
class DevelopmentWindowController;
class DiskCleanupManager;
class DisplayDimmer;
class DistributedCenter;
class FeatureFactory;
class HubWindow;
class KeyboardCleanManager;
class ProcessManager;
class ProjectStore;
class ProjectTaskRunner;
struct ProjectTaskCommands;
class QuitProtectionManager;
class QuitProtectionPreferences;
class SleepPreventer;
class SnapCompanionController;
class SSHManager;
class SystemAppearance;
class SystemHealthNotifier;
class Terminal;
class UserNotifications;
class WindowManager;
class WindowSwitcherManager;
struct Platform;
struct SnapWindowMetadata;
struct SwitchableWindow;

// Regular: the program shows up like an ordinary application while one of its windows is open;
// accessory: it lives in the tray only.
enum class ActivationPolicy { Regular, Accessory };

// A modal open panel the hub asks the user through.
struct OpenPanelRequest {
    bool chooseFiles = false;  // else folders
    QString directory;         // where it starts; empty for the panel's own choice
    QString buttonText;
    QString message;
};

// The hub: owns every feature manager, publishes the shared state that the views observe,
// wires the features together, starts them once after launch and stops them at the end.
// Main thread only. Every change a view cares about is followed by changed().
class AppState : public QObject {
    Q_OBJECT
public:
    AppState(FeatureFactory& factory, const Platform& platform, bool isDevelopmentPreview,
             QObject* parent = nullptr);
    ~AppState() override;

    static constexpr const char* kSettingsKey = "TolvaneSettings";
    // Where a stored settings value that could not be read is kept before it is overwritten.
    static constexpr const char* kUnreadableSettingsKey = "TolvaneSettings.unreadable";

    // Published state.
    const QList<Project>& projects() const { return m_projects; }
    void setProjects(const QList<Project>& projects);
    std::optional<QUuid> focusedProjectID() const { return m_focusedProjectID; }
    void setFocusedProjectID(std::optional<QUuid> id);
    const QSet<QUuid>& restartingProjects() const { return m_restartingProjects; }
    const VaneSettings& settings() const { return m_settings; }
    // Assigning has no side effect; saveSettings() stores and applies.
    void setSettings(const VaneSettings& settings);
    std::optional<QString> alertMessage() const { return m_alertMessage; }
    void setAlertMessage(std::optional<QString> message);
    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString& category);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool previewClipboardEnabled() const { return m_previewClipboardEnabled; }
    ActiveViewSection activeSection() const { return m_activeSection; }
    void setActiveSection(ActiveViewSection section);
    bool isSystemDarkMode() const { return m_isSystemDarkMode; }
    PreferencesTab selectedPreferencesTab() const { return m_selectedPreferencesTab; }
    void setSelectedPreferencesTab(PreferencesTab tab);
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    void setActivationPolicy(ActivationPolicy policy);
    bool isDevelopmentPreview() const { return m_isDevelopmentPreview; }
    QString appSupportDir() const { return m_appSupportDir; }

    // Managers, owned for the life of the hub.
    ProcessManager* processManager() const { return m_processManager.get(); }
    KeyboardCleanManager* keyboardCleanManager() const { return m_keyboardCleanManager.get(); }
    WindowManager* windowManager() const { return m_windowManager.get(); }
    WindowSwitcherManager* windowSwitcher() const { return m_windowSwitcher.get(); }
    DiskCleanupManager* diskCleanup() const { return m_diskCleanup.get(); }
    ClipboardBrowser* clipboardBrowser() const { return m_clipboardBrowser.get(); }
    DisplayDimmer* displayDimmer() const { return m_displayDimmer.get(); }
    SleepPreventer* sleepPreventer() const { return m_sleepPreventer.get(); }
    SSHManager* sshManager() const { return m_sshManager.get(); }
    SnapCompanionController* snapCompanion() const { return m_snapCompanion.get(); }
    ClipboardManager* clipboardManager() const { return m_clipboardManager.get(); }
    BatteryVane* batteryVane() const { return m_batteryVane.get(); }
    ProjectTaskRunner* taskRunner() const { return m_taskRunner.get(); }
    AIAgentMonitor* agentMonitor() const { return m_agentMonitor.get(); }
    QuitProtectionManager* quitProtection() const { return m_quitProtection.get(); }
    QuitProtectionPreferences* quitProtectionPreferences() const { return m_quitProtectionPreferences.get(); }
    ClipboardExtras* clipboardExtras() const { return m_clipboardExtras.get(); }
    SystemHealthNotifier* systemHealthNotifier() const { return m_systemHealthNotifier.get(); }
    AccessibilityWindows* accessibilityWindows() const { return m_accessibilityWindows.get(); }
    DevelopmentWindowController* developmentWindow() const { return m_developmentWindow.get(); }

    // Feature services: started once after launch, stopped when the application ends.
    void startFeatureServices();
    bool featureServicesStarted() const { return m_featureServicesStarted; }
    void handleWillTerminate();

    // Settings, scan timer and clipboard switches.
    void saveSettings();
    bool isClipboardRecordingEnabled() const;
    void setClipboardRecordingEnabled(bool enabled);
    void setPreviewClipboardEnabled(bool enabled);
    void startPeriodicScan();
    const QTimer* scanTimer() const { return m_scanTimer.get(); }

    // Windows.
    void showPreferencesWindow(PreferencesTab tab);
    void showOnboardingWindow();
    void closeOnboardingWindow();
    void windowWillClose(QObject* window);
    QWidget* preferencesWindow() const;
    QWidget* onboardingWindow() const;

    // Appearance and icon.
    bool checkSystemDarkMode() const;
    // Hands the desktop's accessibility wishes to VaneStyle, which every surface reads.
    void applyDesktopAccessibility();
    // Shows the chosen icon variant on the program's windows and tray item.
    void applyAppIcon();
    // The icon last applied; null for the default icon.
    QIcon appIcon() const { return m_appIcon; }

    // Projects: the list and projects.json.
    void chooseAndAddProject();
    // Adds the folder (its path as given) as a new project, or renews the one registered there.
    void addProject(const QString& folderPath);
    void addDiscoveredProcessAsProject(const ActivePortProcess& listener);
    void reauthorizeProjectFolder(const QUuid& id);
    // Stops the project's server when one runs, then removes it (kept when the stop fails).
    void removeProject(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    void saveProjectCommands(const QUuid& id, const QString& serverCommand, const ProjectTaskCommands& tasks);
    void saveProjects();
    QString projectsFilePath() const;
    // "API", "Docker" or "Web", by words of the detected command.
    static QString projectCategory(const QString& command);

    // Projects: status after every scan, and what it gives the views.
    void syncProjectStatus();
    int activeDevServersCount() const;
    QList<ActivePortProcess> unassignedDevProcesses() const;
    QString menuBarTitle() const;

    // Projects: actions. Each returns at once; the process work goes on in the process manager.
    void toggleProject(const QUuid& id);
    void restartProject(const QUuid& id);
    // The unattended stop (sleep, battery): stops, one after the other, the active projects whose
    // stop-on-sleep switch is on, and nothing else; `done` runs on the main thread once all settled.
    void killAll(std::function<void()> done = {});
    void killProcess(const ActivePortProcess& listener);
    void openInBrowser(const QUrl& url);
    void chooseProjectEditor(const QUuid& id);
    void openProjectEditor(const QUuid& id);
    void openInTerminal(const QString& path);
    void openInFinder(const QString& path);
    void copyToClipboard(const QString& text);
    // Running by the last sync, or its launched server still runs.
    bool isProjectActive(const Project& project) const;
    // Shows an open panel modally and gives the chosen path; tests replace it.
    std::function<std::optional<QString>(const OpenPanelRequest&)> runOpenPanel;

    // Asked when a second launch asks this instance to come forward; false when it was handled
    // there. Unset: the preferences window opens on the tab the request names.
    std::function<bool(bool hasVisibleWindows)> shouldHandleReopen;
    // The user-info key a second launch adds to its open-preferences request.
    static constexpr const char* kReopenKey = "reopen";

    // The handlers the hub installs on other features, public so that their wiring is testable.
    void handleScanCompleted();
    void handleCompanionRequested(const QRect& frame, const SwitchableWindow& source,
                                  const std::optional<SnapWindowMetadata>& metadata);
    void handleDistributedNotification(const QString& name, const QVariantMap& userInfo);

signals:
    void changed();
    void isPolishChanged(bool isPolish);
    void appIconChanged();

private:
    void loadSettings();
    void loadProjects();
    const Project* findProject(const QUuid& id) const;
    Project* findProject(const QUuid& id);
    struct KillAllRun;
    void continueKillAll(const std::shared_ptr<KillAllRun>& run);
    void finishRestart(const QUuid& id);
    void configureClipboard();
    void forwardChanges(QObject* source);
    void placePreferencesWindow(QWidget* window) const;
    QString preferencesTitle() const;
    QString onboardingTitle() const;
    void openPreferencesFromNotification(const QVariantMap& userInfo);
    void setThemeFromNotification(const QVariantMap& userInfo);

    Defaults* m_defaults = nullptr;
    DistributedCenter* m_distributed = nullptr;
    UserNotifications* m_notifications = nullptr;
    SystemAppearance* m_appearance = nullptr;
    DesktopOpener* m_opener = nullptr;
    Terminal* m_terminal = nullptr;
    std::unique_ptr<ProjectStore> m_projectStore;

    QList<Project> m_projects;
    std::optional<QUuid> m_focusedProjectID;
    QSet<QUuid> m_restartingProjects;
    VaneSettings m_settings;
    std::optional<QString> m_alertMessage;
    QString m_selectedCategory = QStringLiteral("Wszystkie");
    QString m_searchQuery;
    bool m_previewClipboardEnabled = false;
    ActiveViewSection m_activeSection = ActiveViewSection::Tools;
    bool m_isSystemDarkMode = true;
    QIcon m_appIcon;
    PreferencesTab m_selectedPreferencesTab = PreferencesTab::systemMonitoring;
    ActivationPolicy m_activationPolicy = ActivationPolicy::Accessory;
    const bool m_isDevelopmentPreview;
    QString m_appSupportDir;
    bool m_featureServicesStarted = false;
    bool m_terminated = false;
    // A stored settings value that could not be read in full; kept aside at the next save.
    std::optional<QJsonValue> m_unreadableSettings;

    std::unique_ptr<ProjectTaskRunner> m_taskRunner;
    std::unique_ptr<ProcessManager> m_processManager;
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
    std::unique_ptr<SystemHealthNotifier> m_systemHealthNotifier;
    std::unique_ptr<AccessibilityWindows> m_accessibilityWindows;
    std::unique_ptr<DevelopmentWindowController> m_developmentWindow;
    std::unique_ptr<QTimer> m_scanTimer;

    QPointer<HubWindow> m_preferencesWindow;
    QPointer<HubWindow> m_onboardingWindow;
};
