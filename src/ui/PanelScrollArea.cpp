#include "ui/PanelScrollArea.h"

#include <QEvent>
#include <algorithm>

namespace {
constexpr int kShortestHeight = 48;
}  // namespace

PanelScrollArea::PanelScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tab goes to the controls inside, and the area follows the focus; the area itself is no stop.
    setFocusPolicy(Qt::NoFocus);
    setWidget(content);
    // The scroll area paints the content's background by default; the cards draw their own.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The content's own size changes (a card appearing) reach the page's layout through this.
    content->installEventFilter(this);
}

QSize PanelScrollArea::sizeHint() const {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return {content.width(), std::max(content.height(), 0)};
}

QSize PanelScrollArea::minimumSizeHint() const {
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    return {content.width(), std::min(sizeHint().height(), kShortestHeight)};
}

bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
