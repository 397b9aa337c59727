#pragma once

#include <QList>

class QWidget;

// Places parts built after their page in the page's Tab order: a new widget joins the end of its
// window's order, so rows made again later were reached after everything below them.
namespace TabChain {

// The widgets inside `block` that Tab stops at, in their order in the window's chain.
QList<QWidget*> stops(QWidget* block);
// Puts the stops of `block` right after `previous`, in their own order; the last of them, or
// `previous` when there is none.
QWidget* placeAfter(QWidget* previous, QWidget* block);
// Puts the stops of `block` right before `next` (after the stop before it outside the block).
void placeBefore(QWidget* next, QWidget* block);

}  // namespace TabChain
