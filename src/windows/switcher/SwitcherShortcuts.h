#pragma once

#include "core/LocalizedText.h"
#include "windows/switcher/SwitcherSettings.h"
#include "windows/switcher/SystemShortcutInterceptor.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class HotKeyManager;

// The switcher's settings, stored as each changes, and the registration of its shortcuts: the
// interceptor for Command-Tab, the hot keys for a custom shortcut and for search, and what became
// of them. Main thread.
class SwitcherShortcuts : public QObject {
    Q_OBJECT
public:
    struct Services {
        Defaults* defaults = nullptr;
        HotKeyManager* hotKeys = nullptr;  // the shared manager when none
        std::unique_ptr<SystemShortcutInterceptor> interceptor;
        // Whether other applications' windows can be read (an EWMH window manager runs).
        std::function<bool()> trusted;
    };
    // What the shortcuts ask of the switcher.
    struct Triggers {
        // Open or step (search false) or open searching; shortcut is the one pressed, or null.
        std::function<void(bool search, bool backwards, const VaneShortcut* shortcut)> open;
        std::function<void()> modifierReleased;
        std::function<void()> cancel;
        // After a registration that left the switcher enabled.
        std::function<void()> registered;
    };

    SwitcherShortcuts(Services services, Triggers triggers, QObject* parent = nullptr);
    ~SwitcherShortcuts() override;

    const SwitcherSettings& settings() const { return m_settings; }
    void setEnabled(bool enabled);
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

    // Registers the shortcuts again, stopping the interceptor first.
    void registerShortcuts();
    // Re-reads whether windows can be read; registers again when that changed.
    void refreshPermission();
    bool isTrusted() const { return m_trusted; }

    SystemShortcutInterceptor& interceptor() { return *m_services.interceptor; }
    HotKeyManager& hotKeys() const;
    std::optional<QString> registrationError() const { return currentText(m_registrationError); }
    bool isSystemShortcutActive() const { return m_systemShortcutActive; }
    std::optional<QString> systemShortcutError() const { return currentText(m_systemShortcutError); }
    std::optional<VaneShortcut> activeShortcut() const { return m_activeShortcut; }
    std::optional<VaneShortcut> lastReceivedShortcut() const { return m_lastReceivedShortcut; }
    // Shortcuts registered while another one is being recorded: their outcome is known when the
    // recording ends.
    bool registrationPending() const { return m_registrationPending; }

signals:
    void changed();
    // The look of the panel changed: its layout, or its icons.
    void layoutChanged();
    void iconStyleChanged();

private:
    void persist();
    void registerHotKeySwitching(const VaneShortcut& shortcut);
    void handleTapStatus(bool running, const std::optional<LocalizedText>& message);
    void tellFallback();
    void checkPendingRegistrations();

    Services m_services;
    Triggers m_triggers;
    SwitcherSettings m_settings;
    bool m_trusted = false;
    std::optional<bool> m_registeredTrust;
    std::optional<LocalizedText> m_registrationError;
    bool m_systemShortcutActive = false;
    std::optional<LocalizedText> m_systemShortcutError;
    std::optional<VaneShortcut> m_activeShortcut;
    std::optional<VaneShortcut> m_lastReceivedShortcut;
    bool m_updatingShortcutPreference = false;
    bool m_changingShortcuts = false;
    bool m_switchingRegistered = false;  // the hot keys were asked for in this registration
    bool m_registrationPending = false;
    std::optional<VaneShortcut> m_pendingHotKeySwitching;
    bool m_pendingSearch = false;
};
