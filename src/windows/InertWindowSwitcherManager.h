#pragma once

#include "windows/InertSystemShortcutInterceptor.h"
#include "windows/WindowSwitcherManager.h"

// Inert stand-in: stays off, shows no panel and grabs no keys until the window switcher is built.
class InertWindowSwitcherManager : public WindowSwitcherManager {
public:
    using WindowSwitcherManager::WindowSwitcherManager;
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    SystemShortcutInterceptor& systemShortcut() override;
    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease,
              const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect) override;
    void registerShortcuts() override;

private:
    InertSystemShortcutInterceptor m_systemShortcut;
};
