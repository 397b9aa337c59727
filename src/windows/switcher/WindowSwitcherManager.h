#pragma once

#include "windows/SwitchableWindow.h"
#include "windows/switcher/SwitcherSettings.h"
#include "windows/switcher/SystemShortcutInterceptor.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct VaneShortcut;
class AIAgentMonitor;

// The window switcher panel and its shortcuts.
class WindowSwitcherManager : public QObject {
    Q_OBJECT
public:
    explicit WindowSwitcherManager(QObject* parent = nullptr) : QObject(parent) {}

    // False for the stand-in of a session whose windows cannot be read at all: it has no settings page.
    virtual bool isAvailable() const { return true; }
    virtual bool enabled() const = 0;
    // Stores the switcher's settings and registers its shortcuts again, changed or not.
    virtual void setEnabled(bool enabled) = 0;

    virtual SystemShortcutInterceptor& systemShortcut() = 0;

    // Opens a presentation, or steps the one shown when no handler is given. A null
    // triggeringShortcut means none; an empty onSelect means the switcher activates the choice.
    virtual void open(bool search, bool backwards, const std::optional<QString>& excludingID,
                      const std::optional<QString>& title, bool commitsOnRelease,
                      const VaneShortcut* triggeringShortcut,
                      std::function<void(const SwitchableWindow&)> onSelect) = 0;
    // Registers the shortcuts again, stopping the interceptor first.
    virtual void registerShortcuts() = 0;

    // The stored settings. Each setter stores its value (and registers the shortcuts again where
    // they depend on it); the wizard and the settings page write through these alone.
    virtual SwitcherSettings settings() const = 0;
    SwitcherShortcutPreset shortcutPreset() const { return settings().preset(); }
    virtual void setTypeToSearch(bool value) = 0;
    virtual void setIncludeMinimized(bool value) = 0;
    virtual void setLayout(WindowSwitcherLayout layout) = 0;
    virtual void setIconStyle(SwitcherIconStyle style) = 0;
    // Command-Tab taken over, or the custom shortcut (Option-Tab when the custom one is Command-Tab).
    virtual void useCommandTabShortcut() = 0;
    virtual void useCustomShortcut() = 0;
    // A recorded custom shortcut (Super+Tab itself chooses the take-over) and the search shortcut.
    virtual void setCustomShortcut(const VaneShortcut& shortcut) = 0;
    virtual void setSearchShortcut(const VaneShortcut& shortcut) = 0;

    // Whether other applications' windows can be read; refreshPermission reads it again.
    virtual bool isTrusted() const = 0;
    virtual void refreshPermission() = 0;

    // The outcome of the last registration.
    virtual std::optional<QString> registrationError() const = 0;
    virtual bool isSystemShortcutActive() const = 0;
    virtual std::optional<QString> systemShortcutError() const = 0;
    virtual std::optional<VaneShortcut> activeShortcut() const = 0;
    virtual std::optional<VaneShortcut> lastReceivedShortcut() const = 0;
    // Why the window last chosen in the switcher did not come forward; none once one did.
    virtual std::optional<QString> activationError() const { return std::nullopt; }

    // The number of agent accounts the panel's agent card shows (0: no card), and the refresh
    // of their limits asked at each opening of the vertical layout. Set by the hub.
    std::function<int()> agentAccountCount;
    std::function<void()> refreshAgentQuotas;
    // The monitor whose switcher accounts the vertical layout's agent card shows. Set by the hub.
    AIAgentMonitor* agentMonitor = nullptr;

signals:
    void changed();
    // The switcher asks for its preferences page.
    void preferencesRequested();
    // Sent just before the switcher shows its panel.
    void willPresent();
};
