/*
 * Paints the widget's current picture through paintMoved(), above the leaving one. The setters
 * only store what to show and ask for a repaint; draw() reads it when that comes.
 */
#include "ui/MotionEffect.h"

#include <QPainter>

MotionEffect::MotionEffect(QObject* parent) : QGraphicsEffect(parent) {}

void MotionEffect::setLeaving(QPixmap picture, QPointF at) {
    m_leaving = std::move(picture);
    m_leavingAt = at;
    update();
}

void MotionEffect::setLooks(const Look& shown, const Look& leaving) {
    // A frame with the same looks costs no repaint.
    if (shown == m_shown && leaving == m_leavingLook) return;
    m_shown = shown;
    m_leavingLook = leaving;
    update();
}

// The leaving picture goes back to the default look: unmoved and opaque.
void MotionEffect::setLooks(const Look& shown) { setLooks(shown, Look()); }

void MotionEffect::paintMoved(QPainter& p, const QPixmap& picture, const QRectF& rect, const Look& look) {
    if (look.opacity <= 0 || picture.isNull()) return;
    p.save();
    // Multiplied, so an opacity already set on the painter still counts.
    p.setOpacity(p.opacity() * std::min<qreal>(look.opacity, 1));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(look.dx, look.dy);
    if (look.scale != 1) {
        // Brings the centre to the origin for the scaling, then back.
        p.translate(rect.center());
        p.scale(look.scale, look.scale);
        p.translate(-rect.center());
    }
    if (look.blur >= 0.5) {
        // A smooth scale down and up again: a blur cheap enough for every frame of a change.
        const qreal shrink = 1 + 0.3 * look.blur;
        // Blur 10 gives shrink 4: a 200 by 100 picture becomes 50 by 25, then is stretched over
        // `rect`. At least one pixel stays each way.
        const QSize small = (QSizeF(picture.size()) / shrink).toSize().expandedTo(QSize(1, 1));
        p.drawImage(rect, picture.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else if (look.scale == 1) {
        p.drawPixmap(rect.topLeft(), picture);
    } else {
        p.drawPixmap(rect, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
    }
    p.restore();
}

void MotionEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    // Set before either picture, so neither is drawn outside the widget while it moves.
    painter->setClipRect(sourceBoundingRect(Qt::LogicalCoordinates), Qt::IntersectClip);
    if (!m_leaving.isNull())
        paintMoved(*painter, m_leaving, QRectF(m_leavingAt, m_leaving.deviceIndependentSize()), m_leavingLook);
    paintMoved(*painter, source, QRectF(QPointF(offset), source.deviceIndependentSize()), m_shown);
    painter->restore();
}
