/*
 * Keeps the three shortcuts in one value that the getters read and the setters overwrite, so the
 * single getters and registered() agree. The other status answers are fixed: trusted, no system
 * shortcut active and no error but the clipboard's. No setter emits a signal, and switching modes
 * does nothing, so preset() stays custom.
 */
#pragma once

#include "preferences/ShortcutAssignment.h"

#include <QStringList>

// The Keyboard Shortcuts page's model in the custom mode: what is registered is `current`, each
// shortcut applied is logged ("switcher Alt+S"), and the clipboard's banner is `clipboardError`.
class FakeShortcutsModel : public ShortcutsModel {
public:
    RegisteredShortcuts current;
    QStringList applied;
    // Independent of the setters: a clipboard shortcut is logged and stored even while this is
    // set, and storing one does not clear it.
    std::optional<QString> clipboardError;

    SwitcherShortcutPreset preset() const override { return SwitcherShortcutPreset::custom; }
    VaneShortcut customShortcut() const override { return current.switcher; }
    VaneShortcut searchShortcut() const override { return current.search; }
    VaneShortcut clipboardShortcut() const override { return current.clipboard; }
    bool isTrusted() const override { return true; }
    bool isSystemShortcutActive() const override { return false; }
    std::optional<QString> registrationError() const override { return std::nullopt; }
    std::optional<QString> systemShortcutError() const override { return std::nullopt; }
    std::optional<QString> clipboardShortcutError() const override { return clipboardError; }
    RegisteredShortcuts registered() const override { return current; }
    void useCommandTab() override {}
    void useCustom() override {}
    // Logged even when it equals the current shortcut, so `applied` counts the calls, in order
    // across all three setters.
    void setCustomShortcut(const VaneShortcut& s) override { applied << "switcher " + s.label(); current.switcher = s; }
    void setSearchShortcut(const VaneShortcut& s) override { applied << "search " + s.label(); current.search = s; }
    void setClipboardShortcut(const VaneShortcut& s) override { applied << "clipboard " + s.label(); current.clipboard = s; }
    void refreshStatus() override {}
};
