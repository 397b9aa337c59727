#pragma once

#include <QtGlobal>
#include <optional>

// The key chords that paste in X programs: Ctrl+V in most, Ctrl+Shift+V in terminals of the VTE
// family and their like, Shift+Insert (the PRIMARY selection) in xterm-like terminals.
enum class PasteChord { controlV, controlShiftV, shiftInsert };

// Synthetic key presses for pasting into another program.
class PasteKeys {
public:
    virtual ~PasteKeys() = default;

    // False where synthetic keys cannot be sent (Wayland, no XTest).
    virtual bool isAvailable() const = 0;
    // Shift, Control, Alt or Super held on the keyboard now.
    virtual bool modifiersHeld() const = 0;
    // Another program holds the keyboard (a password prompt or a locker): keys must not be sent.
    virtual bool keyboardGrabbedElsewhere() const = 0;
    // The chord's key in the current keyboard layout (the one that types "v", or Insert); none when
    // no key does.
    virtual std::optional<quint32> pasteKeyCode(PasteChord chord) const = 0;
    // Presses and releases the chord's modifiers with the key; false when the events could not be
    // sent.
    virtual bool sendPaste(PasteChord chord, quint32 keyCode) = 0;
    // The system's warning sound.
    virtual void beep() = 0;
};
