#pragma once

#include <QRect>

// Where the drop-down panel goes: under the tray item (above it for a tray at the bottom of the
// screen), inside the screen's work area. Screen coordinates, y pointing down.
namespace StatusPanelGeometry {

constexpr int kWidth = 268;
constexpr int kMargin = 8;
constexpr int kGap = 4;
constexpr int kMinimumHeight = 120;
constexpr int kFallbackHeight = 600;

// A tray item in the lower half of its work area opens the panel upwards.
bool opensUpwards(const QRect& button, const QRect& workArea);
// The height the panel may take; never under the minimum.
int availableHeight(const QRect& button, const QRect& workArea);
// The panel's frame for the given height: centred on the item, kept 8 inside the work area
// (the left margin and the margin away from the item win), 4 away from the item.
QRect frame(const QRect& button, const QRect& workArea, int height);

}  // namespace StatusPanelGeometry
