/*
 * Supplies fixed sample servers and gauges and animates them: appear() grows the gauges, and each
 * tick() flips the one pulse that all status dots share.
 */
#include "onboarding/DeveloperDemo.h"

#include "core/Localization.h"

QList<DeveloperDemo::Server> DeveloperDemo::servers() {
    return {
        {QStringLiteral("localhost:3000"), QStringLiteral("next dev")},
        {QStringLiteral("localhost:5173"), QStringLiteral("vite")},
        {QStringLiteral("localhost:8080"), QStringLiteral("api")},
    };
}

QList<DeveloperDemo::Gauge> DeveloperDemo::gauges() {
    return {
        {QStringLiteral("cpu"), QStringLiteral("CPU"), 0.34},
        {QStringLiteral("memorychip"), locDirect(QString::fromUtf8("PAMIĘĆ"), QStringLiteral("MEM")), 0.62},
        {QStringLiteral("internaldrive"), locDirect(QStringLiteral("DYSK"), QStringLiteral("DISK")), 0.48},
    };
}

void DeveloperDemo::appear(qint64 nowMs) {
    m_gauges = true;
    m_grow.set(1, nowMs, DemoCurve::easeOut(1.0));
}

void DeveloperDemo::tick(qint64 nowMs) {
    m_live = !m_live;
    // The dim end is 0.55 rather than 0, so the dots fade without vanishing.
    m_dot.set(m_live ? 1 : restingDot, nowMs, DemoCurve::easeInOut(0.45));
}

double DeveloperDemo::gauge(int index, qint64 nowMs) const {
    const QList<Gauge> all = gauges();
    if (index < 0 || index >= all.size()) return 0;
    // All gauges share m_grow and so finish together. Halfway, the CPU arc is 0.02 + (0.34 - 0.02)
    // * 0.5 = 0.18.
    return DemoMotion::mix(restingGauge, all.at(index).value, m_grow.at(nowMs));
}
