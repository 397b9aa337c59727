#include "windows/layouts/FrameFit.h"

#include <algorithm>

namespace FrameFit {

namespace {

// The largest size of base + n × step not above `limit` (n may be negative below the base).
qint64 onSteps(qint64 limit, qint64 base, qint64 step) {
    const qint64 offset = limit - base;
    const qint64 steps = offset >= 0 ? offset / step : -((-offset + step - 1) / step);
    return base + steps * step;
}

// ratio × length, rounded to the nearest pixel.
qint64 scaled(qint64 length, const WindowSizeHints::Ratio& ratio) {
    return (length * qint64(ratio.width) * 2 + qint64(ratio.height)) / (qint64(ratio.height) * 2);
}

}  // namespace

std::optional<QRect> fit(const QRect& zone, const WindowSizeHints& hints) {
    const QMargins& m = hints.frame;
    const qint64 roomWidth = std::min<qint64>(qint64(zone.width()) - m.left() - m.right(), hints.maximum.width());
    const qint64 roomHeight = std::min<qint64>(qint64(zone.height()) - m.top() - m.bottom(), hints.maximum.height());
    // A client no larger than its own shadow leaves no visible frame: never ask for one of 0 or less.
    const qint64 leastWidth = std::max<qint64>({1, hints.minimum.width(), qint64(1) - m.left() - m.right()});
    const qint64 leastHeight = std::max<qint64>({1, hints.minimum.height(), qint64(1) - m.top() - m.bottom()});
    if (roomWidth < leastWidth || roomHeight < leastHeight) return std::nullopt;
    const qint64 widthStep = std::max(1, hints.increment.width()), heightStep = std::max(1, hints.increment.height());
    // The tallest height first: the widest width it allows shrinks with it, so the first height
    // with a width that fits gives the largest frame in both directions.
    for (qint64 height = onSteps(roomHeight, hints.base.height(), heightStep); height >= leastHeight;
         height -= heightStep) {
        qint64 lowest = leastWidth, highest = roomWidth;
        const qint64 ratioHeight = height - hints.aspectBase.height();
        if (hints.minAspect && hints.maxAspect && ratioHeight > 0) {
            // On resize steps an exact ratio rarely lands on a step: a pixel either way still keeps it.
            const qint64 slack = widthStep > 1 ? 1 : 0;
            lowest = std::max(lowest, hints.aspectBase.width() + scaled(ratioHeight, *hints.minAspect) - slack);
            highest = std::min(highest, hints.aspectBase.width() + scaled(ratioHeight, *hints.maxAspect) + slack);
        }
        const qint64 width = onSteps(highest, hints.base.width(), widthStep);
        if (width < lowest) continue;
        const int frameWidth = int(width) + m.left() + m.right(), frameHeight = int(height) + m.top() + m.bottom();
        return QRect(zone.x() + (zone.width() - frameWidth) / 2, zone.y() + (zone.height() - frameHeight) / 2,
                     frameWidth, frameHeight);
    }
    return std::nullopt;
}

}  // namespace FrameFit
