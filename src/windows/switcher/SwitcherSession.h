#pragma once

#include "core/LocalizedText.h"
#include "windows/switcher/SwitcherPanelHost.h"
#include "windows/switcher/SwitcherSettings.h"
#include "windows/switcher/SwitcherSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityWindows;
class RecentWindowOrder;
class SwitcherShortcuts;

// One key press as the panel hands it over: the stored key code (none for keys without one),
// the stored modifier mask and the text it types.
struct SwitcherKey {
    std::optional<quint32> keyCode;
    quint32 modifiers = 0;
    QString text;
};

// The switcher's open presentation: the list (shown at once from a cache, then replaced by a
// background read), the selection, search and tabs, the keys and held modifiers that step it,
// and the commit when the held modifier is let go. The panel's views read and drive it. Main thread.
class SwitcherSession : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(std::function<void()>)>;

    struct Services {
        AccessibilityWindows* windows = nullptr;
        SwitcherShortcuts* shortcuts = nullptr;
        RecentWindowOrder* recents = nullptr;
        // Runs blocking reads off the main thread.
        Runner runInBackground;
        std::function<std::unique_ptr<SwitcherPanelHost>()> makePanel;
        // Asks the application to close its windows; false when nothing was asked.
        std::function<bool(ApplicationKey application)> quitApplication;
        // The panel's agent card (its account count, 0 for none; the refresh of their limits).
        std::function<int()> agentAccountCount;
        std::function<void()> refreshAgentQuotas;
        std::function<void()> willPresent;
        std::function<void()> openPreferences;
        // A committed window came forward (the application is in front now).
        std::function<void(ApplicationKey application)> activated;
    };

    explicit SwitcherSession(Services services, QObject* parent = nullptr);
    ~SwitcherSession() override;

    // Opens a presentation, or steps the one shown when no handler is given.
    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease, const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect);

    // What the panel shows.
    const SwitcherSettings& settings() const;
    bool isTrusted() const;
    QList<SwitchableWindow> items() const { return m_items; }
    QList<SwitchableWindow> results() const;
    int selectedIndex() const { return m_selectedIndex; }
    std::optional<SwitchableWindow> selected() const;
    QString query() const { return m_query; }
    bool stickySearch() const { return m_stickySearch; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isReadingTabs() const { return m_isReadingTabs; }
    std::optional<QString> tabNotice() const { return currentText(m_tabNotice); }
    std::optional<QString> titleOverride() const { return m_titleOverride; }
    bool commitsOnRelease() const { return m_commitsOnRelease; }
    quint64 presentationID() const { return m_presentationID; }
    quint64 searchFocusRequest() const { return m_searchFocusRequest; }
    // Why the last chosen window did not come forward.
    std::optional<QString> activationError() const { return currentText(m_activationError); }
    bool isShown() const { return m_panel && m_panel->isVisible(); }
    SwitcherPanelHost* panel() const { return m_panel.get(); }

    // What the panel does.
    void setQuery(const QString& query);
    void setSelectedIndex(int index);
    void setTabNotice(const std::optional<LocalizedText>& notice);
    void move(int step);
    void confirm();
    void choose(const SwitchableWindow& entry);
    void hide();
    void select(const SwitchableWindow& entry);
    void beginSearch();
    void openPreferences();

    // Input from the panel: a key press (true when used), the held modifiers, a press outside,
    // and the release of the held modifier (also reported by the interceptor).
    bool handleKey(const SwitcherKey& key);
    void handleModifiers(quint32 held);
    void outsideClick();
    void modifierReleased();
    // Windows were opened, closed or restacked elsewhere.
    void windowsChanged();

signals:
    void presentationChanged();  // items, selection, query or mode
    void changed();

private:
    friend class LiveWindowSwitcherManager;
    friend class SwitcherSessionProbe;  // tests tick the modifier poll by hand

    static constexpr int kModifierPollMs = 12;
    // How long a release waits for the opening's read before it commits what is shown.
    static constexpr int kReadWaitMs = 400;

    struct ReadState {
        std::atomic<bool> cancelled{false};
    };

    // Asked by the manager: after a registration, and when the panel's look changed.
    void prepare();
    void cancelReads();
    void layoutChanged();
    void iconStyleChanged();

    void expandTabs();
    void selectParent();
    void quitSelectedApplication(const SwitchableWindow& entry);
    // One look at the held modifiers, from the watch started for presentation `token`; a look
    // from an earlier presentation does nothing.
    void modifierTick(quint64 token);
    quint64 generation() const { return m_generation; }

    void notify();
    int agentAccounts() const;
    void updatePanelFrame();
    bool isExcluded(const SwitchableWindow& entry) const;
    QList<RunningAppDescriptor> orderedApps(QList<RunningAppDescriptor> apps) const;
    void buildFirstList();
    void startWindowRead(quint64 token);
    void applyDiscovery(quint64 token, const QList<RunningAppDescriptor>& apps, const SwitcherDiscovery& discovery);
    void readSearchTabs(quint64 token);
    void watchModifierRelease();
    void commitOnRelease();
    void commitReleased();
    void stopModifierWatch();
    void registerEscapeCancel();
    void unregisterEscapeCancel();
    bool handleSearchTyping(const SwitcherKey& key);
    void makePanelIfNeeded();
    void showPanel();
    void discardHiddenPanel();
    void warmCache();
    quint32 watchedModifier() const;

    Services m_services;
    SwitcherShortcuts& m_shortcuts;
    RecentWindowOrder& m_recents;

    QList<SwitchableWindow> m_items;
    QString m_query;
    int m_selectedIndex = 0;
    bool m_isRefreshing = false;
    std::optional<LocalizedText> m_activationError;
    VaneShortcut m_releaseShortcut = SwitcherSettings::kOptionTab;
    bool m_stickySearch = false;
    bool m_isReadingTabs = false;
    std::optional<LocalizedText> m_tabNotice;
    quint64 m_searchFocusRequest = 0;
    quint64 m_presentationID = 0;
    std::optional<QString> m_titleOverride;
    std::function<void(const SwitchableWindow&)> m_selectionHandler;
    int m_pendingSteps = 1;
    std::unique_ptr<SwitcherPanelHost> m_panel;
    QTimer m_releaseTimer;
    quint64 m_watchToken = 0;
    quint64 m_generation = 1;
    std::shared_ptr<ReadState> m_windowRead;
    std::shared_ptr<ReadState> m_tabRead;
    bool m_tabReadStarted = false;
    QHash<ApplicationKey, SwitcherSnapshotGroup> m_snapshot;
    std::optional<bool> m_snapshotTrust;
    std::optional<bool> m_snapshotIncludesMinimized;
    QList<RunningAppDescriptor> m_knownApps;
    bool m_warming = false;
    std::optional<QString> m_excludingID;
    std::optional<QRect> m_presentationBounds;
    bool m_commitsOnRelease = true;
    bool m_escapeRegistered = false;
    // Stepped only by keys since the opening: the read re-applies m_pendingSteps to its order.
    bool m_followsRecentOrder = false;
    bool m_commitWhenRead = false;
    // The presentation whose release waits for the input sent before it.
    std::optional<quint64> m_releaseSettling;
    QTimer m_readWait;
};
