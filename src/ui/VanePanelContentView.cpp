/*
 * Fills itself with one content widget through a layout without margins and, for a positive
 * radius, rebuilds a rounded mask at each resize. The content must not be null.
 */
#include "ui/VanePanelContentView.h"

#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

VanePanelContentView::VanePanelContentView(const QRect& frame, QWidget* content, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_content(content), m_cornerRadius(cornerRadius) {
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only StrongFocus survives; tab-only, click-only and wheel focus all become NoFocus.
    content->setFocusPolicy(content->focusPolicy() == Qt::StrongFocus ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(content);
}

void VanePanelContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_cornerRadius <= 0) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    // A mask works in whole pixels, so the curve is rounded to integer points.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
