#pragma once

#include <QHash>
#include <QtGlobal>

#include <deque>

// Which of the display's key presses are a key held down rather than pressed again: the one rule
// for every connection of the program that reads key events. X repeats a held key as a release and
// a press at one server time, or, for a client that asked for detectable auto-repeat, as presses
// with no release between.
//
// The answer is given as each press comes from the display, in the display's order, and nothing is
// matched afterwards: whoever hands the press on (the accessibility bridge's copy, which has lost
// the time) carries the answer with it.
class KeyRepeatLog {
public:
    // X's own auto-repeat without the detectable kind: a release and a press of one key at one
    // server time.
    static bool pressRepeatsRelease(quint32 releasedKey, quint64 releasedAt, quint32 pressedKey, quint64 pressedAt) {
        return releasedKey == pressedKey && releasedAt == pressedAt;
    }

    // The display repeats a held key as presses without releases (the connection asked for
    // detectable auto-repeat). Otherwise a press of a key not released here is a new press: its
    // release went to another program.
    void setRepeatsWithoutRelease(bool on) { m_withoutRelease = on; }
    // Whether this press is the key held down.
    bool pressed(quint32 keycode, quint64 time);
    void released(quint32 keycode, quint64 time);
    // Whether the release of `keycode` at `time` was half of a repeat: a press at its very time
    // followed. Asked when the release is handled, by then the press may have come.
    bool repeatsAfterRelease(quint32 keycode, quint64 time) const;
    // The keyboard has gone to another program, which sees the releases from now on: no key counts
    // as still held.
    void forgetHeld();

private:
    struct Key {
        bool down = false;
        bool released = false;
        quint64 releasedAt = 0;
        std::deque<quint64> repeatedReleases;  // the latest times a release was half of a repeat
    };
    QHash<quint32, Key> m_keys;
    bool m_withoutRelease = false;
};
