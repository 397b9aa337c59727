#include "windows/companion/SnapCompanionLayout.h"

#include <algorithm>

SnapCompanionLayout SnapCompanionLayout::compute(int width, int height, int rows, int reservedRows) {
    // The header, the search bar, the footer and the gaps take 198; 282 with the outer margins.
    const int largest = std::max(80, std::min(524, height - 282));
    const int needed = rows == 0 ? kEmptyHeight : (kRowHeight + kRowGap) * rows - 4;
    SnapCompanionLayout layout;
    layout.listHeight = std::min(largest, needed);
    const int reserved = std::min(largest, (kRowHeight + kRowGap) * reservedRows - 4);
    layout.topInset = std::max(14, int((height - (reserved + 198)) * 0.5));
    layout.cardWidth = std::min(440, std::max(0, width - 28));
    return layout;
}
