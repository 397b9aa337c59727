#pragma once

#include <QAbstractButton>
#include <algorithm>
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

// The window's stops that Tab meets in the middle of the page: the page's stops come one after
// another, so Tab leaves the page once (after its last stop) and comes back once. Each stop that
// splits them is named as a fault.
inline QStringList stepsOutOfThePage(QWidget* page) {
    QWidget* window = page->window();
    QList<QWidget*> ring;  // every stop of the window, in Tab's order
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled() && w != window) ring << w;
    } while (w != window);
    const auto inPage = [page](QWidget* stop) { return page->isAncestorOf(stop); };
    // Turned to start right after a stop outside the page, so that a run of the page's stops is
    // never cut at the ring's seam.
    const qsizetype outside = std::find_if_not(ring.begin(), ring.end(), inPage) - ring.begin();
    if (outside == ring.size()) return {};
    QList<QWidget*> turned = ring.mid(outside + 1) + ring.mid(0, outside + 1);
    QStringList faults;
    bool entered = false;
    bool left = false;
    for (QWidget* stop : turned) {
        if (inPage(stop)) {
            if (left) faults << QStringLiteral("back into the page at ") + name(stop);
            entered = true;
        } else if (entered) {
            if (!left) faults << QStringLiteral("out of the page to ") + name(stop);
            left = true;
        }
    }
    // Only a return into the page is a fault; the one step out after its last stop is not.
    if (faults.size() <= 1) return {};
    return faults;
}

}  // namespace TabStops
