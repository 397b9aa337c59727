/*
 * Computes tiling rectangles from the arguments alone and keeps nothing between calls, so the
 * functions can be called in any order. Two work on floating-point frames through their sorted
 * edges: one cuts occupied frames out of an area, the other keeps a neighbour flush after a
 * resize. The rest take whole-pixel rectangles: they turn a pointer position into a zone,
 * recognise a window the manager has already tiled, and centre a 16:9 frame. Far edges are taken
 * as x + width, since QRect::right() is one pixel less.
 */
#include "windows/layouts/WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace WindowGeometry {

namespace {

struct Edges {
    double minX, minY, maxX, maxY;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    double area() const { return width() * height(); }
};

// Sorting the two ends keeps min at or below max: x 300 with width -100 gives minX 200 and maxX
// 300.
Edges edges(const QRectF& r) {
    const double x1 = r.x(), x2 = r.x() + r.width(), y1 = r.y(), y2 = r.y() + r.height();
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

QRectF rect(double minX, double minY, double maxX, double maxY) {
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// A free rectangle is kept only when it is big enough; NaN sizes fail the test.
bool bigEnough(double width, double height) { return width >= kMinimumFreeSize && height >= kMinimumFreeSize; }

// Strict: edges exactly kEdgeTolerance apart do not count as shared, and NaN never does.
bool close(double a, double b) { return std::fabs(a - b) < kEdgeTolerance; }

}  // namespace

// Starts with the whole area and cuts each occupied frame out of every free rectangle it overlaps.
// In an area of 1000 x 800 with a 400 x 300 frame in its top-left corner, the right strip is 600 x
// 800 and the bottom one 1000 x 500. With `near` at (700, 100) the right strip is chosen, although
// the bottom one is larger, because only it contains the point.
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
            // Side strips keep the full height, those above and below the full width. They overlap
            // at the corners on purpose: a strict partition would hide the larger rectangles.
            if (bigEnough(vMinX - f.minX, f.height())) next.append(rect(f.minX, f.minY, vMinX, f.maxY));
            if (bigEnough(f.maxX - vMaxX, f.height())) next.append(rect(vMaxX, f.minY, f.maxX, f.maxY));
            if (bigEnough(f.width(), vMinY - f.minY)) next.append(rect(f.minX, f.minY, f.maxX, vMinY));
            if (bigEnough(f.width(), f.maxY - vMaxY)) next.append(rect(f.minX, vMaxY, f.maxX, f.maxY));
        }
        // Largest first, so the cap below drops the smallest. Without a cap, each occupied frame
        // could multiply the list by up to four.
        std::stable_sort(next.begin(), next.end(),
                         [](const QRectF& a, const QRectF& b) { return edges(a).area() > edges(b).area(); });
        if (next.size() > kMaximumFreeRects) next.resize(kMaximumFreeRects);
        free = std::move(next);
    }
    if (free.isEmpty()) return std::nullopt;

    // Far edges are excluded, unlike in QRectF::contains, so a point on the border between two
    // adjoining rectangles counts for one only.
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
    // A point inside an occupied frame lies in no free rectangle; the largest of all is taken
    // then.
    return containing.isEmpty() ? best(free) : best(containing);
}

// `original` tells on which side the neighbour sits, `resized` supplies the moved edge, and the
// neighbour's far edge stays put. With windows spanning 0 to 500 and 500 to 1000, widening the
// first to 600 gives the neighbour x 600 and width 400.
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

// A pointer beyond an edge still counts as in its band. With a band of 24 and both rectangles 1920
// x 1080 at the origin, x up to 24 is left and x from 1895 on is right.
std::optional<std::array<double, 4>> edgeZone(const QPoint& point, const QRect& f, const QRect& w, int band) {
    const int left = std::max(f.x(), w.x());
    const int right = std::min(f.x() + f.width(), w.x() + w.width());
    const int top = std::max(f.y(), w.y());
    const int bottom = std::min(f.y() + f.height(), w.y() + w.height());
    // Pixels are counted from their top-left corner, so the far edges are reached one pixel early.
    const bool atLeft = point.x() <= left + band;
    const bool atRight = point.x() + 1 >= right - band;
    const bool atTop = point.y() <= top + band;
    const bool atBottom = point.y() + 1 >= bottom - band;
    // Corners are tested first: such a point is also in a side band, which would otherwise claim
    // it.
    if (atLeft && atTop) return std::array<double, 4>{0, 0, 0.5, 0.5};
    if (atRight && atTop) return std::array<double, 4>{0.5, 0, 0.5, 0.5};
    if (atLeft && atBottom) return std::array<double, 4>{0, 0.5, 0.5, 0.5};
    if (atRight && atBottom) return std::array<double, 4>{0.5, 0.5, 0.5, 0.5};
    if (atLeft) return std::array<double, 4>{0, 0, 0.5, 1};
    if (atRight) return std::array<double, 4>{0.5, 0, 0.5, 1};
    if (atTop) return std::array<double, 4>{0, 0, 1, 1};
    if (atBottom) return std::array<double, 4>{0, 0.5, 1, 0.5};
    return std::nullopt;
}

bool placedByManager(const QRect& start, const QRect& now, bool maximizedVertically, const QList<QRect>& zoneFrames,
                     bool zoneFullHeight) {
    // A drag moves a window and never resizes it: a new size is the manager's doing.
    const bool resized = std::abs(start.width() - now.width()) + std::abs(start.height() - now.height()) >= 5;
    // Without this test, a half-width window merely dropped within tolerance of that half would
    // pass for tiled.
    if (!resized && !maximizedVertically) return false;
    const auto near = [](int a, int b) { return std::abs(a - b) <= kPlacedTolerance; };
    return std::any_of(zoneFrames.begin(), zoneFrames.end(), [&](const QRect& zone) {
        // The far edge is tested as well because errors add up: x and width each 20 too large pass
        // alone, yet put that edge 40 off.
        const bool columns = near(now.x(), zone.x()) && near(now.width(), zone.width()) &&
                             near(now.x() + now.width(), zone.x() + zone.width());
        const bool rows = (maximizedVertically && zoneFullHeight) ||
                          (near(now.y(), zone.y()) && near(now.height(), zone.height()) &&
                           near(now.y() + now.height(), zone.y() + zone.height()));
        return !zone.isEmpty() && columns && rows;
    });
}

// For a 1000 x 900 window at (100, 50) in a 1920 x 1040 area at the origin, the width stays 1000
// and the height is 562.5. Centring gives y 218.75, and rounding outwards gives top 218 and height
// 564.
QRect widescreenFrame(const QRect& visible, const QRect& frame) {
    const QRectF v = visible;
    const QRectF f = frame;
    const double width = std::min(v.height() * 16 / 9, std::min(v.width(), f.width()));
    const double height = width * 9 / 16;
    // The size never exceeds the usable area, so the lower and upper limits cannot cross.
    const double x = std::min(std::max(v.left(), f.center().x() - width / 2), v.x() + v.width() - width);
    const double y = std::min(std::max(v.top(), f.center().y() - height / 2), v.y() + v.height() - height);
    // The smallest rectangle of whole pixels that holds it.
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    return QRect(left, top, int(std::ceil(x + width)) - left, int(std::ceil(y + height)) - top);
}

}  // namespace WindowGeometry
