#pragma once

#include "core/VaneShortcut.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The three global shortcuts the Keyboard Shortcuts page records.
enum class ShortcutKind { switcher, search, clipboard };

// Who holds a combination, in the order a check walks them.
enum class ShortcutOwner { windowSwitcher, windowSearch, clipboardHistory, plainTextPaste, sixteenByNine,
                           windowZone, quitProtection };

// Every global combination the program registers, as it stands at the moment of a check.
struct RegisteredShortcuts {
    VaneShortcut switcher = SwitcherSettings::kCommandTab;  // the active one (⌘Tab in the preset)
    bool systemShortcutMode = true;   // the ⌘Tab preset, whose fallback is ⌥Tab
    VaneShortcut custom = SwitcherSettings::kOptionTab;  // the custom one, kept for the custom mode
    VaneShortcut search = SwitcherSettings::kOptionS;
    VaneShortcut clipboard{9, 0x800};
    std::optional<VaneShortcut> plainTextPaste;  // only while that shortcut is switched on
    std::optional<VaneShortcut> sixteenByNine;
    QList<VaneShortcut> zones;                   // zones without a shortcut are left out
};

namespace ShortcutAssignment {

inline constexpr VaneShortcut kQuit{12, 0x1000};  // Ctrl+Q, the combination quit protection watches
inline constexpr quint32 kShift = 0x200;

// The first owner other than the kind itself whose combination equals the recorded value or,
// for the switcher, its Shift form (and the ⌥Tab fallback when ⌘Tab is recorded). In the ⌘Tab
// preset the switcher holds ⌥Tab and its custom shortcut as fallbacks too.
std::optional<ShortcutOwner> findConflict(ShortcutKind kind, const VaneShortcut& recorded,
                                          const RegisteredShortcuts& current);
QString ownerName(ShortcutOwner owner);
// "<label> is already used by <owner>. Choose another combination." in the interface language.
QString conflictMessage(const VaneShortcut& recorded, ShortcutOwner owner);

}  // namespace ShortcutAssignment

// What the Keyboard Shortcuts page reads and changes of the switcher, the clipboard panel and the
// other owners of global shortcuts. Main thread; changed() after any of them changed.
class ShortcutsModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual SwitcherShortcutPreset preset() const = 0;
    virtual VaneShortcut customShortcut() const = 0;
    virtual VaneShortcut searchShortcut() const = 0;
    virtual VaneShortcut clipboardShortcut() const = 0;
    virtual bool isTrusted() const = 0;
    virtual bool isSystemShortcutActive() const = 0;
    virtual std::optional<QString> registrationError() const = 0;
    virtual std::optional<QString> systemShortcutError() const = 0;
    virtual std::optional<QString> clipboardShortcutError() const = 0;
    virtual RegisteredShortcuts registered() const = 0;

    virtual void useCommandTab() = 0;
    virtual void useCustom() = 0;
    virtual void setCustomShortcut(const VaneShortcut& shortcut) = 0;
    virtual void setSearchShortcut(const VaneShortcut& shortcut) = 0;
    virtual void setClipboardShortcut(const VaneShortcut& shortcut) = 0;
    // Re-reads the window access and registers the switcher's shortcuts again.
    virtual void refreshStatus() = 0;

    // Checks the recorded value against every other owner. On a clash nothing is stored or
    // registered and the message is returned; otherwise the value is applied and nothing returned.
    std::optional<QString> assign(ShortcutKind kind, const VaneShortcut& recorded);

signals:
    void changed();
};
