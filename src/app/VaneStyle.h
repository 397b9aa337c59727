#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

// The desktop's accessibility wishes that change how surfaces and motion are drawn.
struct VaneAccessibility {
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increasedContrast = false;
    bool operator==(const VaneAccessibility&) const = default;
};

// The shared look of the floating panels: accent colours, the border gradient, the desktop's
// accessibility wishes and the glyphs standing in for the named symbols.
namespace VaneStyle {

// The palette's highlight colour (the desktop's accent).
QColor accent(const QPalette& palette);
QColor accentHighlight(const QPalette& palette);
// Top-left to bottom-right: text colour at 0.12, then at 0.04.
QLinearGradient border(const QPalette& palette, const QRectF& rect);
// The text colour at the given opacity: the "primary at opacity x" of the drawings.
QColor primary(const QPalette& palette, qreal opacity);

// Off unless the desktop publishes them; tests and the settings reader may set them.
const VaneAccessibility& accessibility();
void setAccessibility(const VaneAccessibility& value);

// A glyph for a named symbol ("chevron.left", "terminal", ...); the name itself when unknown.
QString glyph(const QString& symbol);

// Status colours shared by the rows and gauges.
QColor green();
QColor red();
QColor yellow();

}  // namespace VaneStyle
