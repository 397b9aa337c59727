// tolvane-test: display
#include "ui/FadedText.h"
#include "support/ImageDifference.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Draws one text on white through FadedText::draw and through QPainter's own drawText, and
// requires nearly equal images for several pixel ratios, opacities and pens. The flag selects the
// way of drawing while all else stays equal, and each call also checks that the painter keeps its
// opacity and pen. Drawing uses logical units: a ratio of 1.5 gives 330 by 60 pixels for the same
// 220 by 40 area.
QImage drawn(qreal ratio, qreal opacity, const QColor& pen, bool faded) {
    QImage image((QSizeF(220, 40) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(pen);
    painter.setOpacity(opacity);
    const QRectF rect(6, 4, 210, 30);
    if (faded)
        FadedText::draw(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Clipboard history 42"));
    else
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Clipboard history 42"));
    // The painter is left as it was.
    EXPECT_DOUBLE_EQ(painter.opacity(), opacity);
    EXPECT_EQ(painter.pen().color(), pen);
    return image;
}


}  // namespace

TEST(FadedText, LooksLikeTextDrawnUnderThePaintersOpacity) {
    struct Case {
        qreal ratio;
        qreal opacity;
        QColor pen;
    };
    const Case cases[] = {
        {1, 1, QColor(20, 20, 20)},       {1, 0.5, QColor(20, 20, 20)},    {2, 0.5, QColor(20, 20, 20)},
        {2, 0.3, QColor(200, 30, 60, 160)}, {1.5, 0.8, QColor(0, 90, 200)}, {2, 0, QColor(20, 20, 20)},
    };
    for (const Case& c : cases) {
        const QImage faded = drawn(c.ratio, c.opacity, c.pen, true);
        const QImage plain = drawn(c.ratio, c.opacity, c.pen, false);
        EXPECT_LE(largestDifference(faded, plain), 3) << c.ratio << " / " << c.opacity;
        QImage blank(faded.size(), faded.format());
        blank.fill(Qt::white);
        // Two empty images would also agree, so visible text is required except at opacity 0. The
        // faintest case has pen alpha 160 at opacity 0.3, about 0.19 together, which still moves
        // green from 255 by about 42.
        if (c.opacity > 0) {
            EXPECT_GT(largestDifference(faded, blank), 40) << "text drawn at " << c.opacity;
        }
    }
}
