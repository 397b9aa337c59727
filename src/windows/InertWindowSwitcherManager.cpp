#include "windows/InertWindowSwitcherManager.h"

bool InertWindowSwitcherManager::enabled() const { return false; }
void InertWindowSwitcherManager::setEnabled(bool enabled) {}
SystemShortcutInterceptor& InertWindowSwitcherManager::systemShortcut() { return m_systemShortcut; }
void InertWindowSwitcherManager::open(bool search, bool backwards,
                                      const std::optional<QString>& excludingID,
                                      const std::optional<QString>& title, bool commitsOnRelease,
                                      const VaneShortcut* triggeringShortcut,
                                      std::function<void(const SwitchableWindow&)> onSelect) {}
void InertWindowSwitcherManager::registerShortcuts() {}
