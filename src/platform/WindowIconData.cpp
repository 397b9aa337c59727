/*
 * Walks the packed pictures once, remembering only the offset and size of the best so far, and
 * copies pixels just for the winner; a malformed entry ends the walk but keeps what was found
 * before it.
 */
#include "platform/WindowIconData.h"

namespace WindowIconData {

std::optional<WindowIconImage> pick(const quint32* data, qsizetype count, int preferredSize) {
    qsizetype best = -1;
    quint32 bestWidth = 0, bestHeight = 0;
    // With 32 preferred and widths 16, 64, 48: 16 starts, 64 fits and replaces it, 48 fits more
    // closely and wins. Equal widths keep the earlier one.
    auto better = [&](quint32 width) {
        if (best < 0) return true;
        const bool fits = width >= quint32(preferredSize), bestFits = bestWidth >= quint32(preferredSize);
        if (fits != bestFits) return fits;
        return fits ? width < bestWidth : width > bestWidth;
    };
    qsizetype at = 0;
    while (count - at >= 2) {
        const quint32 width = data[at], height = data[at + 1];
        if (width == 0 || height == 0 || width > quint32(kMaxEdge) || height > quint32(kMaxEdge)) break;
        const qsizetype pixels = qsizetype(width) * qsizetype(height);
        if (pixels > count - at - 2) break;
        if (better(width)) {
            best = at;
            bestWidth = width;
            bestHeight = height;
        }
        at += 2 + pixels;
    }
    if (best < 0) return std::nullopt;
    WindowIconImage image;
    image.width = int(bestWidth);
    image.height = int(bestHeight);
    const qsizetype pixels = qsizetype(bestWidth) * bestHeight;
    image.argb = QList<quint32>(data + best + 2, data + best + 2 + pixels);
    return image;
}

}  // namespace WindowIconData
