/*
 * Draws the shared look of the onboarding pages: rounded glass shapes, icon tiles, keycaps and
 * chips, plus the stage that frames a demonstration and the base widget the demonstrations run on.
 * Shapes go through fillRounded or paintCached, which keep small rendered images in one
 * process-wide cache and fall back to direct drawing when the painter's transform or the image
 * size rules a kept image out. A stage paints a cached background, holds its content in a layout,
 * lays a hairline over it and hides the whole subtree from assistive technology. The last stage to
 * close empties the image cache. A scene connects its loop to its painting: state changes go
 * through move() or animate(), which keep frames coming until the value rests.
 */
#include "onboarding/views/OnboardingKit.h"

#include "ui/FadedText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCache>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using OnboardingDesign::Ink;

namespace OnboardingKit {

// Lightness runs from 0 to 255, so a window colour below the midpoint counts as dark. The answer
// follows the palette passed in, not the system setting, so content given a dark palette reads as
// dark on a light desktop.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// Takes a fresh snapshot on each call, so a paint that asks again picks up changed accessibility
// settings without keeping state.
Appearance appearanceOf(const QWidget* widget) {
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    return {isDark(widget->palette()), a11y.increasedContrast, a11y.reduceTransparency,
            VaneSurface::glassEnabledAt(widget)};
}

// Roles not set here keep their value from the base palette.
QPalette darkPalette(const QPalette& base) {
    QPalette p = base;
    const QColor window(0x1f, 0x20, 0x24), text(0xf2, 0xf2, 0xf4), field(0x2b, 0x2c, 0x31);
    // All three groups are set because Qt looks a colour up by the widget's current group; an
    // inactive or disabled widget would otherwise keep the ambient colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::Button, field);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
    }
    return p;
}

// Turns an abstract ink into a colour of the given palette. The clear and material cases return
// early; the others share the opacity step at the end.
QColor inkColor(const Ink& ink, const QPalette& palette) {
    QColor color;
    switch (ink.base) {
    case Ink::Base::clear: return Qt::transparent;
    case Ink::Base::primary: color = palette.color(QPalette::WindowText); break;
    case Ink::Base::white: color = Qt::white; break;
    case Ink::Base::black: color = Qt::black; break;
    case Ink::Base::controlBackground: color = palette.color(QPalette::Base); break;
    case Ink::Base::material:
        // No blur here: a thin veil of the window colour stands in for the frosted material.
        color = palette.color(QPalette::Window);
        // Sets the alpha outright instead of scaling it, and returns so that the opacity isn't
        // applied a second time below. Opacity 0.5 gives an alpha of 0.275.
        color.setAlphaF(0.55 * ink.opacity);
        return color;
    }
    // Multiplies with the alpha the palette colour already has: text at 0.8 with an ink opacity of
    // 0.5 ends at 0.4.
    color.setAlphaF(color.alphaF() * ink.opacity);
    return color;
}

QColor edgeColor(const QPalette& palette, const Appearance& look) {
    return inkColor(OnboardingDesign::edge(look.dark, look.increasedContrast), palette);
}

QFont font(qreal pixels, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, qRound(pixels)));
    f.setWeight(weight);
    return f;
}

namespace {

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A line of `width` drawn inside the shape, so nothing grows by its border.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width) {
    if (color.alpha() == 0 || width <= 0) return;
    // A pen is centred on its path, so the path moves in by half the line. The radius shrinks by
    // the same amount to keep the outer curve: width 2 on radius 8 strokes a path of radius 7,
    // whose outer side is again 8.
    const qreal inset = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(radius - inset, 0),
                            std::max<qreal>(radius - inset, 0));
}

// Kept images: at most 12 MiB (costs in KiB), none larger than 1 MiB.
constexpr int kCacheKiB = 12 * 1024;
// Applies to whole images made by paintCached; a larger one is drawn directly each time, so it
// can't push out many small ones.
constexpr int kLargestKiB = 1024;
constexpr int kMargin = 2;        // device pixels around the bounds, for antialiased edges
constexpr qreal kOffsetSteps = 4;  // sub-pixel positions kept per pixel

