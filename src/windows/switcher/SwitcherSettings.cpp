/*
 * Moves the switcher's settings between a struct and the key-value store. Loading starts from the
 * struct's own defaults and lays readable stored values over them, then settles combinations that
 * do not fit together and writes the result back. Saving is split: persist() writes the shortcuts
 * and two switches together, while the other values have single-key writers that a caller must use
 * for them.
 */
#include "windows/switcher/SwitcherSettings.h"

#include "platform/Defaults.h"
#include "platform/KeyCodes.h"

#include <QJsonDocument>

namespace {
const QString kSwitcherEnabled = QStringLiteral("WindowSwitcher.enabled");
const QString kPreferSystem = QStringLiteral("WindowSwitcher.preferSystemShortcut");
const QString kTypeToSearch = QStringLiteral("WindowSwitcher.typeToSearch");
const QString kMinimized = QStringLiteral("WindowSwitcher.minimized");
const QString kShortcut = QStringLiteral("WindowSwitcher.shortcut");
const QString kCustomShortcut = QStringLiteral("WindowSwitcher.customShortcut");
const QString kSearch = QStringLiteral("WindowSwitcher.search");
const QString kLayout = QStringLiteral("WindowSwitcher.layout");
const QString kIconStyle = QStringLiteral("WindowSwitcher.iconStyle");

// A missing value, JSON that does not parse and JSON that is not an object, such as a bare array,
// give nullopt, so the caller keeps the default it already has.
std::optional<VaneShortcut> readShortcut(const Defaults& defaults, const QString& key) {
    const std::optional<QByteArray> blob = defaults.data(key);
    if (!blob) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*blob, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return vaneShortcutFromJson(document.object());
}

void writeShortcut(Defaults& defaults, const QString& key, const VaneShortcut& shortcut) {
    defaults.setData(key, QJsonDocument(toJson(shortcut)).toJson(QJsonDocument::Compact));
}
}  // namespace

QString rawValue(WindowSwitcherLayout layout) {
    return layout == WindowSwitcherLayout::vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

QString rawValue(SwitcherIconStyle style) {
    return style == SwitcherIconStyle::original ? QStringLiteral("original") : QStringLiteral("themed");
}

bool SwitcherSettings::isCommandTab(const VaneShortcut& shortcut) {
    // Shift is masked out before an exact comparison: Command and Command+Shift pass,
    // Command+Option leaves an extra bit and fails, and Shift alone leaves 0 and fails.
    return shortcut.keyCode == KeyCodes::kKeyTab && (shortcut.modifiers & ~KeyCodes::kShift) == KeyCodes::kCommand;
}

SwitcherShortcutPreset SwitcherSettings::preset() const {
    return shortcut == kCommandTab && preferSystemShortcut ? SwitcherShortcutPreset::commandTab
                                                           : SwitcherShortcutPreset::custom;
}

SwitcherSettings SwitcherSettings::load(Defaults* defaults) {
    SwitcherSettings s;
    if (!defaults) return s;
    s.preferSystemShortcut = defaults->boolean(kPreferSystem).value_or(true);
    s.typeToSearch = defaults->boolean(kTypeToSearch).value_or(true);
    // Any text other than "vertical", or none, gives horizontal; the icon style below falls back
    // to themed in the same way.
    s.layout = defaults->string(kLayout) == QStringLiteral("vertical") ? WindowSwitcherLayout::vertical
                                                                        : WindowSwitcherLayout::horizontal;
    s.iconStyle = defaults->string(kIconStyle) == QStringLiteral("original") ? SwitcherIconStyle::original
                                                                             : SwitcherIconStyle::themed;
    // Tells whether persist() has to run. The custom shortcut, layout, icon style and the two
    // flags above do not set it.
    bool found = false;
    if (const auto stored = readShortcut(*defaults, kShortcut)) {
        s.shortcut = *stored;
        found = true;
    }
    const auto custom = readShortcut(*defaults, kCustomShortcut);
    // The main shortcut has to be read first, as it fills the custom slot when that holds nothing
    // usable. With only kOptionS stored as the shortcut, custom becomes kOptionS too.
    if (custom && !isCommandTab(*custom)) s.customShortcut = *custom;
    else if (!isCommandTab(s.shortcut)) s.customShortcut = s.shortcut;
    if (const auto search = readShortcut(*defaults, kSearch)) {
        s.searchShortcut = *search;
        found = true;
    }
    if (const auto enabled = defaults->boolean(kSwitcherEnabled)) {
        s.enabled = *enabled;
        found = true;
    }
    if (const auto minimized = defaults->boolean(kMinimized)) {
        s.includeMinimized = *minimized;
        found = true;
    }
    // Values found are written back, as their setters would on assignment.
    if (found) s.persist(defaults);
    // persist() leaves this flag out, so the correction needs its own write. The flag defaults to
    // true: a store with only kOptionS as the shortcut ends up with false here, and preset() then
    // gives custom.
    if (s.preferSystemShortcut && !isCommandTab(s.shortcut)) {
        s.preferSystemShortcut = false;
        storePreferSystemShortcut(defaults, false);
    }
    return s;
}

void SwitcherSettings::persist(Defaults* defaults) const {
    if (!defaults) return;
    writeShortcut(*defaults, kShortcut, shortcut);
    writeShortcut(*defaults, kCustomShortcut, customShortcut);
    writeShortcut(*defaults, kSearch, searchShortcut);
    defaults->setBool(kSwitcherEnabled, enabled);
    defaults->setBool(kMinimized, includeMinimized);
}

void SwitcherSettings::storePreferSystemShortcut(Defaults* defaults, bool value) {
    if (defaults) defaults->setBool(kPreferSystem, value);
}
void SwitcherSettings::storeTypeToSearch(Defaults* defaults, bool value) {
    if (defaults) defaults->setBool(kTypeToSearch, value);
}
void SwitcherSettings::storeLayout(Defaults* defaults, WindowSwitcherLayout value) {
    if (defaults) defaults->setString(kLayout, rawValue(value));
}
void SwitcherSettings::storeIconStyle(Defaults* defaults, SwitcherIconStyle value) {
    if (defaults) defaults->setString(kIconStyle, rawValue(value));
}
