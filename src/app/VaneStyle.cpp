/*
 * Derives the panels' colours from the palette passed in, keeps one accessibility value for the
 * whole process and maps symbol names to text glyphs. The palette colours are computed on each
 * call, so a changed palette shows at the next drawing.
 */
#include "app/VaneStyle.h"

#include <QHash>

namespace VaneStyle {

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor accentHighlight(const QPalette& palette) { return accent(palette); }

QColor primary(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    // Replaces the alpha of the palette's colour, it does not multiply it.
    color.setAlphaF(opacity);
    return color;
}

QLinearGradient border(const QPalette& palette, const QRectF& rect) {
    // The end points are in the painter's coordinates, so the rect must be the one being drawn: at
    // (10, 20) with size 200 x 100 the gradient runs from (10, 20) to (210, 120).
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, primary(palette, 0.12));
    gradient.setColorAt(1, primary(palette, 0.04));
    return gradient;
}

namespace {
VaneAccessibility& accessibilitySlot() {
    // Built on first use. accessibility() returns a reference to this object, so a reference kept
    // by a caller shows later changes.
    static VaneAccessibility value;
    return value;
}
}  // namespace

const VaneAccessibility& accessibility() { return accessibilitySlot(); }

void setAccessibility(const VaneAccessibility& value) { accessibilitySlot() = value; }

QString glyph(const QString& symbol) {
    static const QHash<QString, QString> glyphs = {
        {"chevron.left", QString::fromUtf8("\u2039")},
        {"chevron.right", QString::fromUtf8("\u203A")},
        {"arrow.clockwise", QString::fromUtf8("\u21BB")},
        {"magnifyingglass", QString::fromUtf8("\u2315")},
        {"xmark.circle.fill", QString::fromUtf8("\u2715")},
        {"terminal", QString::fromUtf8(">_")},
        {"network", QString::fromUtf8("\u25C9")},
        {"exclamationmark.circle", QString::fromUtf8("\u24D8")},
        {"info.circle", QString::fromUtf8("\u24D8")},
        {"stop.fill", QString::fromUtf8("\u25A0")},
        {"play.fill", QString::fromUtf8("\u25B6")},
        {"ellipsis", QString::fromUtf8("\u22EF")},
        {"plus", QStringLiteral("+")},
        {"moon", QString::fromUtf8("\u263E")},
        {"sun.max", QString::fromUtf8("\u2600")},
        {"cpu", QString::fromUtf8("\u25A3")},
        {"memorychip", QString::fromUtf8("\u25A4")},
        {"server.rack", QString::fromUtf8("\u25A5")},
    };
    // An unlisted name such as "gear" comes back as the text "gear".
    return glyphs.value(symbol, symbol);
}

QColor green() { return QColor::fromRgbF(0.06f, 0.95f, 0.51f); }
QColor red() { return QColor(255, 59, 48); }
QColor yellow() { return QColor(255, 204, 0); }

}  // namespace VaneStyle