// The cache owns its images, and an insert may delete others to make room. A pointer from object()
// is therefore good only until the next insert. Sprites and whole images share this cache, so each
// kind of key starts with its own prefix.
QCache<QString, QImage>& cachedImages() {
    static QCache<QString, QImage> images(kCacheKiB);
    return images;
}

// Uses 16 bits per channel, alpha included, so two colours that differ only in a fine opacity step
// don't share an image.
QString colorKey(const QColor& color) { return QString::number(color.rgba64(), 16); }

OnboardingDesign::GlassLook lookFor(const Appearance& look, bool selected) {
    return OnboardingDesign::glassLook(VaneGlassSurface::systemGlassAvailable(), look.glassEnabled,
                                       look.reduceTransparency, look.increasedContrast, look.dark, selected);
}

// The painter's logical-to-device transform (its combined transform holds the device pixel ratio)
// when a kept image can stand in for drawing: translation and one scale only, drawn over what is there.
std::optional<QTransform> blitTransform(QPainter& painter) {
    // The scale must be positive and equal on both axes. The sign test is needed on its own
    // because a mirrored or half-turned painter still passes the type test. Other composition
    // modes are refused because the transparent margin of a kept image could then change pixels
    // around the shape.
    const QTransform toDevice = painter.combinedTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || !qFuzzyCompare(toDevice.m11(), toDevice.m22()) ||
        painter.viewTransformEnabled() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    return toDevice;
}

// A painter without a device counts as ratio 1, which keeps the later divisions valid.
qreal ratioOf(const QPainter& painter) { return painter.device() ? painter.device()->devicePixelRatioF() : 1.0; }

}  // namespace

