#pragma once

// Key events made in a test as the display sends them, through what the program's display watch
// does before Qt makes its key event: a release is logged, a press gets the display's answer in its
// state, which its key event (and the accessibility bridge's copy of it) carries as native modifiers.
#include "platform/DisplayKeyWatch.h"
#include "platform/KeyRepeatLog.h"

#include <QEvent>

// The native modifiers of the key event for this event of the display; time 0 is an event made up
// inside the program, which the display never saw.
inline quint32 fromDisplay(QEvent::Type type, quint32 code, quint64 time) {
    if (time == 0) return 0;
    if (type == QEvent::KeyPress) return DisplayKeyWatch::pressed(code, time, 0);
    DisplayKeyWatch::log().released(code, time);
    return 0;
}
