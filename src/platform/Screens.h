#pragma once

#include <QRect>
#include <QPointF>
#include <QRectF>

// The screens. Frames are in screen coordinates with y growing downward from the top-left of the
// primary screen.
class Screens {
public:
    virtual ~Screens() = default;

    // The whole frame of the primary screen.
    virtual QRect primaryFrame() const = 0;

    // The one conversion between the y-up space (origin at the bottom-left of the primary screen,
    // as stored layouts and some formulas measure) and our y-down space. It is its own inverse.
    QRectF flipped(const QRectF& rect) const;
    QPointF flipped(const QPointF& point) const;
};