// Pieced together from one kept image: four corners, edges in 16-pixel lengths and a plain middle.
// No fill is tall enough for the raster engine's thread pool, and cards that grow or move reuse the
// same image. The rectangle lands on whole device pixels, so its straight edges are exact copies of
// the image's.

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke,
                 qreal strokeWidth) {
    const bool edged = stroke.alpha() > 0 && strokeWidth > 0;
    if (fill.alpha() == 0 && !edged) return;
    // The uncached way to the same shape, taken when the transform doesn't allow a blit or the
    // cache doesn't hold the sprite.
    auto direct = [&] {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (fill.alpha() > 0) painter.fillPath(rounded(rect, radius), fill);
        if (edged) strokeInside(painter, rect, radius, stroke, strokeWidth);
        painter.restore();
    };
    const qreal ratio = ratioOf(painter);
    const std::optional<QTransform> toDevice = blitTransform(painter);
    if (!toDevice) return direct();
    const qreal k = toDevice->m11();
    const QRectF d = toDevice->mapRect(rect);
    // Rounds the four edges rather than the position and size, so two rectangles that meet at one
    // coordinate also meet at one device pixel, with neither gap nor overlap.
    const int left = qRound(d.left()), top = qRound(d.top()), right = qRound(d.right()), bottom = qRound(d.bottom());
    const int w = right - left, h = bottom - top;
    // Quarter pixels of radius, sixteenths of line: a card that scales a little reuses a few images.
    const qreal r = std::round(std::clamp<qreal>(radius * k, 0, std::min(w, h) / 2.0) * 4) / 4;
    // At scale 2 a line of 0.75 becomes 1.5 device pixels. The lower bound keeps a very thin line
    // from rounding to nothing. Radius 8 at scale 1.94 is 15.52 and becomes 15.5.
    const qreal line = edged ? std::max<qreal>(std::round(strokeWidth * k * 16) / 16, 1.0 / 16) : 0;
    const int corner = int(std::ceil(std::max(r, line))) + 1;
    constexpr int kMiddle = 16;
    // At least one pixel must remain between opposite corners: with a corner of 17, anything under
    // 35 pixels in either direction takes this way.
    if (w < 2 * corner + 1 || h < 2 * corner + 1) {
        // Too round to piece together (a disc): kept whole, which serves one that stands still.
        const QString key = QStringLiteral("round|%1|%2|%3|%4")
                                .arg(radius, 0, 'g', 6)
                                .arg(colorKey(fill), colorKey(edged ? stroke : QColor(Qt::transparent)))
                                .arg(edged ? strokeWidth : 0, 0, 'g', 6);
        // The key holds logical values because paintCached adds the device size and scale itself,
        // and the callback draws in the caller's coordinates.
        return paintCached(painter, rect, key, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            if (fill.alpha() > 0) p.fillPath(rounded(rect, radius), fill);
            if (edged) strokeInside(p, rect, radius, stroke, strokeWidth);
        });
    }
    // The sprite's size depends on the corner only, not on the rectangle, so shapes of many sizes
    // share it. A corner of 17 gives 50 by 50 pixels.
    const int side = 2 * corner + kMiddle;
    const QString key = QStringLiteral("rounded|%1|%2|%3|%4")
                            .arg(r, 0, 'g', 6)
                            .arg(colorKey(fill), colorKey(edged ? stroke : QColor(Qt::transparent)))
                            .arg(line, 0, 'g', 6);
    QCache<QString, QImage>& images = cachedImages();
    const QImage* sprite = images.object(key);
    if (!sprite) {
        auto* made = new QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is handed to the cache and read.
            QPainter p(made);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF all(0, 0, side, side);
            // In bands of 24 rows: even this small image would go to the thread pool in one piece
            // (it is drawn anew whenever a fading tint takes its next step).
            for (int y = 0; y < side; y += 24) {
                // Each call replaces the previous clip, and whole-pixel bands don't overlap, so a
                // translucent fill isn't laid twice on any row. A side of 50 takes three bands,
                // the last reaching past the image.
                p.setClipRect(QRect(0, y, side, 24));
                if (fill.alpha() > 0) p.fillPath(rounded(all, r), fill);
                if (edged) strokeInside(p, all, r, stroke, line);
            }
        }
        // Ownership passes to the cache here, which may delete the image at once if it doesn't
        // fit; hence the second lookup instead of using the old pointer. The cost is in KiB and at
        // least 1, so tiny sprites count too: 50 by 50 costs 9.
        images.insert(key, made, std::max(1, side * side * 4 / 1024));
        sprite = images.object(key);
        if (!sprite) return direct();
    }
    painter.save();
    // One logical unit per device pixel: every piece is a plain copy.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // The pieces sit on whole pixels and must meet exactly; antialiasing could only blur the
    // joins.
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto piece = [&](int x, int y, int sx, int sy, int sw, int sh) {
        painter.drawImage(QPointF(x, y), *sprite, QRectF(sx, sy, sw, sh));
    };
    // Where the right and bottom corners begin inside the sprite: 50 - 17 = 33.
    const int far = side - corner;
    piece(left, top, 0, 0, corner, corner);
    piece(right - corner, top, far, 0, corner, corner);
    piece(left, bottom - corner, 0, far, corner, corner);
    piece(right - corner, bottom - corner, far, far, corner, corner);
    // The last length is cut to what remains. A width of 100 with corners of 17 leaves 66 pixels:
    // four lengths of 16 and one of 2.
    for (int x = left + corner; x < right - corner; x += kMiddle) {
        const int span = std::min(kMiddle, right - corner - x);
        piece(x, top, corner, 0, span, corner);
        piece(x, bottom - corner, corner, far, span, corner);
    }
    for (int y = top + corner; y < bottom - corner; y += kMiddle) {
        const int span = std::min(kMiddle, bottom - corner - y);
        piece(left, y, 0, corner, corner, span);
        piece(right - corner, y, far, corner, corner, span);
    }
    // Read from the sprite so that the middle takes the colour the edge pieces were drawn with.
    // The centre lies inside the line, because a corner is wider than the line; for a shape with a
    // stroke and no fill it is transparent and the middle is skipped.
    const QColor middle = sprite->pixelColor(side / 2, side / 2);
    if (middle.alpha() > 0) {
        // In bands: a translucent fill of many rows goes to the thread pool too.
        for (int y = top + corner; y < bottom - corner; y += 64)
            painter.fillRect(QRect(left + corner, y, w - 2 * corner, std::min(64, bottom - corner - y)), middle);
    }
    painter.restore();
}

