/*
 * Cycles through three phases and turns each into targets for the tile and the leftover rows.
 * appear() and tick() must set the phase before calling settle(), which reads it; the getters then
 * sample the values at a given time.
 */
#include "onboarding/CleanupDemo.h"

QStringList CleanupDemo::leftovers() {
    // The XDG folders an application leaves its settings, caches and data in.
    return {QStringLiteral("~/.config"), QStringLiteral("~/.cache"), QStringLiteral("~/.local/share")};
}

void CleanupDemo::appear(qint64 nowMs) {
    // Opens on the finished list without motion; the first tick then wraps (2 + 1) % 3 to 0 and
    // brings the tile back.
    m_phase = 2;
    settle(nowMs, false);
}

void CleanupDemo::tick(qint64 nowMs) {
    m_phase = (m_phase + 1) % 3;
    settle(nowMs, true);
}

void CleanupDemo::settle(qint64 nowMs, bool animated) {
    const DemoCurve tile = animated ? DemoCurve::spring(0.5, 0.78) : DemoCurve::none();
    m_lift.set(m_phase == 0 ? 92 : 6, nowMs, tile);
    m_scale.set(m_phase == 0 ? 1 : 0.5, nowMs, tile);
    m_tileOpacity.set(m_phase == 2 ? 0 : 1, nowMs, tile);
    // Each row follows with its own spring, one stagger later than the row above it.
    const DemoCurve row = animated ? DemoCurve::spring(0.45, 0.8) : DemoCurve::none();
    for (int i = 0; i < 3; ++i) {
        // Delays are 0, 0.07 and 0.14 s from the top row down, when the rows leave as well.
        const double delay = animated ? rowStagger * i : 0;
        m_rowShift[i].set(m_phase == 2 ? 0 : 60, nowMs, row, delay);
        m_rowOpacity[i].set(m_phase == 2 ? 1 : 0, nowMs, row, delay);
    }
}

double CleanupDemo::rowShift(int index, qint64 nowMs) const {
    return index >= 0 && index < 3 ? m_rowShift[index].at(nowMs) : 60;
}

double CleanupDemo::rowOpacity(int index, qint64 nowMs) const {
    // A spring can overshoot, so the opacity is held between 0 and 1.
    return index >= 0 && index < 3 ? qBound(0.0, m_rowOpacity[index].at(nowMs), 1.0) : 0;
}

qint64 CleanupDemo::restsAt() const {
    qint64 last = qMax(m_lift.restsAt(), qMax(m_scale.restsAt(), m_tileOpacity.restsAt()));
    for (int i = 0; i < 3; ++i) last = qMax(last, qMax(m_rowShift[i].restsAt(), m_rowOpacity[i].restsAt()));
    return last;
}
