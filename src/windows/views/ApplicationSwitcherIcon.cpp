/*
 * Paints an application's icon either as its own image or as a gradient tile with a symbol, and
 * adds a small badge for tabs. The widget keeps one look and hands it to the static paint, so
 * other painting code can draw the same icon without creating a widget. The look's size drives
 * both the widget's fixed size and the proportions of the tile, symbol and badge.
 */
#include "windows/views/ApplicationSwitcherIcon.h"

#include "ui/SymbolIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

ApplicationSwitcherIcon::ApplicationSwitcherIcon(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {
    // Mouse events pass through to whatever lies beneath, so the icon does not swallow clicks
    // meant for its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void ApplicationSwitcherIcon::setLook(Look look) {
    m_look = std::move(look);
    setFixedSize(sizeHint());
    // A look of the same size leaves the geometry unchanged, so the repaint has to be requested
    // separately.
    update();
}

QSize ApplicationSwitcherIcon::sizeHint() const {
    // Rounded up so that a fractional size still fits: 46.5 gives a 47 by 47 widget.
    const int edge = int(std::ceil(m_look.size));
    return {edge, edge};
}

bool ApplicationSwitcherIcon::drawsOriginal(const Look& look) {
    // An image that is present but null also falls back to the tile.
    return look.style == SwitcherIconStyle::original && look.original && !look.original->isNull();
}

QColor ApplicationSwitcherIcon::tileTop(double hue) { return QColor::fromHsvF(float(hue), 0.48f, 0.83f); }
QColor ApplicationSwitcherIcon::tileBottom(double hue) { return QColor::fromHsvF(float(hue), 0.64f, 0.48f); }

QRectF ApplicationSwitcherIcon::badgeRect(const QRectF& square, qreal size) {
    // Size 46 gives a symbol of 8.28 plus 3.22 of padding on each side, 14.72 in all; at 40 the
    // symbol stops shrinking at 8.
    const qreal edge = badgeSymbolSize(size) + 2 * size * 0.07;
    // The badge's far corner lands 2 beyond the square's bottom-right corner.
    return QRectF(square.right() - edge + 2, square.bottom() - edge + 2, edge, edge);
}

void ApplicationSwitcherIcon::paint(QPainter& painter, const QRectF& rect, const Look& look) {
    const qreal size = look.size;
    const QRectF square(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (drawsOriginal(look)) {
        // Scaled to fit, keeping its proportions.
        const QImage& image = *look.original;
        // A 64 by 32 image in a 46 square becomes 46 by 23, leaving 11.5 free above and below.
        QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    } else {
        const ApplicationIconTheme theme = ApplicationIconTheme::resolve(look.name, look.desktopId);
        QPainterPath shape;
        shape.addRoundedRect(square, cornerRadius(size), cornerRadius(size));
        QLinearGradient fill(square.topLeft(), square.bottomRight());
        fill.setColorAt(0, tileTop(theme.hue));
        fill.setColorAt(1, tileBottom(theme.hue));
        painter.fillPath(shape, fill);
        QLinearGradient border(square.topLeft(), square.bottomLeft());
        border.setColorAt(0, QColor(255, 255, 255, int(0.3 * 255)));
        border.setColorAt(1, QColor(255, 255, 255, int(0.05 * 255)));
        QPainterPath inner;
        // A stroke is centred on its path, so half the 0.75 pen width is taken off each side and
        // off the radius to keep the border inside the tile.
        const QRectF inset = square.adjusted(0.375, 0.375, -0.375, -0.375);
        inner.addRoundedRect(inset, cornerRadius(size) - 0.375, cornerRadius(size) - 0.375);
        painter.strokePath(inner, QPen(QBrush(border), 0.75));
        SymbolIcons::paint(painter, square, theme.symbol, QColor(255, 255, 255, int(0.95 * 255)), symbolSize(size));
    }
    if (look.isTab) {
        const QRectF badge = badgeRect(square, size);
        QPainterPath plate;
        plate.addRoundedRect(badge, size * 0.08, size * 0.08);
        painter.fillPath(plate, QColor(245, 245, 245, 230));
        SymbolIcons::paint(painter, badge, QStringLiteral("rectangle.on.rectangle"), QColor(40, 40, 40),
                           badgeSymbolSize(size));
    }
    painter.restore();
}

void ApplicationSwitcherIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), m_look);
}