// Draws through a kept image of `bounds`. The key must name whatever changes the picture apart
// from size, scale, pixel ratio and sub-pixel offset, which are added here. That includes the
// font, pen, brush and render hints if `paint` relies on the caller's, since they are copied only
// when the image is made. The painter's opacity doesn't belong in the key: it acts when the image
// is drawn. Anything painted beyond the margin around the bounds is cut off.
void paintCached(QPainter& painter, const QRectF& bounds, const QString& key,
                 const std::function<void(QPainter&)>& paint) {
    auto direct = [&] {
        painter.save();
        paint(painter);
        painter.restore();
    };
    const qreal ratio = ratioOf(painter);
    const std::optional<QTransform> blit = blitTransform(painter);
    if (!blit) return direct();
    const QTransform& toDevice = *blit;
    const QRectF device = toDevice.mapRect(bounds);
    // Empty bounds draw nothing, and `paint` isn't called.
    if (device.isEmpty() || !device.isValid()) return;
    const qreal left = std::floor(device.x()), top = std::floor(device.y());
    // The fraction of a pixel is kept in quarters so that slow movement stays smooth with few
    // images. A left edge at 10.3 gives left 10 and dx 0.25; at 10.9 dx rounds up to a full 1,
    // which the size below allows for.
    const qreal dx = std::round((device.x() - left) * kOffsetSteps) / kOffsetSteps;
    const qreal dy = std::round((device.y() - top) * kOffsetSteps) / kOffsetSteps;
    const QSize size(int(std::ceil(device.width() + dx)) + 2 * kMargin, int(std::ceil(device.height() + dy)) + 2 * kMargin);
    // Counts four bytes per pixel, in 64 bits against overflow, rounded up to whole KiB: 104 by
    // 104 pixels are 43264 bytes and cost 43.
    const int kib = int((qint64(size.width()) * size.height() * 4 + 1023) / 1024);
    if (kib > kLargestKiB) return direct();
    const QString full = QStringLiteral("%1|%2x%3|%4|%5|%6,%7")
                             .arg(key)
                             .arg(device.width(), 0, 'f', 2)
                             .arg(device.height(), 0, 'f', 2)
                             .arg(toDevice.m11(), 0, 'g', 6)
                             .arg(ratio, 0, 'g', 4)
                             .arg(dx)
                             .arg(dy);
    QCache<QString, QImage>& images = cachedImages();
    const QImage* image = images.object(full);
    if (!image) {
        auto* made = new QImage(size, QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        {
            QPainter p(made);
            // A new painter starts with Qt's defaults, so the caller's state is copied for
            // callbacks that don't set their own.
            p.setRenderHints(painter.renderHints());
            p.setFont(painter.font());
            p.setPen(painter.pen());
            p.setBrush(painter.brush());
            // The bounds land `kMargin` in, at the kept quarter-pixel offset.
            p.setTransform(toDevice * QTransform::fromTranslate(kMargin + dx - device.x(), kMargin + dy - device.y()));
            paint(p);
        }
        // Set only after painting: the transform used above already contains the pixel ratio, and
        // a painter opened on an image with a ratio would apply it again.
        made->setDevicePixelRatio(ratio);
        // On failure the cache has already deleted the image, so `made` must not be touched
        // afterwards.
        if (!images.insert(full, made, kib)) return direct();
        image = images.object(full);
        if (!image) return direct();
    }
    painter.save();
    // With no world transform only the device's ratio remains, so device pixels are divided by it.
    // Left 10 with margin 2 at ratio 2 is drawn at 4, which is device pixel 8.
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF((left - kMargin) / ratio, (top - kMargin) / ratio), *image);
    painter.restore();
}

int cachedImageCount() { return cachedImages().count(); }
// Images are made again on the next paint, so this costs time but loses nothing.
void dropCachedImages() { cachedImages().clear(); }

namespace Glass {

// The first of two layers: the unselected fill, drawn before the content that sits on the glass.
void paintBehind(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette, const Appearance& look) {
    fillRounded(painter, rect, radius, inkColor(lookFor(look, false).fill, palette));
}

// The second layer, drawn after the content: a tint that fades with `selected`, and the outline.
// At 0 the tint vanishes but the outline stays, so unselected shapes need this call too.
void paintOver(QPainter& painter, const QRectF& rect, qreal radius, qreal selected, const QPalette& palette,
               const Appearance& look) {
    const OnboardingDesign::GlassLook g = lookFor(look, true);
    QColor tint = inkColor(g.tint, palette);
    // In 64 steps, so a fading selection reuses its kept images.
    tint.setAlphaF(tint.alphaF() * std::round(std::clamp<qreal>(selected, 0, 1) * 64) / 64);
    fillRounded(painter, rect, radius, tint, inkColor(g.stroke, palette), g.strokeWidth);
}

}  // namespace Glass

