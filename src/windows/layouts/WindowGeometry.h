#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

// Pure rectangle work for tiling. Every edge is read from the normalised rectangle, so a
// negative width or height counts by its size.
namespace WindowGeometry {

inline constexpr double kMinimumFreeSize = 100.0;
inline constexpr int kMaximumFreeRects = 128;
inline constexpr double kEdgeTolerance = 10.0;

// The largest free rectangle of `area` that the occupied frames leave, preferring those that
// contain `near`; none when no free rectangle of at least 100 x 100 remains.
std::optional<QRectF> remainingSpace(const QRectF& area, const QList<QRectF>& occupied, const QPointF& near);
// The neighbour's new frame after the window at `original` was resized to `resized`, so that
// the two stay flush; none when the neighbour does not share an edge with `original` or would
// end up smaller than 100 x 100.
std::optional<QRectF> adjacentFrame(const QRectF& original, const QRectF& resized, const QRectF& neighbor);

}  // namespace WindowGeometry
