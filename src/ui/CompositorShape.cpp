/*
 * Switches a window between unmasked, blended drawing and a mask cut to its solid shape. The
 * constructor, a queued compositor change and each resize of the window all lead to apply(), which
 * asks blends() and rebuilds the mask from the current size.
 */
#include "ui/CompositorShape.h"

#include "platform/DisplayScreens.h"

#include <QEvent>
#include <QPainterPath>
#include <QWidget>

CompositorShape::CompositorShape(QWidget* window, const DisplayScreens* displays, Shape solidShape)
    : QObject(window), m_window(window), m_displays(displays), m_shape(std::move(solidShape)) {
    // Always an ARGB window: the visual cannot change once the window exists, the mask can.
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    if (displays)
        connect(displays, &DisplayScreens::overlaysBlendChanged, this, &CompositorShape::apply, Qt::QueuedConnection);
    apply();
}

bool CompositorShape::blends() const { return m_displays && m_displays->overlaysBlend(); }

QRegion CompositorShape::roundedRect(const QSize& size, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    // The curves become a polygon with whole-pixel corners, so the mask's edge is stepped, not
    // antialiased.
    return QRegion(path.toFillPolygon().toPolygon());
}

bool CompositorShape::eventFilter(QObject* watched, QEvent* event) {
    // The widget already has its new size when this event arrives, so apply() can read it from the
    // window.
    if (watched == m_window && event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

void CompositorShape::apply() {
    if (blends()) m_window->clearMask();
    else m_window->setMask(m_shape(m_window->size()));
    // What the window paints depends on blends(), so it repaints even when its size stayed the
    // same.
    m_window->update();
}
