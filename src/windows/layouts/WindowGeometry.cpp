#include "windows/layouts/WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace WindowGeometry {

namespace {

struct Edges {
    double minX, minY, maxX, maxY;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    double area() const { return width() * height(); }
};

Edges edges(const QRectF& r) {
    const double x1 = r.x(), x2 = r.x() + r.width(), y1 = r.y(), y2 = r.y() + r.height();
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

QRectF rect(double minX, double minY, double maxX, double maxY) {
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// A free rectangle is kept only when it is big enough; NaN sizes fail the test.
bool bigEnough(double width, double height) { return width >= kMinimumFreeSize && height >= kMinimumFreeSize; }

bool close(double a, double b) { return std::fabs(a - b) < kEdgeTolerance; }

}  // namespace

std::optional<QRectF> remainingSpace(const QRectF& area, const QList<QRectF>& occupied, const QPointF& near) {
    QList<QRectF> free{area};
    for (const QRectF& taken : occupied) {
        const Edges o = edges(taken);
        QList<QRectF> next;
        for (const QRectF& rectangle : std::as_const(free)) {
            const Edges f = edges(rectangle);
            const double vMinX = std::max(f.minX, o.minX), vMaxX = std::min(f.maxX, o.maxX);
            const double vMinY = std::max(f.minY, o.minY), vMaxY = std::min(f.maxY, o.maxY);
            // No overlap, or the two only touch along an edge or at a corner.
            if (!(vMinX < vMaxX && vMinY < vMaxY)) {
                next.append(rectangle);
                continue;
            }
            if (bigEnough(vMinX - f.minX, f.height())) next.append(rect(f.minX, f.minY, vMinX, f.maxY));
            if (bigEnough(f.maxX - vMaxX, f.height())) next.append(rect(vMaxX, f.minY, f.maxX, f.maxY));
            if (bigEnough(f.width(), vMinY - f.minY)) next.append(rect(f.minX, f.minY, f.maxX, vMinY));
            if (bigEnough(f.width(), f.maxY - vMaxY)) next.append(rect(f.minX, vMaxY, f.maxX, f.maxY));
        }
        std::stable_sort(next.begin(), next.end(),
                         [](const QRectF& a, const QRectF& b) { return edges(a).area() > edges(b).area(); });
        if (next.size() > kMaximumFreeRects) next.resize(kMaximumFreeRects);
        free = std::move(next);
    }
    if (free.isEmpty()) return std::nullopt;

    auto contains = [&](const QRectF& r) {
        const Edges e = edges(r);
        return near.x() >= e.minX && near.x() < e.maxX && near.y() >= e.minY && near.y() < e.maxY;
    };
    auto best = [](const QList<QRectF>& list) {
        const QRectF* chosen = nullptr;
        for (const QRectF& r : list)
            if (!chosen || edges(r).area() > edges(*chosen).area()) chosen = &r;
        return chosen ? std::optional<QRectF>(*chosen) : std::nullopt;
    };
    QList<QRectF> containing;
    for (const QRectF& r : std::as_const(free))
        if (contains(r)) containing.append(r);
    return containing.isEmpty() ? best(free) : best(containing);
}

std::optional<QRectF> adjacentFrame(const QRectF& original, const QRectF& resized, const QRectF& neighbor) {
    const Edges o = edges(original), r = edges(resized), n = edges(neighbor);
    std::optional<QRectF> frame;
    if (close(o.maxX, n.minX) && close(o.minY, n.minY) && close(o.height(), n.height())) {
        frame = QRectF(r.maxX, neighbor.y(), n.maxX - r.maxX, neighbor.height());
    } else if (close(n.maxX, o.minX) && close(o.minY, n.minY) && close(o.height(), n.height())) {
        frame = QRectF(neighbor.x(), neighbor.y(), r.minX - n.minX, neighbor.height());
    } else if (close(o.maxY, n.minY) && close(o.minX, n.minX) && close(o.width(), n.width())) {
        frame = QRectF(neighbor.x(), r.maxY, neighbor.width(), n.maxY - r.maxY);
    } else if (close(n.maxY, o.minY) && close(o.minX, n.minX) && close(o.width(), n.width())) {
        frame = QRectF(neighbor.x(), neighbor.y(), neighbor.width(), r.minY - n.minY);
    }
    // The size is taken as computed: a resize past the neighbour's far edge gives a negative
    // width, which must not pass as a frame on the other side.
    if (!frame || !bigEnough(frame->width(), frame->height())) return std::nullopt;
    return frame;
}

}  // namespace WindowGeometry
