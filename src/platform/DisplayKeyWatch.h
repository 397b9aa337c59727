#pragma once

class KeyRepeatLog;

// The key events of the program's own connection to the display, read before Qt or anything in the
// program handles them, into one KeyRepeatLog.
namespace DisplayKeyWatch {

// Starts reading, once; false where the program has no X display (nothing is read there).
bool start();
// The log the display's key events go into; stays empty until start() has succeeded.
KeyRepeatLog& log();

}  // namespace DisplayKeyWatch
