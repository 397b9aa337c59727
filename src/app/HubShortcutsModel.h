#pragma once

#include "preferences/ShortcutAssignment.h"

#include <QPointer>

class ClipboardExtras;
class ClipboardManager;
class WindowManager;
class WindowSwitcherManager;

// The Keyboard Shortcuts page's view of the hub's switcher, clipboard panel, clipboard extras
// and window layouts. A switcher that is only a stand-in shows its defaults and changes nothing.
class HubShortcutsModel : public ShortcutsModel {
    Q_OBJECT
public:
    HubShortcutsModel(WindowSwitcherManager* switcher, ClipboardManager* clipboard, ClipboardExtras* extras,
                      WindowManager* windows, QObject* parent = nullptr);

    SwitcherShortcutPreset preset() const override;
    VaneShortcut customShortcut() const override;
    VaneShortcut searchShortcut() const override;
    VaneShortcut clipboardShortcut() const override;
    bool isTrusted() const override;
    bool isSystemShortcutActive() const override;
    std::optional<QString> registrationError() const override;
    std::optional<QString> systemShortcutError() const override;
    std::optional<QString> clipboardShortcutError() const override;
    RegisteredShortcuts registered() const override;

    void useCommandTab() override;
    void useCustom() override;
    void setCustomShortcut(const VaneShortcut& shortcut) override;
    void setSearchShortcut(const VaneShortcut& shortcut) override;
    void setClipboardShortcut(const VaneShortcut& shortcut) override;
    void refreshStatus() override;

private:
    SwitcherSettings switcherSettings() const;

    // Null for a stand-in switcher.
    QPointer<WindowSwitcherManager> m_switcher;
    QPointer<ClipboardManager> m_clipboard;
    QPointer<ClipboardExtras> m_extras;
    QPointer<WindowManager> m_windows;
    SwitcherSettings m_defaults;
};
