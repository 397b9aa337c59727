/*
 * Checks the surfaces in three stages: the opacity pair chosen from flags, the glass look computed
 * as plain values without a widget, and the pixels of a rendered widget. The look table and the
 * render test share one palette, so the colours expected in both can be worked out by hand from
 * the same window grey and accent. The render test then confirms that the backdrop and tint from
 * the table really end up blended on screen.
 */
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QPalette testPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    palette.setColor(QPalette::Highlight, QColor(0, 120, 255));
    return palette;
}

// Works on its own copy of the colour, so a caller's accent stays opaque and can be reused as the
// stroke.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

TEST(VaneSurfaces, CardFillFollowsReducedTransparencyFirstThenTheInheritedGlassFlag) {
    // Both values of the second flag give the same pair here: it counts only once the first flag
    // is false.
    EXPECT_EQ(VaneSurface::fillOpacities(true, true), (VaneSurface::Fill{0.05, 0.05}));
    EXPECT_EQ(VaneSurface::fillOpacities(true, false), (VaneSurface::Fill{0.05, 0.05}));
    EXPECT_EQ(VaneSurface::fillOpacities(false, true), (VaneSurface::Fill{0.025, 0.008}));
    EXPECT_EQ(VaneSurface::fillOpacities(false, false), (VaneSurface::Fill{0.03, 0.015}));

    // The flag a host sets holds for its whole subtree; the nearest setting wins.
    QWidget host;
    auto* inner = new QWidget(&host);
    auto* card = new VaneSurface(10, inner);
    // No ancestor has set the property yet, which must read as false.
    EXPECT_FALSE(VaneSurface::glassEnabledAt(card));
    host.setProperty(VaneSurface::kGlassEnabledProperty, true);
    EXPECT_TRUE(VaneSurface::glassEnabledAt(card));
    // `inner` lies between the card and `host`, so its false hides the true set further up.
    inner->setProperty(VaneSurface::kGlassEnabledProperty, false);
    EXPECT_FALSE(VaneSurface::glassEnabledAt(card));
}

TEST(VaneSurfaces, MatteGlassSurfaceLook) {
    const QPalette palette = testPalette();
    const QRectF rect(0, 0, 100, 40);
    const QColor accent(0, 120, 255);
    struct Case {
        const char* name;
        bool selected, reduceTransparency, increasedContrast, translucent;
        QColor backdrop, tint;
        // A brush, so that one column can hold both what border() yields for the rect and the
        // plain accent colour.
        QBrush stroke;
        qreal width;
    };
    const QList<Case> cases = {
        {"plain", false, false, false, false, QColor(40, 40, 40), Qt::transparent,
         VaneStyle::border(palette, rect), 0.75},
        {"translucent window", false, false, false, true, withAlpha(QColor(40, 40, 40), 0.92), Qt::transparent,
         VaneStyle::border(palette, rect), 0.75},
        {"reduced transparency is opaque", false, true, false, true, QColor(40, 40, 40), Qt::transparent,
         VaneStyle::border(palette, rect), 0.75},
        {"increased contrast", false, false, true, false, QColor(40, 40, 40), Qt::transparent,
         VaneStyle::secondary(palette), 0.75},
        // A selection keeps its accent even with increased contrast.
        {"selected, increased contrast", true, false, true, false, QColor(40, 40, 40), withAlpha(accent, 0.12),
         accent, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = VaneGlassSurface::matteLook(palette, rect, c.selected, c.reduceTransparency,
                                                      c.increasedContrast, c.translucent);
        EXPECT_EQ(look.backdrop, c.backdrop);
        // Alpha is compared first because the colour channels of a fully transparent tint are
        // invisible and may differ; the whole colour must match only when the tint shows.
        EXPECT_EQ(look.tint.alpha(), c.tint.alpha());
        if (c.tint.alpha()) {
            EXPECT_EQ(look.tint, c.tint);
        }
        EXPECT_EQ(look.stroke, c.stroke);
        EXPECT_DOUBLE_EQ(look.strokeWidth, c.width);
    }
}

TEST(VaneSurfaces, SelectedSurfacePaintsTheAccentTintOverTheBackdrop) {
    VaneGlassSurface surface(true, 16, true, false, 0.32);
    surface.setPalette(testPalette());
    surface.resize(80, 40);
    QImage image(surface.size(), QImage::Format_ARGB32);
    // White differs clearly from the dark palette, so a pixel the surface left alone can be
    // recognised in the corner check below.
    image.fill(Qt::white);
    surface.render(&image, {}, {}, QWidget::DrawChildren);  // no window background
    const QColor centre = image.pixelColor(40, 20);
    // 12 % of the accent over the window colour.
    EXPECT_NEAR(centre.red(), 40 * 0.88, 2);
    // Green comes to 35.2 + 14.4 = 49.6 and blue to 35.2 + 30.6 = 65.8; the tolerance of 2 absorbs
    // rounding to 8 bits.
    EXPECT_NEAR(centre.green(), 40 * 0.88 + 120 * 0.12, 2);
    EXPECT_NEAR(centre.blue(), 40 * 0.88 + 255 * 0.12, 2);
    // Outside the rounded corner nothing is painted.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_FALSE(surface.drawsGlass());
}
