/*
 * Breaks the items into lines by width and stacks the lines. heightForWidth() and setGeometry()
 * both go through arrange(), one measuring and one placing, so the height asked for and the places
 * given follow the same breaks. Empty items take neither room nor spacing. The layout owns its
 * items until takeAt() hands one over.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // The null for index 0 of an empty list is what ends the destructor's loop.
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        // Spacing goes before each shown item but the first.
        width += item->sizeHint().width() + (shown++ ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines of items first, so each line can centre its items on its own height.
    QList<QList<QLayoutItem*>> lines(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const int width = std::min(item->sizeHint().width(), area.width());
        // With 100 wide and spacing 6, items of 40 and 50 share a line (96); a third of 30 would
        // need 132 and starts the next. The first item of a line never wraps, however wide.
        if (!lines.last().isEmpty() && x + spacing() + width > area.width()) {
            lines.append(QList<QLayoutItem*>());
            x = 0;
        }
        x += (lines.last().isEmpty() ? 0 : spacing()) + width;
        lines.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem*>& line : lines) {
        if (line.isEmpty()) continue;
        int tall = 0;
        for (const QLayoutItem* item : line) tall = std::max(tall, item->sizeHint().height());
        int left = area.left();
        for (QLayoutItem* item : line) {
            const QSize size(std::min(item->sizeHint().width(), area.width()), item->sizeHint().height());
            if (place) item->setGeometry(QRect(QPoint(left, y + (tall - size.height()) / 2), size));
            left += size.width() + spacing();
        }
        y += tall + spacing();
    }
    const QMargins m = contentsMargins();
    // Takes off the spacing added after the last line; with nothing shown, only the margins
    // remain.
    return y - area.top() - (y > area.top() ? spacing() : 0) + m.top() + m.bottom();
}
