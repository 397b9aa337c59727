/*
 * Draws text at full painter opacity with the fade moved into the pen's alpha, leaving the
 * painter's state as it was.
 */
#include "ui/FadedText.h"

#include <QPainter>

namespace FadedText {

void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    const qreal opacity = painter.opacity();
    const QPen pen = painter.pen();
    // A gradient or pattern pen has no single colour to fade, so it keeps the ordinary path.
    if (opacity >= 1 || pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern) {
        painter.drawText(rect, flags, text);
        return;
    }
    QColor color = pen.color();
    // A pen alpha of 0.8 under opacity 0.5 becomes 0.4.
    color.setAlphaF(color.alphaF() * std::max<qreal>(opacity, 0));
    QPen faded = pen;
    faded.setColor(color);
    painter.save();
    painter.setOpacity(1);
    painter.setPen(faded);
    painter.drawText(rect, flags, text);
    painter.restore();
}

}  // namespace FadedText
