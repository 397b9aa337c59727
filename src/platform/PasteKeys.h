#pragma once

#include <QtGlobal>
#include <optional>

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
    // The key that types "v" in the current keyboard layout; none when no key does.
    virtual std::optional<quint32> pasteKeyCode() const = 0;
    // Presses and releases Control with the key; false when the events could not be sent.
    virtual bool sendPaste(quint32 keyCode) = 0;
    // The system's warning sound.
    virtual void beep() = 0;
};
