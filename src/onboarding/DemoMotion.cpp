#include "onboarding/DemoMotion.h"

#include <QEasingCurve>
#include <QLineF>
#include <cmath>

namespace {

constexpr double twoPi = 6.283185307179586;

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// Step response of a unit mass on a spring of the given response and damping fraction.
double springAt(double response, double damping, double t) {
    const double omega = twoPi / qMax(response, 0.001);
    const double zeta = qBound(0.0, damping, 1.0);
    if (zeta >= 1.0) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double decay = zeta * omega;
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(wd * t) + decay / wd * std::sin(wd * t));
}

}  // namespace

double DemoCurve::progress(double seconds) const {
    if (kind == Kind::instant || seconds >= settleTime()) return 1;
    if (seconds <= 0) return 0;
    switch (kind) {
    case Kind::spring:
        return springAt(first, second, seconds);
    case Kind::easeOut: {
        static const QEasingCurve curve = bezier(0, 0, 0.58, 1);
        return curve.valueForProgress(seconds / first);
    }
    case Kind::easeInOut: {
        static const QEasingCurve curve = bezier(0.42, 0, 0.58, 1);
        return curve.valueForProgress(seconds / first);
    }
    case Kind::instant:
        break;
    }
    return 1;
}

double DemoCurve::settleTime() const {
    switch (kind) {
    case Kind::instant:
        return 0;
    case Kind::easeOut:
    case Kind::easeInOut:
        return first;
    case Kind::spring: {
        const double omega = twoPi / qMax(first, 0.001);
        const double zeta = qBound(0.05, second, 1.0);
        const double decay = zeta * omega;
        const double wd = omega * std::sqrt(qMax(1 - zeta * zeta, 1e-6));
        const double amplitude = zeta >= 1.0 ? 1 + omega : 1 + decay / wd;
        return std::log(1000 * amplitude) / decay;
    }
    }
    return 0;
}

void DemoValue::jump(double value) {
    m_from = m_to = value;
    m_curve = DemoCurve::instant();
}

void DemoValue::animate(double target, qint64 nowMs, DemoCurve curve, double delaySeconds) {
    m_from = at(nowMs);
    m_to = target;
    m_curve = curve;
    m_startMs = nowMs + qint64(std::llround(delaySeconds * 1000));
}

double DemoValue::at(qint64 nowMs) const {
    if (nowMs <= m_startMs) return m_curve.kind == DemoCurve::Kind::instant ? m_to : m_from;
    return DemoMotion::mix(m_from, m_to, m_curve.progress((nowMs - m_startMs) / 1000.0));
}

bool DemoValue::moving(qint64 nowMs) const {
    if (m_curve.kind == DemoCurve::Kind::instant || m_from == m_to) return false;
    return nowMs < m_startMs + qint64(std::ceil(m_curve.settleTime() * 1000));
}

namespace DemoMotion {

double mix(double from, double to, double t) { return from + (to - from) * t; }

QList<QPointF> trimmed(const QList<QPointF>& points, double fraction) {
    if (points.size() < 2) return points;
    const double t = qBound(0.0, fraction, 1.0);
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i) total += QLineF(points[i - 1], points[i]).length();
    QList<QPointF> out{points.first()};
    double left = total * t;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        if (left >= segment.length()) {
            out.append(points[i]);
            left -= segment.length();
            continue;
        }
        if (left > 0) out.append(segment.pointAt(left / segment.length()));
        break;
    }
    return out;
}

}  // namespace DemoMotion
