#pragma once

#include <QString>

class QBoxLayout;
class QWidget;

// A part of a page made anew (its values or its rows changed) keeps the keyboard focus on the
// control the user was on: the new part's control of the same name gets it before the old part
// goes, so the focus never passes through the next control of the window (which a second Space
// would then change) and a screen reader hears the same control again, with its new state.
namespace KeptFocus {

// Where the focus is inside `content`: the focused stop's name, its place among the stops of that
// name and among all stops. None when the focus is elsewhere.
struct Place {
    QString name;
    int namesake = -1;
    int stop = -1;
    bool inside() const { return stop >= 0; }
};
Place find(QWidget* content);
// A control's name for finding it again: its object name, else its class and accessible name.
QString nameOf(const QWidget* widget);
// Focuses the stop of `content` at `place`: the one of the same name, else the one now at its
// place in Tab order, else `fallback`.
void restore(const Place& place, QWidget* content, QWidget* fallback);
// Puts `fresh` in `column` at the place of `old` (at the end without one), moves the focus from
// `old` to it and lets `old` go.
void replace(QBoxLayout* column, QWidget* old, QWidget* fresh, QWidget* fallback);

}  // namespace KeptFocus
