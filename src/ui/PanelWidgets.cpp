#include "ui/PanelWidgets.h"

#include "ui/VaneStyle.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <QToolButton>

namespace PanelWidgets {

void setTone(QWidget* widget, Tone tone) {
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    if (tone == Tone::secondary) color = VaneStyle::secondary(palette);
    if (tone == Tone::tertiary) color.setAlphaF(0.4);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

QLabel* label(const QString& text, qreal pointSize, QFont::Weight weight, Tone tone, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    QFont font = result->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    result->setFont(font);
    setTone(result, tone);
    return result;
}

QLabel* symbol(const QString& name, qreal pointSize, Tone tone, QWidget* parent) {
    QLabel* result = label(VaneStyle::glyph(name), pointSize, QFont::Normal, tone, parent);
    result->setProperty("symbol", name);
    result->setAlignment(Qt::AlignCenter);
    return result;
}

QToolButton* symbolButton(const QString& name, const QString& accessibleName, int width, int height, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(VaneStyle::glyph(name));
    button->setProperty("symbol", name);
    button->setAccessibleName(accessibleName);
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* textButton(const QString& text, qreal pointSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    QFont font = button->font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void retire(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) retire(w);
        delete item;
    }
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName("divider");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, VaneStyle::primary(palette, 0.1));
    line->setPalette(palette);
    return line;
}

}  // namespace PanelWidgets