// Blends the opacities of the plain and emphasized tile by `emphasized`. Corner radius and symbol
// size come from the plain tile throughout, so the shape doesn't change while it fades.
void paintIconTile(QPainter& painter, const QRectF& rect, const QString& symbol, qreal emphasized,
                   const QPalette& palette, const Appearance& look) {
    const qreal size = rect.width();
    const OnboardingDesign::TileMetrics off = OnboardingDesign::iconTile(size, false);
    const OnboardingDesign::TileMetrics on = OnboardingDesign::iconTile(size, true);
    // Clamped and cut into 64 steps so that a fade asks for a limited number of fill colours: 0.3
    // becomes 19/64.
    const qreal e = std::round(std::clamp<qreal>(emphasized, 0, 1) * 64) / 64;
    const QColor fill = VaneStyle::primary(palette, off.fillOpacity + (on.fillOpacity - off.fillOpacity) * e);
    const QColor edge = edgeColor(palette, look);
    fillRounded(painter, rect, off.cornerRadius, fill, edge, 0.6);
    painter.save();
    // One colour for every emphasis, the opacity through the painter: the drawn symbol stays cached.
    painter.setOpacity(painter.opacity() * (off.symbolOpacity + (on.symbolOpacity - off.symbolOpacity) * e));
    SymbolIcons::paint(painter, rect, symbol, VaneStyle::primary(palette, 1), off.symbolPointSize);
    painter.restore();
}

void paintGlassFrame(QPainter& painter, const QRectF& rect, qreal thickness, const QPalette& palette, bool dark) {
    const OnboardingDesign::FrameRadii radii = OnboardingDesign::glassFrame(rect.width(), rect.height(), thickness);
    const QColor line = dark ? Qt::white : Qt::black;
    auto with = [&line](qreal opacity) {
        QColor c = line;
        c.setAlphaF(opacity);
        return c;
    };
    const QColor material = inkColor({Ink::Base::material, 1}, palette);
    // The radii aren't in the key because they follow from the thickness and the rectangle's size,
    // and paintCached adds the size.
    const QString key = QStringLiteral("frame|%1|%2|%3").arg(thickness).arg(colorKey(material), colorKey(line));
    paintCached(painter, rect, key, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The band: the outer shape less the inner one.
        const QRectF innerRect = rect.adjusted(thickness, thickness, -thickness, -thickness);
        QPainterPath band = rounded(rect, radii.outer);
        // When the rectangle is no wider or taller than twice the thickness there may be no inner
        // area; the band is then the full shape and the inner line is left out.
        if (innerRect.isValid()) band = band.subtracted(rounded(innerRect, radii.inner));
        p.fillPath(band, material);
        p.fillPath(band, with(0.1));
        strokeInside(p, rect, radii.outer, with(0.55), 0.9);
        if (innerRect.isValid()) strokeInside(p, innerRect, radii.inner, with(0.32), 0.9);
    });
}

namespace {
// These fonts serve both the size functions and the painting, so measured and drawn text keep the
// same width.
QFont keycapFont() { return font(13, QFont::DemiBold); }
QFont chipSymbolFont() { return font(11, QFont::DemiBold); }
QFont chipTitleFont() { return font(11.5, QFont::Medium); }
}  // namespace

// Nine units of padding on each side, but at least 32 wide: text of 10 gives 32, text of 30 gives
// 48.
QSizeF keycapSize(const QString& key) {
    const qreal text = QFontMetricsF(keycapFont()).horizontalAdvance(key);
    return {std::max<qreal>(text + 18, 32), 30};
}

