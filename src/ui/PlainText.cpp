#include "ui/PlainText.h"

#include <QLabel>
#include <QMessageBox>

namespace PlainText {

QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    return result;
}

QString buttonText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString toolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void setTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (informativeText.isEmpty()) {
        box.setInformativeText(QString());
        return;
    }
    // The informative label is made by the first setInformativeText in automatic format and does
    // not follow setTextFormat: make it with a harmless text, make it plain, then give it the text.
    box.setInformativeText(QStringLiteral(" "));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
}

}  // namespace PlainText
