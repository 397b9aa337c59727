/*
 * Builds and updates small widgets for rows and forms, mostly on top of PanelWidgets. The
 * functions keep no state of their own: what they need later is found again through the widget
 * tree by object name. So connectFailureLine() has to have run for a row before
 * showConnectFailure() can show anything in it.
 */
#include "ssh/views/SSHPageParts.h"

#include "ui/PlainText.h"
#include "ui/VaneStyle.h"
#include "ui/ShortenedLabel.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPushButton>

namespace SSHPageParts {

using PanelWidgets::Tone;

void setColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    // Both roles are compared, as labels draw with WindowText and buttons with ButtonText.
    // Returning here spares the widget a needless palette change event.
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::ButtonText) == color) return;
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QLabel* badge(const QString& text, const QColor& color, qreal size, QWidget* parent) {
    QLabel* label = PanelWidgets::label(text, size, QFont::DemiBold, Tone::primary, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1,%2,%3,255); background: rgba(%1,%2,%3,31);"
                                        " border-radius: 6px; padding: 1px 5px; }")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
    return label;
}

QLabel* shortened(const QString& text, Qt::TextElideMode mode, qreal pointSize, QFont::Weight weight, Tone tone,
                  QWidget* parent) {
    return ShortenedLabel::make(text, mode, pointSize, weight, tone, parent);
}

QPushButton* sshButton(const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    return b;
}

void setTextAndSymbol(QAbstractButton* button, const QString& symbol, const QString& text) {
    button->setText(PlainText::buttonText(text));
    PanelWidgets::setButtonSymbol(button, symbol);
}

bool isBlankName(const QString& text) {
    // An empty text passes as blank, since no character fails the test. A tab followed by a space
    // is blank too, while a lone "\n" is not, although isSpace() accepts it.
    for (QChar c : text)
        if (!(c == '\t' || (c.isSpace() && c != '\n' && c != '\r' && c != QChar::LineSeparator &&
                            c != QChar::ParagraphSeparator)))
            return false;
    return true;
}

QLabel* connectFailureLine(QWidget* row) {
    QLabel* failure = PanelWidgets::label(QString(), 10, QFont::Medium, PanelWidgets::Tone::primary, row);
    failure->setObjectName(QStringLiteral("connectFailure"));
    failure->setWordWrap(true);
    setColor(failure, VaneStyle::red());
    // Hidden, it takes no room in the row's layout until there is a message.
    failure->hide();
    return failure;
}

void showConnectFailure(QWidget* row, const QString& message) {
    // findChild() searches all descendants, so both widgets may sit in nested containers, but the
    // object names must match exactly. If either is missing, the row is left unchanged.
    auto* label = row->findChild<QLabel*>(QStringLiteral("connectFailure"));
    auto* button = row->findChild<QPushButton*>(QStringLiteral("connectButton"));
    if (!label || !button) return;
    label->setText(message);
    label->setVisible(!message.isEmpty());
    button->setAccessibleDescription(message);
}

}  // namespace SSHPageParts
