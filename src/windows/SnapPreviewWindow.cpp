/*
 * Draws the outline that marks where a window would snap, in one of two ways fixed at
 * construction. When blending works, painting gives a translucent rounded panel with a border;
 * otherwise each resize cuts the window to a ring and painting fills it with the solid accent
 * colour.
 */
#include "windows/SnapPreviewWindow.h"

#include "ui/VaneStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {
constexpr int kInset = 6;
constexpr int kSnapPreviewRadius = 10;
constexpr int kOutline = 4;  // the ring kept when nothing can blend

}  // namespace

SnapPreviewWindow::SnapPreviewWindow(bool blends)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_blends(blends) {
    setWindowTitle(QStringLiteral("Tolvane snap preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_blends) setAttribute(Qt::WA_TranslucentBackground);
}

void SnapPreviewWindow::showAt(const QRect& frame) {
    // Geometry comes before show(), so the first appearance is already in place; later calls move
    // the visible window and raise it again.
    setGeometry(frame);
    if (!isVisible()) show();
    raise();
}

void SnapPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_blends) return;
    // A 100 x 100 window gives an 88 x 88 outer rectangle, less the 80 x 80 inside it: a ring 4
    // pixels wide.
    const QRect outer = rect().adjusted(kInset, kInset, -kInset, -kInset);
    setMask(QRegion(outer).subtracted(QRegion(outer.adjusted(kOutline, kOutline, -kOutline, -kOutline))));
}

void SnapPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = VaneStyle::accent(palette());
    // The extra pixel makes room for the 2 pixel pen, which is centred on the path, so the
    // border's outer edge lies exactly at kInset.
    const QRectF shape = QRectF(rect()).adjusted(kInset + 1, kInset + 1, -kInset - 1, -kInset - 1);
    if (!m_blends) {
        painter.fillRect(rect(), color);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(shape, kSnapPreviewRadius, kSnapPreviewRadius);
    QColor fill = color;
    fill.setAlphaF(0.16);
    painter.fillPath(path, fill);
    QColor border = color;
    border.setAlphaF(0.6);
    painter.setPen(QPen(border, 2));
    painter.drawPath(path);
}
