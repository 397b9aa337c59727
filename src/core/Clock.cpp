#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
// A timer dropped inside its own call deletes the QTimer during its timeout signal, which Qt
// allows: the call's slot object is kept alive until it returns.
class QtTimer final : public Clock::Timer {
public:
    QtTimer(qint64 ms, std::function<void()> fire) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start(std::chrono::milliseconds(std::max<qint64>(ms, 0)));
    }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_start.start(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 nowMs() const override { return m_start.elapsed(); }
    std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) override {
        return std::make_unique<QtTimer>(ms, std::move(fire));
    }

private:
    QElapsedTimer m_start;
};
}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
