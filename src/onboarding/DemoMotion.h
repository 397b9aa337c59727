#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

// How a demo value travels from its old to its new target: a damped spring (response in seconds,
// damping fraction), a cubic ease over a duration, or at once. Progress runs from 0 to 1; a spring
// may overshoot 1 on the way.
struct DemoCurve {
    enum class Kind { instant, spring, easeOut, easeInOut };
    Kind kind = Kind::instant;
    double first = 0;   // spring: response; eases: duration
    double second = 0;  // spring: damping fraction

    static DemoCurve instant() { return {}; }
    static DemoCurve spring(double response, double damping) { return {Kind::spring, response, damping}; }
    static DemoCurve easeOut(double seconds) { return {Kind::easeOut, seconds, 0}; }
    static DemoCurve easeInOut(double seconds) { return {Kind::easeInOut, seconds, 0}; }

    double progress(double seconds) const;
    // Seconds after which progress stays at 1 (within a thousandth for springs).
    double settleTime() const;
};

// One animated number of a demo scene, read against the scene's clock (milliseconds).
class DemoValue {
public:
    explicit DemoValue(double value = 0) : m_from(value), m_to(value) {}

    void jump(double value);
    // Starts from wherever the value stands at `nowMs`, after `delaySeconds`.
    void animate(double target, qint64 nowMs, DemoCurve curve, double delaySeconds = 0);
    double at(qint64 nowMs) const;
    double target() const { return m_to; }
    bool moving(qint64 nowMs) const;

private:
    double m_from;
    double m_to;
    qint64 m_startMs = 0;
    DemoCurve m_curve;
};

namespace DemoMotion {
// The first `fraction` (0 to 1) of an open polyline, measured along its length.
QList<QPointF> trimmed(const QList<QPointF>& points, double fraction);
double mix(double from, double to, double t);
}  // namespace DemoMotion
