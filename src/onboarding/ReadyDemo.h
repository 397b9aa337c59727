#pragma once

#include "onboarding/DemoMotion.h"

#include <QList>
#include <QPointF>
#include <QRectF>

// The ready demo: a ring and a checkmark that draw themselves once.
class ReadyDemo {
public:
    // The checkmark's open path in a rectangle: mid left, bottom at 38 % of the width, top right.
    static QList<QPointF> checkmark(const QRectF& rect);

    bool drawn() const { return m_drawn; }
    // Under reduced motion everything stands complete at once.
    void appear(qint64 nowMs, bool reduceMotion);
    // 0 before, 1 when ring and checkmark are complete (a spring may overshoot on the way).
    double progress(qint64 nowMs) const { return m_progress.at(nowMs); }
    double trim(qint64 nowMs) const { return qBound(0.0, progress(nowMs), 1.0); }
    double discScale(qint64 nowMs) const { return DemoMotion::mix(0.7, 1, progress(nowMs)); }
    qint64 restsAt() const { return m_progress.restsAt(); }
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    bool m_drawn = false;
    DemoValue m_progress{0};
};
