#pragma once

#include "windows/switcher/RecentWindowOrder.h"
#include "windows/switcher/SwitcherPanelHost.h"
#include "windows/switcher/SwitcherSession.h"
#include "windows/switcher/SwitcherShortcuts.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <QThreadPool>
#include <memory>

class AccessibilityWindows;
class Defaults;
class HotKeyManager;
class WindowServer;

// The keyboard window switcher, composed of its settings and shortcuts (SwitcherShortcuts), the
// open presentation (SwitcherSession) and the memory of recent windows (RecentWindowOrder); it
// follows application activations and answers the hub's interface. Main thread.
class LiveWindowSwitcherManager : public WindowSwitcherManager {
    Q_OBJECT
public:
    using PanelFactory = std::function<std::unique_ptr<SwitcherPanelHost>(LiveWindowSwitcherManager&)>;
    using Runner = SwitcherSession::Runner;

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
        std::function<bool(ApplicationKey application)> quitApplication;
    };

    explicit LiveWindowSwitcherManager(Services services, QObject* parent = nullptr);
    ~LiveWindowSwitcherManager() override;

    SwitcherShortcuts& shortcuts() { return *m_shortcuts; }
    SwitcherSession& session() { return *m_session; }
    const RecentWindowOrder& recents() const { return m_recents; }

    // ---- the hub's interface
    bool enabled() const override { return m_shortcuts->settings().enabled; }
    void setEnabled(bool enabled) override { m_shortcuts->setEnabled(enabled); }
    SystemShortcutInterceptor& systemShortcut() override { return m_shortcuts->interceptor(); }
    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease, const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect) override;
    void registerShortcuts() override { m_shortcuts->registerShortcuts(); }
    SwitcherSettings settings() const override { return m_shortcuts->settings(); }
    void setTypeToSearch(bool value) override { m_shortcuts->setTypeToSearch(value); }
    void setIncludeMinimized(bool value) override { m_shortcuts->setIncludeMinimized(value); }
    void setLayout(WindowSwitcherLayout layout) override { m_shortcuts->setLayout(layout); }
    void setIconStyle(SwitcherIconStyle style) override { m_shortcuts->setIconStyle(style); }
    void useCommandTabShortcut() override { m_shortcuts->useCommandTabShortcut(); }
    void useCustomShortcut() override { m_shortcuts->useCustomShortcut(); }
    void setCustomShortcut(const VaneShortcut& shortcut) override { m_shortcuts->setCustomShortcut(shortcut); }
    void setSearchShortcut(const VaneShortcut& shortcut) override { m_shortcuts->setSearchShortcut(shortcut); }
    bool isTrusted() const override { return m_shortcuts->isTrusted(); }
    void refreshPermission() override { m_shortcuts->refreshPermission(); }
    std::optional<QString> registrationError() const override { return m_shortcuts->registrationError(); }
    bool isSystemShortcutActive() const override { return m_shortcuts->isSystemShortcutActive(); }
    std::optional<QString> systemShortcutError() const override { return m_shortcuts->systemShortcutError(); }
    std::optional<VaneShortcut> activeShortcut() const override { return m_shortcuts->activeShortcut(); }
    std::optional<VaneShortcut> lastReceivedShortcut() const override { return m_shortcuts->lastReceivedShortcut(); }
    std::optional<QString> activationError() const override { return m_session->activationError(); }

    // An application came to the front (also called by the activation observer).
    void applicationActivated(ApplicationKey application);
    // A window became active, whatever activated it; it leads the recent-window order.
    void windowActivated(ApplicationKey application, const QString& windowID);

private:
    void runInBackground(std::function<void()> work);

    Services m_services;
    QThreadPool m_pool;
    RecentWindowOrder m_recents;
    std::unique_ptr<SwitcherShortcuts> m_shortcuts;
    std::unique_ptr<SwitcherSession> m_session;
};