void paintKeycap(QPainter& painter, const QPointF& centre, const QString& key, qreal pressed,
                 const QPalette& palette, const Appearance& look) {
    const qreal p = std::clamp<qreal>(pressed, 0, 1);
    const QSizeF size = keycapSize(key);
    painter.save();
    // Moves the origin to the key's centre, so the scaling below shrinks it around its middle. A
    // full press lowers it by one unit and scales it to 0.92.
    painter.translate(centre + QPointF(0, p));
    const qreal scale = 1 - 0.08 * p;
    painter.scale(scale, scale);
    const QRectF rect(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    Glass::paintBehind(painter, rect, 8, palette, look);
    painter.setFont(keycapFont());
    painter.setPen(VaneStyle::primary(palette, 1));
    FadedText::draw(painter, rect, Qt::AlignCenter, key);
    Glass::paintOver(painter, rect, 8, p, palette, look);
    painter.restore();
}

// Centres the row on `centre` and returns its full width, which is 0 for an empty list. Widths are
// those of unpressed keys, so pressing doesn't shift the neighbours.
qreal paintKeycapRow(QPainter& painter, const QPointF& centre, const QStringList& keys, qreal spacing,
                     qreal pressed, const QPalette& palette, const Appearance& look) {
    qreal width = 0;
    for (const QString& key : keys) width += keycapSize(key).width();
    // Gaps lie only between keys: three keys of 32 with spacing 6 take 96 + 12 = 108.
    if (!keys.isEmpty()) width += spacing * (keys.size() - 1);
    qreal x = centre.x() - width / 2;
    for (const QString& key : keys) {
        const qreal w = keycapSize(key).width();
        paintKeycap(painter, QPointF(x + w / 2, centre.y()), key, pressed, palette, look);
        x += w + spacing;
    }
    return width;
}

// Left padding, symbol, gap, text and right padding: 40 units plus the text. paintChip repeats
// these numbers to place its parts, so both must change together.
QSizeF chipSize(const QString& title) {
    const qreal text = QFontMetricsF(chipTitleFont()).horizontalAdvance(title);
    return {11 + 12 + 6 + text + 11, 7 + 15 + 7};
}

void paintChip(QPainter& painter, const QPointF& centre, const QString& symbol, const QString& title,
               const QPalette& palette, const Appearance& look) {
    const QSizeF size = chipSize(title);
    const QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    painter.save();
    Glass::paintBehind(painter, rect, 14, palette, look);
    const QColor ink = VaneStyle::primary(palette, 1);
    SymbolIcons::paint(painter, QRectF(rect.left() + 11, rect.top(), 12, rect.height()), symbol, ink,
                       QFontInfo(chipSymbolFont()).pixelSize());
    painter.setFont(chipTitleFont());
    painter.setPen(ink);
    // The text begins after 11 + 12 + 6 = 29 units, and taking 40 from the width leaves exactly
    // the measured text.
    FadedText::draw(painter, QRectF(rect.left() + 11 + 12 + 6, rect.top(), size.width() - 40, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
    Glass::paintOver(painter, rect, 14, 0, palette, look);
    painter.restore();
}

}  // namespace OnboardingKit

namespace OnboardingArtwork {

// Gives a null image when the file can't be opened or doesn't decode as PNG; callers test
// isNull().
QImage load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QImage::fromData(file.readAll(), "PNG");
}

// Read on first use and kept for the life of the process. A failed load is kept as well and isn't
// tried again.
const QImage& welcome() {
    static const QImage image = load(QString::fromLatin1(kWelcomePath));
    return image;
}

}  // namespace OnboardingArtwork

// ---- the stage -------------------------------------------------------------------------------------

namespace {

// The mark on one ancestor is enough, so a stage sets it only on itself and widgets added later
// are covered too.
bool hiddenFromAccessibility(QObject* object) {
    for (QObject* o = object; o; o = o->parent())
        if (o->property(OnboardingStage::kAccessibilityHiddenProperty).toBool()) return true;
    return false;
}

// What assistive technology sees of a hidden subtree: one invisible object without children.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    // Reporting no children here, and none in the two functions below, keeps a tool from walking
    // down into the painted content.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
};

// Returning null passes the object on to Qt's other factories, so widgets outside a stage keep
// their usual interface. The widget test comes first because the cast below depends on it.
QAccessibleInterface* hiddenFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !hiddenFromAccessibility(object)) return nullptr;
    return new HiddenAccessible(static_cast<QWidget*>(object));
}

