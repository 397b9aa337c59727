/*
 * Shows a tinted outline over a given rectangle of the screen. showAt() places and raises the
 * window, and paintEvent() picks a translucent rounded shape or a solid fill, depending on whether
 * CompositorShape reports blending.
 */
#include "windows/layouts/views/SnapPreviewWindow.h"

#include "ui/CompositorShape.h"
#include "ui/VaneStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {
constexpr int kInset = 6;
constexpr int kSnapPreviewRadius = 10;
constexpr int kOutline = 4;  // the ring kept when nothing can blend

}  // namespace

SnapPreviewWindow::SnapPreviewWindow(const DisplayScreens* displays)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setWindowTitle(QStringLiteral("Tolvane snap preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shape = new CompositorShape(this, displays, [](const QSize& size) {
        // For a 200 by 100 window the outer rectangle is 188 by 88 and the inner one 180 by 80,
        // which leaves a ring 4 pixels wide.
        const QRect outer = QRect(QPoint(0, 0), size).adjusted(kInset, kInset, -kInset, -kInset);
        return QRegion(outer).subtracted(QRegion(outer.adjusted(kOutline, kOutline, -kOutline, -kOutline)));
    });
}

bool SnapPreviewWindow::blends() const { return m_shape->blends(); }

void SnapPreviewWindow::showAt(const QRect& frame) {
    // Placed before it is shown, so it does not first appear at an old position.
    setGeometry(frame);
    if (!isVisible()) show();
    raise();
}

void SnapPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = VaneStyle::accent(palette());
    // The extra pixel makes room for the 2-pixel pen, which is centred on the path and so covers 6
    // to 8 pixels from the edge.
    const QRectF shape = QRectF(rect()).adjusted(kInset + 1, kInset + 1, -kInset - 1, -kInset - 1);
    if (!blends()) {
        // Filling everything is enough here, as the ring mask cuts away the rest.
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
