/*
 * Paints a settings card as a diagonal gradient with a border on top. The gradient's strength
 * depends on the accessibility wishes and on a glass property searched for up the parent chain at
 * each paint.
 */
#include "ui/VaneSurface.h"

#include "ui/VaneStyle.h"

#include <QPainter>
#include <QPainterPath>

VaneSurface::VaneSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

VaneSurface::Fill VaneSurface::fillOpacities(bool reduceTransparency, bool glassEnabled) {
    // Reduced transparency wins over glass and makes both ends equal, which gives a flat fill.
    if (reduceTransparency) return {0.05, 0.05};
    if (glassEnabled) return {0.025, 0.008};
    return {0.03, 0.015};
}

bool VaneSurface::glassEnabledAt(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kGlassEnabledProperty);
        // The first widget that has the property decides, even with false: a false on an inner
        // host overrides a true further out.
        if (value.isValid()) return value.toBool();
    }
    return false;
}

void VaneSurface::paintEvent(QPaintEvent*) {
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    const Fill fill = fillOpacities(a11y.reduceTransparency, glassEnabledAt(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, VaneStyle::primary(palette(), fill.start));
    gradient.setColorAt(1, VaneStyle::primary(palette(), fill.end));
    painter.fillPath(shape, gradient);

    // The whole line lies inside the shape.
    const qreal inset = kBorderWidth / 2;
    QPainterPath border;
    border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), m_radius - inset, m_radius - inset);
    painter.setPen(QPen(VaneStyle::borderBrush(palette(), bounds, a11y.increasedContrast), kBorderWidth));
    painter.drawPath(border);
}
