/*
 * Paints two kinds of rounded card, an outer surface and a fainter one for content. Each paint
 * reads the current accessibility wishes and the widget's palette, takes its colours from the
 * static functions, then fills a rounded path and strokes it. Those functions use no widget state,
 * so they can be called without a surface.
 */
#include "ui/SystemMenuSurface.h"

#include "ui/VaneStyle.h"

#include <QPainter>
#include <QPainterPath>

SystemMenuSurface::SystemMenuSurface(bool glassEnabled, qreal radius, QWidget* parent)
    : QWidget(parent), m_glassEnabled(glassEnabled), m_radius(radius) {}

void SystemMenuSurface::setGlassEnabled(bool enabled) {
    if (m_glassEnabled == enabled) return;
    m_glassEnabled = enabled;
    update();
}

QColor SystemMenuSurface::fillColor(const QPalette& palette, bool reduceTransparency, bool translucentWindow) {
    return VaneStyle::backdrop(palette, reduceTransparency, translucentWindow);
}

QColor SystemMenuSurface::strokeColor(const QPalette& palette, bool increasedContrast) {
    return VaneStyle::primary(palette, increasedContrast ? 0.35 : 0.1);
}

void SystemMenuSurface::paintEvent(QPaintEvent*) {
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    // Asked of the top-level window, because a see-through fill needs a window that can itself be
    // seen through.
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 pen: a stroke is centred on its path, so at width 100 the path ends at 99.75
    // and the line at 100, inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, fillColor(palette(), a11y.reduceTransparency, translucent));
    painter.setPen(QPen(strokeColor(palette(), a11y.increasedContrast), 0.5));
    painter.drawPath(path);
}

SystemMenuContentSurface::SystemMenuContentSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

QColor SystemMenuContentSurface::fillColor(const QPalette& palette) { return VaneStyle::primary(palette, 0.025); }

// Weaker than the outer card's 0.35 and 0.1, so the nested border stays the fainter one in both
// contrast modes.
QColor SystemMenuContentSurface::strokeColor(const QPalette& palette, bool increasedContrast) {
    return VaneStyle::primary(palette, increasedContrast ? 0.3 : 0.07);
}

void SystemMenuContentSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    painter.fillPath(path, fillColor(palette()));
    painter.setPen(QPen(strokeColor(palette(), VaneStyle::accessibility().increasedContrast), 0.5));
    painter.drawPath(path);
}