void installHiddenFactory() {
    // A static initialised once, so opening more stages doesn't register the factory again.
    static const bool installed = (QAccessible::installFactory(hiddenFactory), true);
    Q_UNUSED(installed);
}

// The hairline on top of the content.
class StageEdge : public QWidget {
public:
    // It covers the whole stage, so without this attribute it would take the clicks meant for the
    // content.
    explicit StageEdge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Drawn over every frame of the scene below: kept as an image.
        const OnboardingKit::Appearance look = OnboardingKit::appearanceOf(parentWidget());
        const QColor edge = OnboardingKit::edgeColor(parentWidget()->palette(), look);
        const qreal ratio = devicePixelRatioF();
        // Size, pixel ratio and edge colour decide the picture; a change in any of them redraws
        // it, and other paints only copy the image.
        const QString key = QStringLiteral("%1x%2@%3/%4").arg(width()).arg(height()).arg(ratio).arg(edge.rgba64());
        if (key != m_key) {
            m_image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(Qt::transparent);
            QPainter cache(&m_image);
            OnboardingKit::fillRounded(cache, QRectF(rect()), OnboardingDesign::kStageRadius, Qt::transparent, edge, 0.75);
            m_key = key;
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), m_image);
    }

private:
    QImage m_image;
    QString m_key;
};

}  // namespace

namespace {
// Stages alive now, counted in the constructor and destructor; reaching 0 empties the image cache.
int g_openStages = 0;
}

// The factory, the hidden mark and the new parent must be in place before the interfaces are
// looked at below: only then does a fresh query under this stage produce a HiddenAccessible.
OnboardingStage::OnboardingStage(std::optional<int> height, bool artwork, QWidget* content, QWidget* parent)
    : QWidget(parent), m_artwork(artwork), m_content(content) {
    ++g_openStages;
    installHiddenFactory();
    setProperty(kAccessibilityHiddenProperty, true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_content) {
        m_content->setParent(this);
        // Interfaces made before the content came here (an assistive bridge asks early) would
        // still show it: drop them so the next question meets the hiding factory.
        QList<QWidget*> made = m_content->findChildren<QWidget*>();
        // findChildren returns descendants only, so the content itself is added by hand.
        made.prepend(m_content);
        for (QWidget* w : made)
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
                if (!dynamic_cast<HiddenAccessible*>(iface))
                    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        // Gives the content a dark palette taken from the stage's palette at this moment, so its
        // ink stays readable over the darkened picture.
        if (artwork) m_content->setPalette(OnboardingKit::darkPalette(palette()));
        // A demonstration is drawn around its middle at the width the page has: its own minimum
        // would make the page wider than the window at its narrowest and cut the controls below
        // it on the right (the page scrolls only up and down).
        if (qobject_cast<DemoScene*>(m_content))
            m_content->setSizePolicy(QSizePolicy::Ignored, m_content->sizePolicy().verticalPolicy());
        box->addWidget(m_content);
    }
    // Without a height of its own the stage keeps its content's.
    if (height)
        setFixedHeight(*height);
    else
        setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Made after the content and kept out of the layout; resizeEvent gives it its geometry.
    m_edge = new StageEdge(this);
    m_edge->raise();
}

OnboardingStage::~OnboardingStage() {
    // The kept images serve demonstrations only: a closed wizard gives their memory back.
    if (--g_openStages == 0) OnboardingKit::dropCachedImages();
}

void OnboardingStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the edge, so it is stretched here, then raised to stay above the content.
    m_edge->setGeometry(rect());
    m_edge->raise();
}

// Lists what paintBackground depends on. Anything new that changes the background must be added
// here, or the old pixmap stays on screen.
QString OnboardingStage::backgroundKey() const {
    return QStringLiteral("%1x%2@%3/%4/%5/%6")
        .arg(width())
        .arg(height())
        .arg(devicePixelRatioF())
        .arg(palette().cacheKey())
        .arg(OnboardingKit::isDark(palette()))
        .arg(m_artwork);
}

