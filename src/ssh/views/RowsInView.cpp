/*
 * Showing or resizing the page and moving the scroll bar all end in schedule(), which queues one
 * call of the look callback. isNear() measures against the scroll area that follow() last found,
 * or the page's window when there is none.
 */
#include "ssh/views/RowsInView.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <utility>

RowsInView::RowsInView(QWidget* page, std::function<void()> look)
    : QObject(page), m_page(page), m_look(std::move(look)) {
    page->installEventFilter(this);
}

void RowsInView::schedule() {
    if (std::exchange(m_queued, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so a schedule() made inside the callback queues another
            // look instead of being dropped.
            m_queued = false;
            m_look();
        },
        Qt::QueuedConnection);
}

bool RowsInView::isNear(const QWidget* widget) const {
    if (!m_page->isVisible()) return false;
    const QWidget* frame = m_area ? m_area->viewport() : m_page->window();
    // With a frame 600 high, a bottom edge at 1200 is near and one at 1201 is not.
    return widget->mapTo(frame, QPoint(0, widget->height())).y() <= 2 * frame->height();
}

bool RowsInView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        if (event->type() == QEvent::Show) follow();
        schedule();  // the page grows as its new rows are laid out
    }
    return false;
}

// The scroll area the page is shown in, if any: scrolling it brings rows near.
void RowsInView::follow() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = m_page; w && !area; w = w->parentWidget()) {
        auto* candidate = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        // The viewport test matters: scroll bars are descendants of the area too, but do not
        // scroll with it.
        if (candidate && candidate->viewport() == w) area = candidate;
    }
    if (area == m_area) return;
    if (m_area) m_area->verticalScrollBar()->disconnect(this);
    m_area = area;
    if (area) connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowsInView::schedule);
}
