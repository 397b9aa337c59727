#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ScreenFit {
// The content rectangle of a window that wants `wanted` and accepts no less than `minimum`, with
// `frame` around it, centred in `available`: shrunk until its frame fits, never below the minimum
// (then its top-left corner stays in view, where the title bar and the first controls are).
QRect fittedContent(QSize wanted, QSize minimum, QMargins frame, QRect available);

// `frame` (a window with its title bar and borders) moved the least that brings it into
// `available`; one taller or wider than the area keeps its top-left corner in, the title bar.
QRect keptInside(QRect frame, QRect available);

// Sizes and centres a top-level window on its screen's work area before it is first shown, and
// again once the window manager has put its frame around it, so that a window made for a large
// screen keeps its frame and its bottom row in view on a 1366×768 laptop. Later moves are the user's.
void placeOnScreen(QWidget* window);
}  // namespace ScreenFit
