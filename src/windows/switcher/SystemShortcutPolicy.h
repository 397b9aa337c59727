#pragma once

#include "core/VaneShortcut.h"

#include <QSet>

// What each key event of a taken-over switching shortcut means. Modifiers are the stored mask.
struct SystemShortcutPolicy {
    enum class Decision { pass, next, previous, swallow, cancel };

    VaneShortcut shortcut;
    QSet<quint32> capturedKeys;  // swallowed key-downs whose key-ups must be swallowed too
    bool switching = false;      // pressed, and the gesture's modifier not yet let go

    // A key press; `suspended` drops it without a decision.
    Decision keyDown(quint32 keyCode, quint32 modifiers, bool suspended = false);
    // A key release: swallow when its press was captured.
    Decision keyUp(quint32 keyCode);
    // The held modifiers changed: true once when the gesture's modifier was let go.
    bool modifierReleased(quint32 modifiers, bool suspended = false);

    // Option when the shortcut holds it, else Control when it holds it, else Command.
    static quint32 gestureModifier(quint32 modifiers);
};
