#pragma once

#include "agents/AIAgentKind.h"
#include "core/LocalizedText.h"
#include "core/VaneSettings.h"
#include "core/VaneShortcut.h"
#include "onboarding/SetupStep.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class AIAgentMonitor;
class BatteryVane;
class ClipboardExtras;
class DiskCleanupManager;
class LaunchAtLogin;
class LiquidGlassSettings;
class ProjectHub;
class SSHManager;
class SleepPreventer;
class WindowManager;
class WindowSwitcherManager;

// Every choice the wizard offers, as a working copy of the live settings.
struct OnboardingChoices {
    UserProfile profile = UserProfile::student;
    WindowSwitcherLayout layout = WindowSwitcherLayout::horizontal;
    bool typeToSearch = true;
    bool commandTab = true;
    bool snapEnabled = false;
    bool dragToSnap = true;
    bool suggestSameApp = true;
    bool clipboard = true;
    bool cleanLinks = true;
    bool autoClear = false;
    bool plainTextShortcut = false;
    bool aiEnabled = false;
    QSet<AIAgentKind> aiKinds;
    bool aiInMenu = true;
    bool aiInSwitcher = true;
    bool aiNotify = true;
    bool awakeServers = false;
    bool awakeAgents = false;
    MiniMenuConfiguration menu;
    bool glass = false;
    bool showSystemStats = false;
    bool collectSystemMetrics = true;
    bool cleanUninstaller = true;

    bool operator==(const OnboardingChoices&) const = default;
};

// A project or server removal that waits for the user's confirmation.
struct MenuRemoval {
    enum class Kind { project, server };
    Kind kind = Kind::project;
    QUuid id;
    QString name;
    QString title() const;
    QString message() const;
};

// The setup wizard's state: the step cursor and the working copies, seeded once from the live
// settings and engines, and written back only by finish(). Main thread only.
class OnboardingModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<VaneSettings()> settings;
        // Assigns the record to the hub and saves it (which also lets the clipboard record).
        std::function<void(const VaneSettings&)> saveSettings;
        WindowSwitcherManager* switcher = nullptr;  // the switcher's choices are read and written through it
        WindowManager* windows = nullptr;
        ClipboardExtras* clipboardExtras = nullptr;
        std::function<VaneShortcut()> clipboardShortcut;
        AIAgentMonitor* agents = nullptr;
        SleepPreventer* keepAwake = nullptr;
        DiskCleanupManager* cleanup = nullptr;
        LiquidGlassSettings* glass = nullptr;
        LaunchAtLogin* launchAtLogin = nullptr;
        ProjectHub* projects = nullptr;
        SSHManager* ssh = nullptr;
        // Whether windows and input can be reached (an X11 session), and the request for it.
        std::function<bool()> windowAccess;
        std::function<void()> requestWindowAccess;
        std::function<bool()> hasFullDiskAccess;
        // Asks whether notifications can be shown; answers later, on the main thread; none: unknown.
        std::function<void(std::function<void(std::optional<bool>)>)> queryNotifications;
        // The live system figures the menu preview shows; none: no figures.
        BatteryVane* batteryVane = nullptr;
    };

    explicit OnboardingModel(Services services, QObject* parent = nullptr);
    ~OnboardingModel() override;

    // ---- cursor
    QList<SetupStep> steps() const { return SetupSteps::stepsFor(m_choices.profile); }
    int step() const { return m_step; }
    int furthest() const { return m_furthest; }
    bool forward() const { return m_forward; }
    SetupStep currentStep() const;
    int count() const { return int(steps().size()); }
    void go(int index);
    void next();
    void back();
    // The permissions step; nothing when the list lacks it.
    void skipToPermissions();
    // Next, or finish() on the last step.
    void primary();

    // ---- working copies
    const OnboardingChoices& choices() const { return m_choices; }
    // What the wizard was opened with, before any edit.
    const OnboardingChoices& seed() const { return m_seed; }
    void setChoices(const OnboardingChoices& choices);
    // Edits one field and publishes the change.
    void edit(const std::function<void(OnboardingChoices&)>& change);
    bool reopened() const { return m_done; }
    void applyProfile(UserProfile profile);
    // The CPU, memory and disk switch: the panel section and the statistics together.
    bool gauges() const { return m_choices.menu.systemMonitoring && m_choices.showSystemStats; }
    void setGauges(bool on);
    void setKindChosen(AIAgentKind kind, bool chosen);

    // ---- what finishing will store (the ready page reads the same values)
    VaneShortcut switcherShortcutInForce() const;
    bool keepsAwakeForServers() const;
    bool keepsAwakeForAgents() const;
    QString aiSummary() const;
    QString switcherSummary() const;
    VaneShortcut clipboardShortcut() const;
    VaneShortcut customShortcut() const;
    // The configured delay of the automatic clearing and the plain-text paste shortcut.
    qint64 autoClearSeconds() const;
    VaneShortcut plainTextPasteShortcut() const;

    // ---- engines the pages read and act on at once
    AIAgentMonitor* agents() const { return m_services.agents; }
    BatteryVane* batteryVane() const { return m_services.batteryVane; }
    LaunchAtLogin* launchAtLogin() const { return m_services.launchAtLogin; }
    ProjectHub* projects() const { return m_services.projects; }
    SSHManager* ssh() const { return m_services.ssh; }
    // Removes the project or server at once; a project the hub cannot remove now stays.
    void confirmRemoval(const MenuRemoval& removal);
    // The menu page's chip: selecting one also turns agent watching on.
    void toggleChip(AIAgentKind kind);
    bool windowAccessGranted() const { return m_windowAccess; }
    void requestWindowAccess();
    std::optional<bool> notificationsAllowed() const { return m_notificationsAllowed; }
    void requestNotifications();
    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    void refreshPermissions();
    std::optional<QString> accountError() const { return currentText(m_accountError); }
    // Adds a chosen folder as an agent account; a folder the monitor refuses sets accountError().
    void addAccount(AIAgentKind kind, const QString& path);
    void clearAccountError();

    // ---- finishing
    void finish();
    bool finished() const { return m_finished; }

signals:
    void changed();
    void stepChanged();
    // The wizard was finished: its choices are saved.
    void completed();

private:
    void seedChoices();
    void writeSwitcher();
    void writeWindows();
    void answerNotifications(quint64 generation, std::optional<bool> allowed);

    Services m_services;
    bool m_done = false;
    OnboardingChoices m_seed;
    OnboardingChoices m_choices;
    int m_step = 0;
    int m_furthest = 0;
    bool m_forward = true;
    bool m_finished = false;
    bool m_windowAccess = false;
    bool m_hasFullDiskAccess = false;
    std::optional<bool> m_notificationsAllowed;
    quint64 m_notificationQuery = 0;
    quint64 m_notificationAnswered = 0;
    std::optional<LocalizedText> m_accountError;
};
