#pragma once

#include "ui/ElidedLabel.h"
#include "ui/PanelWidgets.h"

#include <QFont>

// One line of outside text (a name, an address, a file): whole where there is room, cut with an
// ellipsis where there is not, always whole in its plain-text tool tip and accessible name. It asks for its whole
// width, so a row shows everything it can and still fits a narrow window.
class ShortenedLabel : public ElidedLabel {
public:
    ShortenedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent) : ElidedLabel(text, 1, mode, parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        PanelWidgets::setPlainToolTip(this, text);
        setAccessibleName(text);  // a screen reader reads the whole text, not what is shown
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(fullText()) + m.left() + m.right() + 1, ElidedLabel::sizeHint().height()};
    }

    static ShortenedLabel* make(const QString& text, Qt::TextElideMode mode, qreal pointSize, QFont::Weight weight,
                                PanelWidgets::Tone tone, QWidget* parent) {
        auto* label = new ShortenedLabel(text, mode, parent);
        QFont font = label->font();
        font.setPointSizeF(pointSize);
        font.setWeight(weight);
        label->setFont(font);
        PanelWidgets::setTone(label, tone);
        return label;
    }
};
