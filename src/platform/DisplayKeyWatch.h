#pragma once

#include <QtGlobal>

class KeyRepeatLog;

// The key events of the program's own connection to the display, read before Qt or anything in the
// program handles them, into one KeyRepeatLog. A press the display repeated goes on marked in its
// modifier state (X's state field, which Qt keeps as the key event's native modifiers, and which
// the accessibility bridge copies into the event it hands back later without its time). The mark
// therefore stays with its own press however the event reaches a window, and a press a screen
// reader keeps for itself takes its mark along, deciding nothing about a later one.
namespace DisplayKeyWatch {

// A bit of X's key state the server never sets (bits 13 and 14 are the XKB group) and that Qt and
// its input methods leave alone.
constexpr quint32 kRepeatMark = 0x8000;

// Starts reading, once; false where the program has no X display (nothing is read there).
bool start();
// The log the display's key events go into; stays empty until start() has succeeded.
KeyRepeatLog& log();
// A press of the display, in the display's order: the state it goes on with, marked when it
// repeats its key.
quint32 pressed(quint32 keycode, quint64 time, quint32 state);
// Whether a key event's native modifiers carry the mark of a repeated press.
inline bool marksRepeat(quint32 nativeModifiers) { return nativeModifiers & kRepeatMark; }

}  // namespace DisplayKeyWatch
