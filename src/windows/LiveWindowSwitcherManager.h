#pragma once

#include "windows/SwitcherPanelHost.h"
#include "windows/SwitcherSettings.h"
#include "windows/SwitcherSnapshot.h"
#include "windows/WindowSwitcherManager.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

class AccessibilityWindows;
class Defaults;
class HotKeyManager;
class WindowServer;

// One key press as the panel hands it over: the stored key code (none for keys without one),
// the stored modifier mask and the text it types.
struct SwitcherKey {
    std::optional<quint32> keyCode;
    quint32 modifiers = 0;
    QString text;
};

// The keyboard window switcher: its settings and shortcuts, the list of a presentation (shown at
// once from a cache, then replaced by a background read), stepping, search, and the commit on
// the release of the held modifier. Main thread.
class LiveWindowSwitcherManager : public WindowSwitcherManager {
    Q_OBJECT
public:
    using PanelFactory = std::function<std::unique_ptr<SwitcherPanelHost>(LiveWindowSwitcherManager&)>;
    using Runner = std::function<void(std::function<void()>)>;

    struct Services {
        AccessibilityWindows* windows = nullptr;  // required, unless ownedWindows is given
        std::unique_ptr<AccessibilityWindows> ownedWindows;
        WindowServer* windowServer = nullptr;     // follows application activations when given
        Defaults* defaults = nullptr;
        HotKeyManager* hotKeys = nullptr;         // the shared manager when none
        std::unique_ptr<SystemShortcutInterceptor> interceptor;
        // Whether other applications' windows can be read (an EWMH window manager runs).
        std::function<bool()> trusted;
        // Runs blocking reads off the main thread; a pool of the switcher's own when none.
        Runner runInBackground;
        PanelFactory makePanel;
        // Asks the application to close its windows; false when nothing was asked.
        std::function<bool(qint32 pid)> quitApplication;
    };

    explicit LiveWindowSwitcherManager(Services services, QObject* parent = nullptr);
    ~LiveWindowSwitcherManager() override;

