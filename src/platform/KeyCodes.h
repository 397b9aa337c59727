#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>
#include <optional>

// Stored shortcuts keep the key codes of the ANSI keyboard of the system the program was first
// written for ("keyCode") and its modifier masks ("modifiers"). This is the one table that turns
// them into X keysyms and modifier masks (and Qt keys, for the recorder) and back.
namespace KeyCodes {

// The stored modifier bits.
inline constexpr quint32 kCommand = 0x100;
inline constexpr quint32 kShift = 0x200;
inline constexpr quint32 kOption = 0x800;
inline constexpr quint32 kControl = 0x1000;
inline constexpr quint32 kAllModifiers = kCommand | kShift | kOption | kControl;

// Core X modifier bits. Command is Super (Mod4), Option is Alt (Mod1).
inline constexpr quint16 kXShift = 0x0001;
inline constexpr quint16 kXLock = 0x0002;
inline constexpr quint16 kXControl = 0x0004;
inline constexpr quint16 kXMod1 = 0x0008;
inline constexpr quint16 kXMod4 = 0x0040;

// Stored key codes the program names itself.
inline constexpr quint32 kKeyA = 0;
inline constexpr quint32 kKeyV = 9;
inline constexpr quint32 kKeyTab = 48;
inline constexpr quint32 kKeyEscape = 53;

// The X keysym of a stored key code; none for codes that have no key here.
std::optional<quint32> keysymForKeyCode(quint32 keyCode);
// The stored key code of an X keysym; letters in either case, shifted US symbols included.
std::optional<quint32> keyCodeForKeysym(quint32 keysym);

// The stored key code of one key of a layout: `groups` holds the symbols of its first two levels in
// each group, `activeGroup` the group typed in. The first of those levels that is a stored key's
// own symbol names it (AZERTY's "&" key types 1 with Shift: it is the 1 key, never the US key "&"
// is shifted on), in the group typed in first, then in the others in order (the Latin group beside
// a Cyrillic one). None when no level is a stored key's own: a shifted US symbol alone names
// another key on most layouts.
std::optional<quint32> keyCodeOfKey(const QList<QList<quint32>>& groups, int activeGroup);

// The stored key code of a Qt key (Qt::Key value); keypad digits and operators need keypad = true.
// Shifted US symbols ("!" for 1, "_" for -) and Backtab give the key they sit on.
std::optional<quint32> keyCodeForQtKey(int qtKey, bool keypad = false);

// Every stored key code that has a key here: the keys the recorder takes and the hot keys grab.
QList<quint32> keyCodes();

// The symbol the keyboard layout in use shows on the key each stored code is pressed on (its first
// level, in the group typed in), as the hot-key service last read its keymap: a key's name read
// without asking the X server. `owner` publishes; clearing by another owner changes nothing.
void publishLayoutSymbols(const void* owner, QHash<quint32, quint32> symbolsByKeyCode);
void clearLayoutSymbols(const void* owner);
// None where no keymap was published (no X display, Wayland) or the layout has no key for the code.
std::optional<quint32> layoutSymbol(quint32 keyCode);

// Stored modifier mask <-> core X modifier mask (other bits are dropped).
quint16 xModifiersFor(quint32 modifiers);
quint32 modifiersForX(quint16 xModifiers);

}  // namespace KeyCodes
