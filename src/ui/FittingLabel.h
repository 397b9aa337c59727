#pragma once

#include <QLabel>
#include <QStringList>

// A plain-text label whose lines are fitted to the width it gets, again on every resize and font
// change: the subclass says which lines a width shows, and keeps the whole text itself.
class FittingLabel : public QLabel {
    Q_OBJECT
protected:
    explicit FittingLabel(QWidget* parent);

    // The lines shown for the width of the contents.
    virtual QStringList linesFor(int width) const = 0;
    // Shows the lines for the current width; a subclass calls it once it is whole and whenever
    // what it shows changes.
    void refit();
    int shownLineCount() const;

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};