    // ---- the hub's interface
    bool enabled() const override { return m_settings.enabled; }
    void setEnabled(bool enabled) override;
    SystemShortcutInterceptor& systemShortcut() override { return *m_services.interceptor; }
    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease, const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect) override;
    void registerShortcuts() override;

    // ---- settings
    const SwitcherSettings& settings() const { return m_settings; }
    void setPreferSystemShortcut(bool value);
    void setTypeToSearch(bool value);
    void setIncludeMinimized(bool value);
    void setShortcut(const VaneShortcut& shortcut);
    void setSearchShortcut(const VaneShortcut& shortcut);
    void setLayout(WindowSwitcherLayout layout);
    void setIconStyle(SwitcherIconStyle style);
    void useCustomShortcut();
    void setCustomShortcut(const VaneShortcut& recorded);
    void useCommandTabShortcut();
    SwitcherShortcutPreset shortcutPreset() const { return m_settings.preset(); }
    // Re-reads whether windows can be read; registers again when that changed.
    void refreshPermission();

    // ---- status
    bool isTrusted() const { return m_trusted; }
    std::optional<QString> registrationError() const { return m_registrationError; }
    // Why the last chosen window did not come forward.
    std::optional<QString> activationError() const { return m_activationError; }
    bool isSystemShortcutActive() const { return m_systemShortcutActive; }
    std::optional<QString> systemShortcutError() const { return m_systemShortcutError; }
    std::optional<VaneShortcut> activeShortcut() const { return m_activeShortcut; }
    std::optional<VaneShortcut> lastReceivedShortcut() const { return m_lastReceivedShortcut; }
    // Shortcuts registered while another one is being recorded: their outcome is known when the
    // recording ends.
    bool registrationPending() const { return m_registrationPending; }

    // ---- the presentation
    QList<SwitchableWindow> items() const { return m_items; }
    QList<SwitchableWindow> results() const;
    int selectedIndex() const { return m_selectedIndex; }
    std::optional<SwitchableWindow> selected() const;
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    void setSelectedIndex(int index);
    bool stickySearch() const { return m_stickySearch; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isReadingTabs() const { return m_isReadingTabs; }
    std::optional<QString> tabNotice() const { return m_tabNotice; }
    void setTabNotice(const std::optional<QString>& notice);
    std::optional<QString> titleOverride() const { return m_titleOverride; }
    bool commitsOnRelease() const { return m_commitsOnRelease; }
    quint64 presentationID() const { return m_presentationID; }
    quint64 searchFocusRequest() const { return m_searchFocusRequest; }
    bool isShown() const { return m_panel && m_panel->isVisible(); }
    SwitcherPanelHost* panel() const { return m_panel.get(); }
    int agentAccounts() const { return agentAccountCount ? agentAccountCount() : 0; }

    void move(int step);
    void confirm();
    void choose(const SwitchableWindow& entry);
    void hide();
    void select(const SwitchableWindow& entry);
    void beginSearch();
    void expandTabs();
    void selectParent();
    void quitSelectedApplication(const SwitchableWindow& entry);
    void updatePanelFrame();

    // ---- input from the panel
    // A key press while the panel is shown; true when the switcher used it.
    bool handleKey(const SwitcherKey& key);
    // The modifiers held changed (the panel saw a modifier key go down or up).
    void handleModifiers(quint32 held);
    // A press outside the panel.
    void outsideClick();
    // The held modifier was let go (reported by the panel or the interceptor).
    void modifierReleased();

    // One look at the held modifiers, from the watch started for presentation `token`; a look
    // from an earlier presentation does nothing.
    void modifierTick(quint64 token);
    quint64 generation() const { return m_generation; }

    // The recent-window memory, most recent first.
    QStringList recentWindowIDs() const { return m_recentWindowIDs; }
    QList<qint32> recentPIDs() const { return m_recentPIDs; }
    // An application came to the front (also called by the activation observer).
    void applicationActivated(qint32 pid);

    static constexpr int kModifierPollMs = 12;
    static constexpr int kRecentWindowLimit = 80;

signals:
    void presentationChanged();  // items, selection, query or mode

private:
    struct ReadState {
        std::atomic<bool> cancelled{false};
    };

    void notify();
    void persist();
    bool isExcluded(const SwitchableWindow& entry) const;
    QList<RunningAppDescriptor> orderedApps(QList<RunningAppDescriptor> apps) const;
    void buildFirstList();
    void startWindowRead(quint64 token);
    void applyDiscovery(quint64 token, const QList<RunningAppDescriptor>& apps, const SwitcherDiscovery& discovery);
    void readSearchTabs(quint64 token);
    void watchModifierRelease();
    void stopModifierWatch();
    void registerEscapeCancel();
    void unregisterEscapeCancel();
    bool handleSearchTyping(const SwitcherKey& key);
    void registerHotKeySwitching(const VaneShortcut& shortcut);
    void handleTapStatus(bool running, const std::optional<QString>& message);
    void checkPendingRegistrations();
    void makePanelIfNeeded();
    void showPanel();
    void discardHiddenPanel();
    void warmCache();
    void runInBackground(std::function<void()> work);
    HotKeyManager& hotKeys() const;
    quint32 watchedModifier() const;

    Services m_services;
    SwitcherSettings m_settings;
    QThreadPool m_pool;

    QList<SwitchableWindow> m_items;
    QString m_query;
    int m_selectedIndex = 0;
    bool m_isRefreshing = false;
    bool m_trusted = false;
    std::optional<bool> m_registeredTrust;
    std::optional<QString> m_registrationError;
    std::optional<QString> m_activationError;
    bool m_systemShortcutActive = false;
    std::optional<QString> m_systemShortcutError;
    std::optional<VaneShortcut> m_activeShortcut;
    std::optional<VaneShortcut> m_lastReceivedShortcut;
    bool m_updatingShortcutPreference = false;
    bool m_changingShortcuts = false;
    bool m_registrationPending = false;
    std::optional<VaneShortcut> m_pendingHotKeySwitching;
    bool m_pendingSearch = false;
    VaneShortcut m_releaseShortcut = SwitcherSettings::kOptionTab;
    bool m_stickySearch = false;
    bool m_isReadingTabs = false;
    std::optional<QString> m_tabNotice;
    quint64 m_searchFocusRequest = 0;
    quint64 m_presentationID = 0;
    std::optional<QString> m_titleOverride;
    std::function<void(const SwitchableWindow&)> m_selectionHandler;
    int m_pendingSteps = 1;
    std::unique_ptr<SwitcherPanelHost> m_panel;
    QTimer m_releaseTimer;
    quint64 m_watchToken = 0;
    QList<qint32> m_recentPIDs;
    std::optional<qint32> m_frontmostPid;
    quint64 m_generation = 1;
    std::optional<QString> m_lastWindowID;
    QStringList m_recentWindowIDs;
    std::shared_ptr<ReadState> m_windowRead;
    std::shared_ptr<ReadState> m_tabRead;
    bool m_tabReadStarted = false;
    QHash<qint32, SwitcherSnapshotGroup> m_snapshot;
    std::optional<bool> m_snapshotTrust;
    std::optional<bool> m_snapshotIncludesMinimized;
    QList<RunningAppDescriptor> m_knownApps;
    bool m_warming = false;
    std::optional<QString> m_excludingID;
    std::optional<QRect> m_presentationBounds;
    bool m_commitsOnRelease = true;
    bool m_escapeRegistered = false;
};
