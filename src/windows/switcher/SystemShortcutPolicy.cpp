/*
 * Decides what each key event means from two pieces of state: switching, begun by a matching press
 * and ended by Escape or the modifier's release, and capturedKeys, which pairs a captured press
 * with its release.
 */
#include "windows/switcher/SystemShortcutPolicy.h"

#include "platform/KeyCodes.h"

quint32 SystemShortcutPolicy::gestureModifier(quint32 modifiers) {
    if (modifiers & KeyCodes::kOption) return KeyCodes::kOption;
    if (modifiers & KeyCodes::kControl) return KeyCodes::kControl;
    return KeyCodes::kCommand;
}

SystemShortcutPolicy::Decision SystemShortcutPolicy::keyDown(quint32 keyCode, quint32 modifiers, bool suspended) {
    if (suspended) return Decision::pass;
    if (keyCode == KeyCodes::kKeyEscape && switching) {
        capturedKeys.insert(keyCode);
        switching = false;
        return Decision::cancel;
    }
    if (keyCode != shortcut.keyCode) return Decision::pass;
    Decision decision = Decision::pass;
    // XOR leaves the bits that differ, so Shift alone makes it previous; a shortcut that already
    // holds Shift goes backwards when pressed without it.
    if (modifiers == shortcut.modifiers) decision = Decision::next;
    else if ((modifiers ^ shortcut.modifiers) == KeyCodes::kShift) decision = Decision::previous;
    else return Decision::pass;
    capturedKeys.insert(keyCode);
    switching = true;
    return decision;
}

SystemShortcutPolicy::Decision SystemShortcutPolicy::keyUp(quint32 keyCode) {
    return capturedKeys.remove(keyCode) ? Decision::swallow : Decision::pass;
}

bool SystemShortcutPolicy::modifierReleased(quint32 modifiers, bool suspended) {
    if (!switching) return false;
    if (modifiers & gestureModifier(shortcut.modifiers)) return false;
    // Cleared even when suspended, so the gesture ends unreported instead of firing later.
    switching = false;
    return !suspended;
}
