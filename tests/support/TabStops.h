#pragma once

#include <QAbstractButton>
#include <QRect>
#include <QStringList>
#include <QWidget>

// The Tab stops of a page in the order Tab visits them, against where they are on screen.
namespace TabStops {

inline QString name(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return w->objectName() + (button && !button->text().isEmpty() ? " \"" + button->text() + "\"" : QString()) +
           " (" + w->metaObject()->className() + ")";
}

// The page's stops in Tab's order: shown, enabled and taking Tab. The walk goes round the whole
// window: the page's own place in the chain says nothing of where Tab enters it.
inline QList<QWidget*> inOrder(QWidget* page) {
    QList<QWidget*> stops;
    QWidget* window = page->window();
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled())
            stops << w;
    } while (w != window);
    return stops;
}

// Each stop that comes before the stop ahead of it on screen, named as a fault: one above it, or
// one beside it on its line to the left.
inline QStringList backwardSteps(QWidget* page) {
    const QList<QWidget*> stops = inOrder(page);
    QStringList faults;
    if (stops.size() < 2) faults << "fewer than two stops";
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect a(stops[i - 1]->mapTo(page, QPoint(0, 0)), stops[i - 1]->size());
        const QRect b(stops[i]->mapTo(page, QPoint(0, 0)), stops[i]->size());
        const bool above = b.bottom() < a.top();
        const bool sameLine = b.top() <= a.bottom() && a.top() <= b.bottom();
        if (above || (sameLine && b.right() < a.left())) faults << name(stops[i - 1]) + " -> " + name(stops[i]);
    }
    if (!faults.isEmpty()) {
        QStringList order;
        for (QWidget* w : stops) order << name(w) + QStringLiteral(" y=") + QString::number(w->mapTo(page, QPoint(0, 0)).y());
        faults << QStringLiteral("the whole order:\n    ") + order.join(QStringLiteral("\n    "));
    }
    return faults;
}

}  // namespace TabStops
