#include "windows/layouts/views/ZoneDiagram.h"

#include "ui/VaneStyle.h"
#include "windows/layouts/ZoneForm.h"

#include <QPainter>
#include <QPainterPath>

ZoneDiagram::ZoneDiagram(const WindowZone& zone, QWidget* parent) : QWidget(parent), m_zone(zone) {
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZoneDiagram::setZone(const WindowZone& zone) {
    if (zone == m_zone) return;
    m_zone = zone;
    update();
}

void ZoneDiagram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The screen's outline, stroked inside its edge in the text colour, so it shows on a light
    // window as on a dark one.
    painter.setPen(QPen(VaneStyle::primary(palette(), 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QColor fill = VaneStyle::accent(palette());
    fill.setAlphaF(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(ZoneForm::diagramRect(m_zone, QSizeF(size())), 2, 2);
}
