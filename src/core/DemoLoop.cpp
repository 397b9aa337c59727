#include "core/DemoLoop.h"

#include <cmath>

double DemoCurve::progress(double elapsed) const {
    if (kind == Kind::none || seconds <= 0 || elapsed >= settleSeconds()) return 1;
    if (elapsed <= 0) return 0;
    if (kind == Kind::easeOut) {
        const double t = elapsed / seconds;
        return 1 - (1 - t) * (1 - t) * (1 - t);
    }
    if (kind == Kind::easeInOut) {
        const double t = elapsed / seconds;
        return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    }
    // A damped spring released from rest: the response is the undamped period.
    const double omega = 2 * M_PI / seconds;
    const double zeta = std::clamp(damping, 0.05, 1.0);
    const double decay = std::exp(-zeta * omega * elapsed);
    if (zeta >= 1.0) return 1 - decay * (1 + omega * elapsed);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(omegaD * elapsed) + zeta * omega / omegaD * std::sin(omegaD * elapsed));
}

double DemoCurve::settleSeconds() const {
    switch (kind) {
    case Kind::none: return 0;
    case Kind::easeOut:
    case Kind::easeInOut: return seconds;
    case Kind::spring: {
        // Until the swing is under a hundredth of the distance: below a pixel in these scenes.
        const double omega = 2 * M_PI / seconds;
        const double zeta = std::clamp(damping, 0.05, 1.0);
        return std::log(100.0) / (zeta * omega);
    }
    }
    return 0;
}

void DemoValue::set(double target, qint64 nowMs, DemoCurve curve, double delaySeconds) {
    m_from = at(nowMs);
    m_to = target;
    m_curve = curve;
    m_startMs = nowMs + qint64(std::lround(delaySeconds * 1000));
    m_restsAt = m_startMs + qint64(std::ceil(curve.settleSeconds() * 1000));
}

double DemoValue::at(qint64 nowMs) const {
    if (nowMs >= m_restsAt) return m_to;
    if (nowMs <= m_startMs) return m_from;
    return m_from + (m_to - m_from) * m_curve.progress((nowMs - m_startMs) / 1000.0);
}

DemoLoop::DemoLoop(qint64 intervalMs, std::function<void()> tick, Clock& clock, QObject* parent)
    : QObject(parent), m_intervalMs(intervalMs), m_tick(std::move(tick)), m_clock(clock) {}

DemoLoop::~DemoLoop() = default;

bool DemoLoop::running() const { return m_shown && !m_reduceMotion && m_intervalMs > 0; }

void DemoLoop::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    restart();
}

void DemoLoop::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion) return;
    m_reduceMotion = reduce;
    restart();
}

void DemoLoop::restart() {
    // A changed setting starts again with a fresh first interval.
    m_tickTimer.reset();
    if (running()) schedule();
}

void DemoLoop::schedule() {
    m_tickTimer = m_clock.singleShot(m_intervalMs, [this] {
        m_tickTimer.reset();
        if (!running()) return;
        ++m_ticks;
        m_tick();
        if (running() && !m_tickTimer) schedule();
    });
}

void DemoLoop::after(qint64 ms, std::function<void()> step) {
    // Spent steps are dropped when the next one is queued; a handful exist at a time.
    std::erase_if(m_steps, [](const Step& s) { return *s.fired; });
    auto fired = std::make_shared<bool>(false);
    auto timer = m_clock.singleShot(ms, [step = std::move(step), fired] {
        *fired = true;
        step();
    });
    m_steps.push_back({std::move(timer), fired});
}

void DemoLoop::animateUntil(qint64 untilMs) {
    m_animateUntil = std::max(m_animateUntil, untilMs);
    if (!m_frameTimer) m_frameTimer = m_clock.singleShot(kFrameMs, [this] { nextFrame(); });
}

void DemoLoop::nextFrame() {
    m_frameTimer.reset();
    // Judged by when the frame began: a frame that takes long to draw must not end the motion
    // short of its end, leaving the views as they stood mid-way.
    const qint64 began = m_clock.nowMs();
    emit frame();
    if (began < m_animateUntil) m_frameTimer = m_clock.singleShot(kFrameMs, [this] { nextFrame(); });
}
