#include "ui/TabChain.h"

#include <QWidget>

namespace TabChain {

QList<QWidget*> stops(QWidget* block) {
    QList<QWidget*> found;
    if (!block) return found;
    // The whole window's chain: what was added to the block later sits elsewhere in it.
    QWidget* window = block->window();
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (block->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) found << w;
    return found;
}

QWidget* placeAfter(QWidget* previous, QWidget* block) {
    // Collected first: each move changes the chain being walked.
    const QList<QWidget*> list = stops(block);
    for (QWidget* stop : list) {
        if (previous) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    return previous;
}

void placeBefore(QWidget* next, QWidget* block) {
    if (!next || !block) return;
    QWidget* window = next->window();
    QWidget* previous = next->previousInFocusChain();
    while (previous != window && (block->isAncestorOf(previous) || !(previous->focusPolicy() & Qt::TabFocus)))
        previous = previous->previousInFocusChain();
    if (previous != window) {
        QWidget::setTabOrder(placeAfter(previous, block), next);
        return;
    }
    // Nothing before `next` takes Tab: the block goes first, right after the window's own place.
    // Qt orders only widgets that take focus, and the chain is a ring (the last stop already goes
    // on to the first), so the window takes focus for the moment of the move.
    const Qt::FocusPolicy policy = window->focusPolicy();
    window->setFocusPolicy(Qt::TabFocus);
    placeAfter(window, block);
    window->setFocusPolicy(policy);
}

}  // namespace TabChain
