/*
 * Keeps the switcher's settings readable and changeable, while opening, enabling and registering
 * shortcuts do nothing. Changes to settings go straight to Defaults and changed() follows the
 * write, so a listener that calls settings() reads the new value. The two methods that pick a
 * shortcut kind share chooseShortcut(), which, like setCustomShortcut(), writes the settings and
 * the system-shortcut preference as a pair. Without a Defaults, settings() gives a default-built
 * set.
 */
#include "windows/switcher/InertWindowSwitcherManager.h"

InertWindowSwitcherManager::InertWindowSwitcherManager(Defaults* defaults, QObject* parent)
    : WindowSwitcherManager(parent), m_defaults(defaults) {}

bool InertWindowSwitcherManager::enabled() const { return false; }
void InertWindowSwitcherManager::setEnabled(bool enabled) {}
SystemShortcutInterceptor& InertWindowSwitcherManager::systemShortcut() { return m_systemShortcut; }
void InertWindowSwitcherManager::open(bool search, bool backwards,
                                      const std::optional<QString>& excludingID,
                                      const std::optional<QString>& title, bool commitsOnRelease,
                                      const VaneShortcut* triggeringShortcut,
                                      std::function<void(const SwitchableWindow&)> onSelect) {}
void InertWindowSwitcherManager::registerShortcuts() {}

// Read from storage each time: nothing here keeps the settings between two changes.
SwitcherSettings InertWindowSwitcherManager::settings() const {
    return m_defaults ? SwitcherSettings::load(m_defaults) : SwitcherSettings{};
}

// With no Defaults nothing is stored, yet changed() is still emitted; the setters that load a
// whole SwitcherSettings return early instead, without a signal.
void InertWindowSwitcherManager::setTypeToSearch(bool value) {
    if (m_defaults) SwitcherSettings::storeTypeToSearch(m_defaults, value);
    emit changed();
}

void InertWindowSwitcherManager::setIncludeMinimized(bool value) {
    if (!m_defaults) return;
    // Starts from the stored set, so the fields not changed here go into persist() with their
    // stored values.
    SwitcherSettings s = SwitcherSettings::load(m_defaults);
    s.includeMinimized = value;
    s.persist(m_defaults);
    emit changed();
}

void InertWindowSwitcherManager::setLayout(WindowSwitcherLayout layout) {
    if (m_defaults) SwitcherSettings::storeLayout(m_defaults, layout);
    emit changed();
}

void InertWindowSwitcherManager::setIconStyle(SwitcherIconStyle style) {
    if (m_defaults) SwitcherSettings::storeIconStyle(m_defaults, style);
    emit changed();
}

void InertWindowSwitcherManager::useCommandTabShortcut() { chooseShortcut(true); }

void InertWindowSwitcherManager::useCustomShortcut() { chooseShortcut(false); }

void InertWindowSwitcherManager::setCustomShortcut(const VaneShortcut& recorded) {
    if (!m_defaults) return;
    const bool commandTab = SwitcherSettings::isCommandTab(recorded);
    SwitcherSettings s = SwitcherSettings::load(m_defaults);
    // Recording kCommandTab selects it but leaves customShortcut alone, so useCustomShortcut() can
    // go back to the earlier custom one.
    if (commandTab) {
        s.shortcut = SwitcherSettings::kCommandTab;
    } else {
        s.customShortcut = recorded;
        s.shortcut = recorded;
    }
    s.persist(m_defaults);
    SwitcherSettings::storePreferSystemShortcut(m_defaults, commandTab);
    emit changed();
}

void InertWindowSwitcherManager::setSearchShortcut(const VaneShortcut& shortcut) {
    if (!m_defaults) return;
    SwitcherSettings s = SwitcherSettings::load(m_defaults);
    s.searchShortcut = shortcut;
    s.persist(m_defaults);
    emit changed();
}

void InertWindowSwitcherManager::chooseShortcut(bool commandTab) {
    if (!m_defaults) return;
    SwitcherSettings s = SwitcherSettings::load(m_defaults);
    if (commandTab) {
        s.shortcut = SwitcherSettings::kCommandTab;
    } else {
        // A custom shortcut equal to kCommandTab would make both choices the same, so kOptionTab
        // takes its place and is persisted as the custom one.
        if (SwitcherSettings::isCommandTab(s.customShortcut)) s.customShortcut = SwitcherSettings::kOptionTab;
        s.shortcut = s.customShortcut;
    }
    s.persist(m_defaults);
    SwitcherSettings::storePreferSystemShortcut(m_defaults, commandTab);
    emit changed();
}
