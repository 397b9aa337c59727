/*
 * Gathers the shortcuts of four optional features into one model and sends edits back to the
 * feature concerned. Reads fall back to defaults, false or no error when a feature is absent, and
 * writes to it are dropped. Guarded pointers make a feature destroyed later look the same as one
 * never given. Changes in the features and in the shared hot key manager all surface as this
 * model's changed signal.
 */
#include "app/HubShortcutsModel.h"

#include "clipboard/ClipboardExtras.h"
#include "clipboard/ClipboardManager.h"
#include "core/HotKeyManager.h"
#include "windows/layouts/WindowManager.h"
#include "windows/switcher/WindowSwitcherManager.h"

// An unavailable switcher is stored as null, so a single null test in the other methods covers
// both absent and unavailable.
HubShortcutsModel::HubShortcutsModel(WindowSwitcherManager* switcher, ClipboardManager* clipboard,
                                     ClipboardExtras* extras, WindowManager* windows, QObject* parent)
    : ShortcutsModel(parent),
      m_switcher(switcher && switcher->isAvailable() ? switcher : nullptr),
      m_clipboard(clipboard),
      m_extras(extras),
      m_windows(windows) {
    // Connects the argument, not m_switcher, so an unavailable switcher's changes are relayed as
    // well.
    if (switcher) connect(switcher, &WindowSwitcherManager::changed, this, &ShortcutsModel::changed);
    if (clipboard) connect(clipboard, &ClipboardManager::changed, this, &ShortcutsModel::changed);
    if (extras) connect(extras, &ClipboardExtras::changed, this, &ShortcutsModel::changed);
    if (windows) connect(windows, &WindowManager::changed, this, &ShortcutsModel::changed);
    connect(&HotKeyManager::shared(), &HotKeyManager::changed, this, &ShortcutsModel::changed);
}

SwitcherSettings HubShortcutsModel::switcherSettings() const {
    // Preset, custom and search shortcuts all read through here, so they fall back to the same
    // default settings together.
    return m_switcher ? m_switcher->settings() : m_defaults;
}

SwitcherShortcutPreset HubShortcutsModel::preset() const { return switcherSettings().preset(); }
VaneShortcut HubShortcutsModel::customShortcut() const { return switcherSettings().customShortcut; }
VaneShortcut HubShortcutsModel::searchShortcut() const { return switcherSettings().searchShortcut; }

VaneShortcut HubShortcutsModel::clipboardShortcut() const {
    // Fixed fallback while there is no clipboard manager, so callers get a shortcut in either
    // case.
    return m_clipboard ? m_clipboard->shortcut() : VaneShortcut{9, 0x800};
}

bool HubShortcutsModel::isTrusted() const { return m_switcher && m_switcher->isTrusted(); }
bool HubShortcutsModel::isSystemShortcutActive() const { return m_switcher && m_switcher->isSystemShortcutActive(); }

std::optional<QString> HubShortcutsModel::registrationError() const {
    return m_switcher ? m_switcher->registrationError() : std::nullopt;
}

std::optional<QString> HubShortcutsModel::systemShortcutError() const {
    return m_switcher ? m_switcher->systemShortcutError() : std::nullopt;
}

std::optional<QString> HubShortcutsModel::clipboardShortcutError() const {
    return m_clipboard ? m_clipboard->shortcutError() : std::nullopt;
}

// Takes a snapshot of the shortcuts in use. The switcher settings are copied once, so its four
// values come from the same moment. Parts belonging to an absent feature keep the defaults of
// RegisteredShortcuts.
RegisteredShortcuts HubShortcutsModel::registered() const {
    RegisteredShortcuts r;
    const SwitcherSettings s = switcherSettings();
    r.switcher = s.shortcut;
    r.systemShortcutMode = s.preferSystemShortcut;
    r.custom = s.customShortcut;
    r.search = s.searchShortcut;
    r.clipboard = clipboardShortcut();
    if (m_extras) {
        const ClipboardExtrasConfiguration extras = m_extras->configuration();
        // A disabled plain text shortcut is left out, though the configuration still holds its
        // keys.
        if (extras.plainTextShortcutEnabled) r.plainTextPaste = extras.plainTextShortcut;
    }
    if (m_windows) {
        r.zones = m_windows->zoneShortcuts();
        r.sixteenByNine = m_windows->sixteenByNineShortcut();
    }
    return r;
}

void HubShortcutsModel::useCommandTab() {
    if (m_switcher) m_switcher->useCommandTabShortcut();
    // Emitted even when no switcher took the request.
    emit changed();
}

void HubShortcutsModel::useCustom() {
    if (m_switcher) m_switcher->useCustomShortcut();
    emit changed();
}

void HubShortcutsModel::setCustomShortcut(const VaneShortcut& shortcut) {
    // Emits nothing itself, unlike the methods above; listeners hear of the edit only through the
    // switcher's own relayed signal.
    if (m_switcher) m_switcher->setCustomShortcut(shortcut);
}

void HubShortcutsModel::setSearchShortcut(const VaneShortcut& shortcut) {
    if (m_switcher) m_switcher->setSearchShortcut(shortcut);
}

void HubShortcutsModel::setClipboardShortcut(const VaneShortcut& shortcut) {
    if (m_clipboard) m_clipboard->setShortcut(shortcut);
    emit changed();
}

void HubShortcutsModel::refreshStatus() {
    // The page's advice is to free a key in the manager's settings and refresh: those settings
    // are read again, and every shortcut is registered again should they differ.
    HotKeyManager::shared().reloadWindowManagerSettings();
    // The reload above doesn't depend on the switcher, so it runs first; the rest needs one.
    if (!m_switcher) return;
    // Permission is read again before registering, so the registration attempt follows the fresh
    // check.
    m_switcher->refreshPermission();
    m_switcher->registerShortcuts();
    emit changed();
}
