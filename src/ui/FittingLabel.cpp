/*
 * Rebuilds the label's text from the subclass's lines after a resize or a font change.
 */
#include "ui/FittingLabel.h"

#include <QEvent>

FittingLabel::FittingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void FittingLabel::refit() {
    const QString shown = linesFor(contentsRect().width()).join(QLatin1Char('\n'));
    // updateGeometry() can bring another resize and so another refit(); an unchanged text ends
    // that round here.
    if (shown == text()) return;
    setText(shown);
    updateGeometry();
}

int FittingLabel::shownLineCount() const { return int(text().count(QLatin1Char('\n'))) + 1; }

void FittingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void FittingLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refit();
}
