#pragma once

#include "quit/QuitProtectionRules.h"

#include <QString>
#include <optional>

// The application that was in front when a guarded quit shortcut was pressed.
struct QuitTarget {
    qint32 pid = 0;
    quint64 window = 0;
    QString desktopId;
    bool operator==(const QuitTarget&) const = default;
};

// One key event the interceptor hands over. Times are milliseconds of one monotonic clock.
struct QuitKeyInput {
    enum class Kind {
        QPress,           // the quit shortcut (Ctrl+Q, Shift allowed) pressed
        QRelease,         // Q released
        EscapePress,
        ControlReleased,  // Control let go while Q is still down
    };
    Kind kind = Kind::QPress;
    bool autoRepeat = false;
    // For a press: the application in front and whether the rules protect it.
    QuitTarget front;
    bool protectedApp = false;
};

// What the caller has to do after a step.
struct QuitEffects {
    enum class Capsule { unchanged, hold, doublePress, hidden };
    Capsule capsule = Capsule::unchanged;
    qint64 holdDeadline = 0;  // with Capsule::hold
    // Deliver the quit to this application (only if it still exists).
    std::optional<QuitTarget> quit;
};

// The confirmation state machine of quit protection: holding the shortcut for a while, or
// pressing it twice, lets the quit through; Escape, an early release, letting Control go or
// another application coming forward cancels. Pure logic, no clock of its own: the caller passes
// the time and calls expire() at nextDeadline().
class QuitConfirmation {
public:
    enum class State { idle, holding, doublePressPending };

    // Whether the event is swallowed (true) or passed on. A press first runs a timer that is due;
    // a key-up, Escape or Control's release are judged as they come: the interceptor reads every
    // event the server had sent before it runs a due timer, so one read late still came in time.
    bool key(const QuitKeyInput& input, const QuitProtectionRules& rules, qint64 now, QuitEffects& effects);
    // Runs the timer that is due at `now`, if any.
    void expire(qint64 now, QuitEffects& effects);
    // Protection stopped or the grab was lost.
    void cancel(QuitEffects& effects);
    // The window in front was set (window managers also write it again unchanged): cancels unless
    // it is still the window the confirmation began in.
    void frontChanged(quint64 window, QuitEffects& effects);
    // Also clears the key-up flag: used when protection stops.
    void reset(QuitEffects& effects);

    std::optional<qint64> nextDeadline() const;
    State state() const { return m_state; }
    bool swallowsNextKeyUp() const { return m_swallowNextKeyUp; }
    // Escape is only of interest while a confirmation runs.
    bool wantsEscape() const { return m_state != State::idle; }

private:
    State m_state = State::idle;
    bool m_swallowNextKeyUp = false;
    qint64 m_deadline = 0;
    QuitTarget m_target;
};
