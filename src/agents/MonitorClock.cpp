/*
 * Backs the monitor's clock with UTC system time and one-shot Qt timers, where the returned handle
 * owns the QTimer, so destroying it cancels the pending call.
 */
#include "agents/MonitorClock.h"

#include <QTimer>

namespace {
class QtTimer final : public MonitorClock::Timer {
public:
    QtTimer(qint64 ms, std::function<void()> fire) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        // A negative delay is raised to 0: a deadline 250 ms past fires on the next event loop
        // pass.
        m_timer.start(std::chrono::milliseconds(std::max<qint64>(ms, 0)));
    }

private:
    QTimer m_timer;
};

class SystemClock final : public MonitorClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) override {
        return std::make_unique<QtTimer>(ms, std::move(fire));
    }
};
}  // namespace

std::shared_ptr<MonitorClock> MonitorClock::system() {
    static const std::shared_ptr<MonitorClock> clock = std::make_shared<SystemClock>();
    return clock;
}
