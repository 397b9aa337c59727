#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QObject>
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

// Tells views that read the accessibility wishes when drawing that they changed.
class VaneStyleSignals : public QObject {
    Q_OBJECT
signals:
    void accessibilityChanged();
};

// The shared look of the floating panels: accent colours, the border gradient, the desktop's
// accessibility wishes. Named symbols are drawn by SymbolIcons.
namespace VaneStyle {

// The palette's highlight colour (the desktop's accent).
QColor accent(const QPalette& palette);
QColor accentHighlight(const QPalette& palette);
// Top-left to bottom-right: text colour at 0.12, then at 0.04.
QLinearGradient border(const QPalette& palette, const QRectF& rect);
// The border of the cards: the gradient above, plain secondary colour with increased contrast.
QBrush borderBrush(const QPalette& palette, const QRectF& rect, bool increasedContrast);
// The text colour at the given opacity: the "primary at opacity x" of the drawings.
QColor primary(const QPalette& palette, qreal opacity);
// The secondary text colour: the text colour at 0.62.
QColor secondary(const QPalette& palette);
// The matte stand-in for the system's translucent backdrop material: the window colour, at 0.92
// only in a translucent window unless the desktop asks for reduced transparency.
QColor backdrop(const QPalette& palette, bool reduceTransparency, bool translucentWindow);

// Off unless the desktop publishes them (the hub follows SystemAppearance); tests may set them.
const VaneAccessibility& accessibility();
// A change repaints every window and is announced through notifier().
void setAccessibility(const VaneAccessibility& value);
VaneStyleSignals& notifier();

// The font at another point size and weight.
QFont sized(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal);

// Status colours shared by the rows and gauges.
QColor green();
QColor red();
QColor yellow();

}  // namespace VaneStyle
