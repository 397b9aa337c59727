/*
 * Holds the sizing and painting of two text labels and a bare button. The labels fit text to the
 * width they are given, one by cutting it and one by asking for more height; the button takes its
 * size from its layout and paints nothing but a keyboard focus ring.
 */
#include "agents/views/AgentViewParts.h"

#include <QFocusEvent>
#include <QLayout>
#include <QPainter>

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    // Ignored lets the layout make the label narrower than its text; the painting then cuts the
    // text to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize MiddleElidedLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

QSize MiddleElidedLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
}

QString MiddleElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int needed = heightForWidth(width());
    // A new minimum height causes another layout pass, so it is set just when it differs;
    // otherwise resizing could go on feeding itself.
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

PlainRowButton::PlainRowButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click.
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainRowButton::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

void PlainRowButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PlainRowButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PlainRowButton::paintEvent(QPaintEvent*) {
    if (!hasFocus() || !m_keyboardFocus) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlphaF(0.5);
    painter.setPen(QPen(ring, 1.5));
    // Inset by 1 so that the 1.5 wide pen is not clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}
