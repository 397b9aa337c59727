#pragma once

#include "windows/switcher/InertSystemShortcutInterceptor.h"
#include "windows/switcher/WindowSwitcherManager.h"

class Defaults;

// Stand-in where no window server can be read: stays off, shows no panel and grabs no keys. Its
// settings are still read and stored, so what the wizard or the settings page chose holds in a
// later session that has the switcher.
class InertWindowSwitcherManager : public WindowSwitcherManager {
public:
    explicit InertWindowSwitcherManager(Defaults* defaults = nullptr, QObject* parent = nullptr);
    bool isAvailable() const override { return false; }
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    SystemShortcutInterceptor& systemShortcut() override;
    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease,
              const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect) override;
    void registerShortcuts() override;

    SwitcherSettings settings() const override;
    void setTypeToSearch(bool value) override;
    void setIncludeMinimized(bool value) override;
    void setLayout(WindowSwitcherLayout layout) override;
    void setIconStyle(SwitcherIconStyle style) override;
    void useCommandTabShortcut() override;
    void useCustomShortcut() override;
    void setCustomShortcut(const VaneShortcut& shortcut) override;
    void setSearchShortcut(const VaneShortcut& shortcut) override;
    bool isTrusted() const override { return false; }
    void refreshPermission() override {}
    std::optional<QString> registrationError() const override { return std::nullopt; }
    bool isSystemShortcutActive() const override { return false; }
    std::optional<QString> systemShortcutError() const override { return std::nullopt; }
    std::optional<VaneShortcut> activeShortcut() const override { return std::nullopt; }
    std::optional<VaneShortcut> lastReceivedShortcut() const override { return std::nullopt; }

private:
    void chooseShortcut(bool commandTab);

    Defaults* m_defaults = nullptr;
    InertSystemShortcutInterceptor m_systemShortcut;
};
