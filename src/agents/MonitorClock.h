#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

// The time and one-shot timers of the agent monitor, so tests can move time themselves.
class MonitorClock {
public:
    // A scheduled call; dropping it cancels the call.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~MonitorClock() = default;
    virtual QDateTime now() const = 0;
    // Calls `fire` once on the main thread after `ms` milliseconds unless the timer is dropped first.
    virtual std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) = 0;

    // The system clock with Qt timers.
    static std::shared_ptr<MonitorClock> system();
};
