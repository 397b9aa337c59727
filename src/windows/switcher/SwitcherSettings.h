#pragma once

#include "core/VaneShortcut.h"
#include "windows/ApplicationIconTheme.h"

#include <QString>

class Defaults;

enum class WindowSwitcherLayout { horizontal, vertical };
enum class SwitcherShortcutPreset { commandTab, custom };

QString rawValue(WindowSwitcherLayout layout);
QString rawValue(SwitcherIconStyle style);

// The switcher's stored settings ("WindowSwitcher.*").
struct SwitcherSettings {
    static constexpr VaneShortcut kCommandTab{48, 0x100};
    static constexpr VaneShortcut kOptionTab{48, 0x800};
    static constexpr VaneShortcut kOptionS{1, 0x800};

    bool enabled = true;
    bool preferSystemShortcut = true;
    bool typeToSearch = true;
    bool includeMinimized = true;
    VaneShortcut shortcut = kCommandTab;
    VaneShortcut customShortcut = kOptionTab;
    VaneShortcut searchShortcut = kOptionS;
    WindowSwitcherLayout layout = WindowSwitcherLayout::horizontal;
    SwitcherIconStyle iconStyle = SwitcherIconStyle::themed;

    bool operator==(const SwitcherSettings&) const = default;

    // Reads the stored values: unreadable ones keep their defaults; an older single stored
    // shortcut moves into the custom slot, and a Command-Tab mode left with another shortcut
    // becomes custom mode. Writes back what loading changed (as the settings' own setters would).
    static SwitcherSettings load(Defaults* defaults);
    // Writes the shortcuts, "enabled" and "minimized".
    void persist(Defaults* defaults) const;
    // The keys each setter writes on its own.
    static void storePreferSystemShortcut(Defaults* defaults, bool value);
    static void storeTypeToSearch(Defaults* defaults, bool value);
    static void storeLayout(Defaults* defaults, WindowSwitcherLayout value);
    static void storeIconStyle(Defaults* defaults, SwitcherIconStyle value);

    SwitcherShortcutPreset preset() const;

    // Tab with exactly Command, Shift aside.
    static bool isCommandTab(const VaneShortcut& shortcut);
};