void OnboardingStage::paintBackground(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const bool ambientDark = OnboardingKit::isDark(palette());
    // The fill's opacity follows the ambient appearance; its colour the stage's own.
    const QPalette own = m_artwork ? OnboardingKit::darkPalette(palette()) : palette();
    // Pieced by the kit: a stage that follows its content's height redraws this on every frame.
    OnboardingKit::fillRounded(painter, QRectF(rect()), OnboardingDesign::kStageRadius,
                               VaneStyle::primary(own, OnboardingDesign::stageFillOpacity(ambientDark)));
    if (m_artwork) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), OnboardingDesign::kStageRadius, OnboardingDesign::kStageRadius);
        // Clips the picture and its veil to the stage's rounded shape; both would otherwise fill
        // the corners.
        painter.setClipPath(shape);
        const QImage& picture = OnboardingArtwork::welcome();
        if (!picture.isNull()) {
            // Scales the picture to cover the stage and centres it, cutting what overhangs. A 1000
            // by 1000 picture on a 400 by 200 stage becomes 400 by 400, starting 100 above the
            // top.
            const QSizeF scaled = QSizeF(picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
            // A black veil at 35 percent (alpha 89) keeps the content legible. Without a picture
            // the plain fill stands alone.
            painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255)));
        }
    }
}

void OnboardingStage::paintEvent(QPaintEvent*) {
    // A zero-sized stage would give a null pixmap, which can't be painted on.
    if (width() <= 0 || height() <= 0) return;
    const QString key = backgroundKey();
    if (key != m_backgroundKey || m_background.isNull()) {
        const qreal ratio = devicePixelRatioF();
        m_background = QPixmap((QSizeF(size()) * ratio).toSize());
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter cache(&m_background);
        paintBackground(cache);
        m_backgroundKey = key;
    }
    // A plain blit: no antialiased fill (and none of the raster engine's worker threads) per frame.
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

OnboardingIconTile::OnboardingIconTile(const QString& symbol, int size, bool emphasized, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_emphasized(emphasized) {
    setFixedSize(size, size);
}

void OnboardingIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnboardingKit::paintIconTile(painter, QRectF(rect()), m_symbol, m_emphasized ? 1 : 0, palette(),
                                 OnboardingKit::appearanceOf(this));
}

// ---- scenes ----------------------------------------------------------------------------------------

DemoScene::DemoScene(qint64 intervalMs, Clock* clock, QWidget* parent)
    : QWidget(parent),
      m_loop(new DemoLoop(intervalMs, [this] { tick(); }, clock ? *clock : *Clock::system(), this)) {
    // Sets the starting value; the connection below follows later changes and repaints the whole
    // scene, since more than the animated area may look different.
    m_loop->setReduceMotion(VaneStyle::accessibility().reduceMotion);
    connect(&VaneStyle::notifier(), &VaneStyleSignals::accessibilityChanged, this, [this] {
        m_loop->setReduceMotion(VaneStyle::accessibility().reduceMotion);
        update();
    });
    connect(m_loop, &DemoLoop::frame, this, [this] { update(animatedArea()); });
}

// Call it after the value has its new target. The loop runs until the value rests; one already at
// rest needs only the single repaint.
void DemoScene::animate(const DemoValue& value) {
    if (value.restsAt() > now()) m_loop->animateUntil(value.restsAt());
    update(animatedArea());
}

// Changes a value and keeps frames coming for it. With reduced motion the curve and the delay are
// both dropped, so the value goes to its target without animation.
void DemoScene::move(DemoValue& value, double target, DemoCurve curve, double delaySeconds) {
    if (reduceMotion()) {
        curve = DemoCurve::none();
        delaySeconds = 0;
    }
    value.set(target, now(), curve, delaySeconds);
    animate(value);
}

void DemoScene::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The loop learns that it is shown before appear() starts the first animations. appear() runs
    // on the first show only; a page shown again continues from the state it had.
    m_loop->setShown(true);
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
}

void DemoScene::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_loop->setShown(false);
}

void DemoScene::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A scene wider than its widget is shrunk around the centre, and a narrower one isn't
    // enlarged. A natural width of 560 in 420 gives a scale of 0.75. The centre stays at half the
    // width and height, so scenes can lay themselves out around it either way.
    if (const qreal natural = naturalWidth(); natural > width()) {
        const qreal k = width() / natural;
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(k, k);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    paintScene(painter);
}
