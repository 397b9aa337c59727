/*
 * Paints a rounded surface in layers: backdrop, tint, then border. matteLook() works out the
 * colours and the line width from its arguments alone, and paintEvent() gathers those arguments
 * from the palette, the selection, the accessibility wishes and the window. The setters repaint
 * only on a real change.
 */
#include "ui/VaneGlassSurface.h"

#include "ui/VaneStyle.h"

#include <QPainter>
#include <QPainterPath>

VaneGlassSurface::VaneGlassSurface(bool enabled, qreal radius, bool selected, bool prefersClear,
                                   qreal clearDimmingOpacity, QWidget* parent)
    : QWidget(parent),
      m_enabled(enabled),
      m_radius(radius),
      m_selected(selected),
      m_prefersClear(prefersClear),
      m_clearDimmingOpacity(clearDimmingOpacity) {}

bool VaneGlassSurface::drawsGlass() const {
    return systemGlassAvailable() && m_enabled && !VaneStyle::accessibility().reduceTransparency;
}

void VaneGlassSurface::setGlassEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    update();
}

void VaneGlassSurface::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

// The rectangle only places the border gradient, so it must be in the coordinates that are
// painted. A selected surface uses neither it nor the contrast wish.
VaneGlassSurface::MatteLook VaneGlassSurface::matteLook(const QPalette& palette, const QRectF& rect, bool selected,
                                                        bool reduceTransparency, bool increasedContrast,
                                                        bool translucentWindow) {
    MatteLook look;
    look.backdrop = VaneStyle::backdrop(palette, reduceTransparency, translucentWindow);
    look.tint = Qt::transparent;
    if (selected) {
        look.tint = VaneStyle::accent(palette);
        // Alpha is set on the tint's own copy; the stroke below takes the accent afresh and keeps
        // its full strength.
        look.tint.setAlphaF(0.12);
        // A selection keeps its accent border even with increased contrast.
        look.stroke = VaneStyle::accent(palette);
        look.strokeWidth = 1.1;
    } else {
        look.stroke = VaneStyle::borderBrush(palette, rect, increasedContrast);
        look.strokeWidth = 0.75;
    }
    return look;
}

void VaneGlassSurface::paintEvent(QPaintEvent*) {
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    const QRectF bounds = rect();
    const MatteLook look =
        matteLook(palette(), bounds, m_selected, a11y.reduceTransparency, a11y.increasedContrast, translucent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    painter.fillPath(shape, look.backdrop);
    painter.fillPath(shape, look.tint);
    // Path and radius shrink by half the line width, so the line stays inside the fill and its
    // corners keep the same centre. Selected, 1.1 gives an inset of 0.55, and a radius of 12
    // becomes 11.45.
    const qreal inset = look.strokeWidth / 2;
    QPainterPath border;
    border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), m_radius - inset, m_radius - inset);
    QPen pen(look.stroke, look.strokeWidth);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(border);
}
