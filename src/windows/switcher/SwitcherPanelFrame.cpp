/*
 * Picks a preferred size from the layout and entry count, shrinks it to the screen area, then
 * centres it or keeps its top edge.
 */
#include "windows/switcher/SwitcherPanelFrame.h"

#include <algorithm>

SwitcherPanelFrame SwitcherPanelFrame::compute(WindowSwitcherLayout layout, bool search, int n, int agentAccounts,
                                               const QRect& visible, std::optional<int> currentTop) {
    const bool vertical = layout == WindowSwitcherLayout::vertical;
    // Five entries give 5 * 96 + 28 = 508; three give 316, raised to 360; eight or more stay at
    // 796.
    int width = 0;
    if (vertical) width = 440;
    else if (search) width = 580;
    else width = std::max(n > 2 ? std::min(n, 8) * 96 + 28 : 316, 360);

    int height = 0;
    if (!vertical) {
        height = !search ? 206 : (n > 0 ? 466 : 250);
    } else if (n == 0) {
        height = agentAccounts > 0 ? 322 : 260;
    } else {
        const int c = std::clamp(n, 3, 7);
        // Three rows give 378; seven give 730, cut to 710 before the account strip's 62 is added.
        height = std::min(c * 88 + 114, 710) + (agentAccounts > 0 ? 62 : 0);
    }
    width = std::min(width, visible.width() - 28);
    height = std::min(height, visible.height() - 56);

    int top = 0;
    if (search && currentTop) top = std::max(visible.top(), *currentTop);
    else top = visible.top() + visible.height() / 2 - height / 2;
    const int bottomLimit = visible.top() + visible.height();
    // Moves a kept top edge up when the taller panel would pass the bottom.
    const int y = std::min(top, bottomLimit - height);
    const int x = visible.left() + visible.width() / 2 - width / 2;
    return {QRect(x, y, width, height), vertical ? 0 : 16};
}
