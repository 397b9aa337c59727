#pragma once

#include "core/DemoLoop.h"

#include <QList>
#include <QPointF>

namespace DemoMotion {
// The first `fraction` (0 to 1) of an open polyline, measured along its length.
QList<QPointF> trimmed(const QList<QPointF>& points, double fraction);
double mix(double from, double to, double t);
// A value put at `target` at once.
void jump(DemoValue& value, double target, qint64 nowMs);
}  // namespace DemoMotion
