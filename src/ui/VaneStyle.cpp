/*
 * Derives the panels' colours from the caller's palette and holds the accessibility wishes for the
 * whole process. The text tints and the border build on primary(). setAccessibility() stores the
 * new wishes, schedules repaints and then emits the signal, so listeners already read the new
 * values.
 */
#include "ui/VaneStyle.h"

#include <QApplication>
#include <QWidget>

namespace VaneStyle {

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor accentHighlight(const QPalette& palette) { return accent(palette); }

// The opacity replaces the palette colour's own alpha instead of multiplying it, and must lie
// between 0 and 1.
QColor primary(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QColor secondary(const QPalette& palette) { return primary(palette, 0.62); }

QColor backdrop(const QPalette& palette, bool reduceTransparency, bool translucentWindow) {
    QColor color = palette.color(QPalette::Window);
    if (!reduceTransparency && translucentWindow) color.setAlphaF(0.92);
    return color;
}

QLinearGradient border(const QPalette& palette, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, primary(palette, 0.12));
    gradient.setColorAt(1, primary(palette, 0.04));
    return gradient;
}

QBrush borderBrush(const QPalette& palette, const QRectF& rect, bool increasedContrast) {
    if (increasedContrast) return secondary(palette);
    return border(palette, rect);
}

namespace {
VaneAccessibility& accessibilitySlot() {
    static VaneAccessibility value;
    return value;
}
}  // namespace

const VaneAccessibility& accessibility() { return accessibilitySlot(); }

void setAccessibility(const VaneAccessibility& value) {
    // Setting equal wishes again causes neither a repaint nor a signal.
    if (accessibilitySlot() == value) return;
    accessibilitySlot() = value;
    // Surfaces read the wishes while painting: make them paint again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* window : QApplication::topLevelWidgets()) window->update();
    emit notifier().accessibilityChanged();
}

VaneStyleSignals& notifier() {
    static VaneStyleSignals instance;
    return instance;
}

QColor green() { return QColor::fromRgbF(0.06f, 0.95f, 0.51f); }
QColor red() { return QColor(255, 59, 48); }
QColor yellow() { return QColor(255, 204, 0); }

QFont sized(const QFont& base, qreal points, QFont::Weight weight) {
    QFont font = base;
    // The size must be above zero: Qt refuses other values and keeps the old size.
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

}  // namespace VaneStyle
