/*
 * Places the panel by pure arithmetic; height limit and frame both ask opensUpwards, so they agree
 * on the side.
 */
#include "tray/StatusPanelGeometry.h"

#include <algorithm>

namespace StatusPanelGeometry {

bool opensUpwards(const QRect& button, const QRect& workArea) {
    return button.center().y() > workArea.center().y();
}

int availableHeight(const QRect& button, const QRect& workArea) {
    // QRect's bottom() is the last row inside, hence the + 1 for the edge beyond it.
    int height;
    if (opensUpwards(button, workArea))
        height = std::min(button.top() - kGap, workArea.bottom() + 1) - workArea.top() - kMargin;
    else
        height = workArea.bottom() + 1 - std::max(button.bottom() + 1 + kGap, workArea.top()) - kMargin;
    // When the floor exceeds the real room, frame() keeps the far margin and lets the panel cover
    // the gap or item.
    return std::max(height, kMinimumHeight);
}

QRect frame(const QRect& button, const QRect& workArea, int height) {
    // Work area 0 to 1919, item at 1900, 24 wide: centring gives 1778, the right limit 1644 wins.
    const int x = std::max(workArea.left() + kMargin,
                           std::min(workArea.right() + 1 - kWidth - kMargin, button.x() + button.width() / 2 - kWidth / 2));
    int y;
    if (opensUpwards(button, workArea))
        y = std::max(workArea.top() + kMargin, std::min(workArea.bottom() + 1 - height, button.top() - kGap - height));
    else
        y = std::min(workArea.bottom() + 1 - kMargin - height, std::max(workArea.top(), button.bottom() + 1 + kGap));
    return {x, y, kWidth, height};
}

}  // namespace StatusPanelGeometry
