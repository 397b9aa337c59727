#pragma once

#include <QString>

#include <memory>

class HeldCombinations;

// One key event of the quit shortcut, seen by the interceptor.
struct QuitKeyEvent {
    enum class Kind { QPress, QRelease, EscapePress, ControlReleased, ActiveWindowChanged };
    Kind kind = Kind::QPress;
    bool autoRepeat = false;
    // For a press: the window in front, its process and its desktop-file id (empty when unknown).
    // For ActiveWindowChanged: the same of the window now in front (window 0 when none).
    quint64 window = 0;
    qint32 pid = 0;
    QString desktopId;
};

// Intercepts the quit shortcut (Ctrl+Q, also with Shift) of the whole session on a thread of its
// own, so a busy main thread never holds up the keyboard. The listener decides each key at once,
// on that thread.
class QuitKeys {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // True swallows the key; false lets it through to the application in front. For
        // ActiveWindowChanged: whether the shortcut is to be intercepted while that window is in
        // front (every other window gets it untouched).
        virtual bool key(const QuitKeyEvent& event) = 0;
        // Called after every event and when the wake time asked for comes. Returns how many
        // milliseconds until the next call is wanted, or -1 for none.
        virtual qint64 wake() = 0;
        // Whether Escape has to be intercepted too (while a confirmation runs).
        virtual bool wantsEscape() = 0;
    };

    virtual ~QuitKeys() = default;

    // Starts intercepting for the listener, which must outlive stop(). False when the keys cannot
    // be grabbed (no X display, Wayland, or another client holds the shortcut).
    virtual bool start(Listener* listener) = 0;
    // Removes the grabs and ends the thread; waits for a listener call under way.
    virtual void stop() = 0;
    // The listener's answer for the window in front may have changed (new rules): asks again.
    virtual void refresh() = 0;
    // Interceptor thread only (from the listener): delivers the quit shortcut to the window past
    // the grab, or asks the window manager to close the application's windows where the keys
    // cannot reach it. False, and nothing sent, when the window is gone.
    virtual bool deliverQuit(quint64 window, qint32 pid) = 0;
    // The program's one memory of combinations another client holds (the hot-key manager's): one
    // of the shortcut's (or Escape) found held there is never grabbed, and one found held is added.
    // Set before start().
    virtual void useHeldCombinations(std::shared_ptr<HeldCombinations> held) { Q_UNUSED(held); }
};
