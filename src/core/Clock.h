#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

// The program's time and one-shot timers, handed to whatever waits or stamps, so tests move time
// themselves.
class Clock {
public:
    // A scheduled call; dropping it cancels the call, also from inside the call itself.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Clock() = default;
    // Wall-clock time (UTC): what is stored and shown.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic clock: deadlines, budgets and animation. Safe on any thread.
    virtual qint64 nowMs() const = 0;
    // Calls `fire` once on the calling thread (the main thread everywhere in the program) after `ms`
    // milliseconds, a negative delay counting as none, unless the timer is dropped first.
    virtual std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) = 0;

    // The system's clocks with Qt timers.
    static std::shared_ptr<Clock> system();
};
