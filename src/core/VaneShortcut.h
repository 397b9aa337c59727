#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// A keyboard shortcut as stored in settings: a key code of the ANSI layout and a modifier mask
// (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000). See platform/KeyCodes.h.
struct VaneShortcut {
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    // The shortcut as Linux desktops write it: "Super+", "Ctrl+", "Alt+", "Shift+" for the bits present,
    // then the key's name ("Super+Tab", "Alt+V", "Ctrl+Alt+←", "Ctrl+F5", "Alt+Num 1", "Alt+`"), the
    // same in both languages. A key that types a symbol is named by what its key shows in the layout
    // in use (KeyCodes::layoutSymbol), the US symbol where none is known; a code with no key here
    // stays a number ("#10"). Every shown shortcut uses this.
    QString label() const;

    bool operator==(const VaneShortcut&) const = default;
};

size_t qHash(const VaneShortcut& shortcut, size_t seed = 0);

// {"keyCode": …, "modifiers": …}; both members are required and must be unsigned 32-bit numbers.
QJsonObject toJson(const VaneShortcut& shortcut);
std::optional<VaneShortcut> vaneShortcutFromJson(const QJsonValue& value);
