#include "onboarding/CleanupDemo.h"

QStringList CleanupDemo::leftovers() {
    return {QStringLiteral("Caches"), QStringLiteral("Preferences"), QStringLiteral("Application Support")};
}

void CleanupDemo::appear() {
    m_phase = 2;
    settle(0, false);
}

void CleanupDemo::tick(qint64 nowMs) {
    m_phase = (m_phase + 1) % 3;
    settle(nowMs, true);
}

void CleanupDemo::settle(qint64 nowMs, bool animated) {
    const auto set = [&](DemoValue& value, double target, double delay) {
        if (animated)
            value.animate(target, nowMs, DemoCurve::spring(0.5, 0.78), delay);
        else
            value.jump(target);
    };
    set(m_lift, m_phase == 0 ? 92 : 6, 0);
    set(m_scale, m_phase == 0 ? 1 : 0.5, 0);
    set(m_tileOpacity, m_phase == 2 ? 0 : 1, 0);
    for (int i = 0; i < 3; ++i) {
        // Each row follows with its own spring, one stagger later than the row above it.
        const double delay = rowStagger * i;
        if (animated) {
            m_rowShift[i].animate(m_phase == 2 ? 0 : 60, nowMs, DemoCurve::spring(0.45, 0.8), delay);
            m_rowOpacity[i].animate(m_phase == 2 ? 1 : 0, nowMs, DemoCurve::spring(0.45, 0.8), delay);
        } else {
            m_rowShift[i].jump(m_phase == 2 ? 0 : 60);
            m_rowOpacity[i].jump(m_phase == 2 ? 1 : 0);
        }
    }
}

double CleanupDemo::rowShift(int index, qint64 nowMs) const {
    return index >= 0 && index < 3 ? m_rowShift[index].at(nowMs) : 60;
}

double CleanupDemo::rowOpacity(int index, qint64 nowMs) const {
    return index >= 0 && index < 3 ? qBound(0.0, m_rowOpacity[index].at(nowMs), 1.0) : 0;
}

bool CleanupDemo::moving(qint64 nowMs) const {
    if (m_lift.moving(nowMs) || m_scale.moving(nowMs) || m_tileOpacity.moving(nowMs)) return true;
    for (int i = 0; i < 3; ++i)
        if (m_rowShift[i].moving(nowMs) || m_rowOpacity[i].moving(nowMs)) return true;
    return false;
}
