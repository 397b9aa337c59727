#pragma once

#include <QHash>
#include <QtGlobal>

#include <deque>
#include <optional>

// The display's own account of the key presses it sent this program, taken before the program
// handles any: which press was the key held down rather than pressed again. X repeats a held key
// as a release and a press at one server time, or, for a client that asked for detectable
// auto-repeat, as presses with no release between.
//
// The program's key events are matched to these presses later: one that carries the server time
// by that time; one made again without it (the accessibility bridge hands each key event to the
// screen reader first and delivers a copy afterwards to the same window, in order, with neither
// the time nor Qt's repeat mark where Qt had not set it) as the oldest press of its key to that
// window not matched yet. The bridge drops the copies for a window closed meanwhile: presses of
// other windows are never taken for them.
class KeyRepeatLog {
public:
    // The display repeats a held key as presses without releases (the connection asked for
    // detectable auto-repeat). Otherwise a press of a key not released here is a new press: its
    // release went to another program.
    void setRepeatsWithoutRelease(bool on) { m_withoutRelease = on; }
    // `window`: the X window the press went to. `reachesProgram` false: a window a modal dialog
    // blocks, whose keys Qt drops, so no event of the program will stand for this press.
    void pressed(quint32 keycode, quint64 time, quint64 window, bool reachesProgram = true);
    void released(quint32 keycode, quint64 time);
    // Whether the press of `keycode` at `time` was a repeat; nothing when no such press was seen.
    // It and the presses of that key to its window before it count as matched.
    std::optional<bool> pressAt(quint32 keycode, quint64 time);
    // The oldest press of `keycode` to `window` not matched yet, taken: what a copy without its
    // time stands for.
    std::optional<bool> takeOldest(quint32 keycode, quint64 window);
    // Whether the release of `keycode` at `time` was half of a repeat: a press at its very time followed.
    bool repeatsAfterRelease(quint32 keycode, quint64 time) const;
    // The keyboard has gone to another program, which sees the releases from now on: no key counts as
    // still held. Presses not matched yet stay, for the copies still to come.
    void forgetHeld();

private:
    struct Press {
        quint64 time = 0;
        quint64 window = 0;
        bool repeat = false;
    };
    struct Key {
        bool down = false;
        std::optional<quint64> releasedAt;
        std::deque<Press> unmatched;  // oldest first
    };
    QHash<quint32, Key> m_keys;
    bool m_withoutRelease = false;
};
