#include "platform/Screens.h"

QRectF Screens::flipped(const QRectF& rect) const {
    // The reference line is the bottom edge of the primary screen's frame.
    const QRect primary = primaryFrame();
    const double bottom = double(primary.y()) + primary.height();
    const QRectF r = rect.normalized();
    return QRectF(r.x(), bottom - (r.y() + r.height()), r.width(), r.height());
}

QPointF Screens::flipped(const QPointF& point) const {
    const QRect primary = primaryFrame();
    const double bottom = double(primary.y()) + primary.height();
    return QPointF(point.x(), bottom - point.y());
}
