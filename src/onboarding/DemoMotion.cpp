/*
 * Interpolates numbers and cuts polylines by length for the onboarding demos.
 */
#include "onboarding/DemoMotion.h"

#include <QLineF>

namespace DemoMotion {

// t is not clamped, so a value outside 0 to 1 lands beyond the two ends.
double mix(double from, double to, double t) { return from + (to - from) * t; }

void jump(DemoValue& value, double target, qint64 nowMs) { value.set(target, nowMs, DemoCurve::none()); }

QList<QPointF> trimmed(const QList<QPointF>& points, double fraction) {
    if (points.size() < 2) return points;
    const double t = qBound(0.0, fraction, 1.0);
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i) total += QLineF(points[i - 1], points[i]).length();
    QList<QPointF> out{points.first()};
    double left = total * t;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        // Zero-length segments also pass here, so the division below never meets a zero length.
        // For (0,0), (10,0), (10,10) at 0.75, 15 units are left: the first segment takes 10 and
        // the cut falls at (10,5).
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
