#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// What the key tap saw. Key codes and modifier masks are the stored form (see KeyCodes.h).
struct KeyTapEvent {
    enum class Type {
        KeyDown,    // a grabbed combination was pressed (auto-repeat included)
        KeyUp,      // the key of a grabbed combination was released
        Modifiers,  // the modifiers held on the keyboard changed
    };
    Type type = Type::KeyDown;
    quint32 keyCode = 0;
    quint32 modifiers = 0;
};

// Takes one key combination away from the desktop: the combination and its Shift variant are
// grabbed on a thread of the tap's own, which reports their presses and releases, and every
// change of the held modifiers, before any other application sees them. Escape can be grabbed
// too, with given modifiers, for as long as the handler asks for it.
//
// start() and stop() are called from one thread (the owner's); the handlers run on the tap's
// thread and must return quickly.
class KeyTap {
public:
    enum class Status {
        Running,
        Taken,        // another client (the window manager) holds the combination, or takes its presses
        Unavailable,  // no X display, a Wayland session, or the key is not on this keyboard
    };
    // Returns whether Escape should be grabbed from now on.
    using EventHandler = std::function<bool(const KeyTapEvent&)>;
    // The connection to the display was lost; the tap has stopped grabbing.
    using LostHandler = std::function<void()>;

    virtual ~KeyTap() = default;

    virtual bool isAvailable() const = 0;
    // The running window manager's name as it gives it (plain text); empty when none answers.
    virtual QString windowManagerName() const { return {}; }
    // Whether the last start found the combination bound by the window manager itself, rather
    // than held by a client that may or may not be the manager.
    virtual bool takenByWindowManager() const { return false; }
    // Grabs keyCode with `modifiers` and with Shift toggled, and follows the modifiers. Escape is
    // grabbed with escapeModifiers and with escapeModifiers plus Shift while the handler asks.
    // Blocks until the grabs are in place and checked (no key event is made for it), or refused; a
    // tap already running is stopped first.
    virtual Status start(quint32 keyCode, quint32 modifiers, quint32 escapeModifiers, EventHandler onEvent,
                         LostHandler onLost) = 0;
    // Looks again, as start() does, whether the running tap's presses still reach it, never letting
    // go of its grabs in between (a key the keyboard's mapping moved is grabbed where it is now, and
    // the old one let go only then). Anything but Running has stopped the tap. Blocks like start().
    virtual Status recheck() { return isRunning() ? Status::Running : Status::Unavailable; }
    // Releases the grabs and ends the thread; no handler runs after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};
