/*
 * Computes the checkmark's three points and starts the one progress value behind ring, disc and
 * checkmark, by a spring or, under reduced motion, a jump.
 */
#include "onboarding/ReadyDemo.h"

QList<QPointF> ReadyDemo::checkmark(const QRectF& rect) {
    return {QPointF(rect.left(), rect.center().y()), QPointF(rect.left() + 0.38 * rect.width(), rect.bottom()),
            QPointF(rect.right(), rect.top())};
}

void ReadyDemo::appear(qint64 nowMs, bool reduceMotion) {
    m_drawn = true;
    if (reduceMotion)
        DemoMotion::jump(m_progress, 1, nowMs);
    else
        m_progress.set(1, nowMs, DemoCurve::spring(0.9, 0.8));
}
