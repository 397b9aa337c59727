#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <array>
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


// The zone (x, y, width, height as fractions of the usable area) of the edge or corner band of
// `band` pixels the pointer is in, measured in frame ∩ usable area; none away from the edges.
std::optional<std::array<double, 4>> edgeZone(const QPoint& point, const QRect& frame, const QRect& usable, int band);

// The 16:9 frame for a window at `frame`: as wide as it is (the usable area's height allowing),
// centred on it and kept inside the usable area, in whole pixels.
QRect widescreenFrame(const QRect& visible, const QRect& frame);

// How far a frame the window manager tiled may lie from the zone: its width rounded down to the
// window's resize steps (a terminal's cells), its own idea of the half.
inline constexpr int kPlacedTolerance = 24;

// Whether the window manager has put a dropped window in the zone itself (edge tiling): the window
// was resized since the press (`start`), or is maximised vertically, and `now` covers one of the
// zone's frames (in the usable area, in the manager's own work area) within kPlacedTolerance; a
// vertically maximised window needs only the zone's columns when the zone is the full height.
bool placedByManager(const QRect& start, const QRect& now, bool maximizedVertically, const QList<QRect>& zoneFrames,
                     bool zoneFullHeight);

}  // namespace WindowGeometry
