#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

// Text from outside the program (window titles, application, project, host and file names,
// clipboard contents) must never be read as markup: Qt would render `<b>` and load the file an
// `<img src>` names, on the GUI thread. Widgets that may show such text are made here.
namespace PlainText {

// A label whose text is plain from its first character on (the format is set before the text,
// so nothing is ever parsed as markup).
QLabel* label(const QString& text = QString(), QWidget* parent = nullptr);

// A button's or menu item's text shown as written: a single "&" would mark the next letter as
// the keyboard mnemonic and vanish ("Access statuses & settings…").
QString buttonText(const QString& text);

// A tooltip shows rich text whenever the text looks like markup: escape it so it shows as written.
QString toolTip(const QString& text);

// Sets the message box's text and informative text, both shown as plain text.
void setTexts(QMessageBox& box, const QString& text, const QString& informativeText = QString());

}  // namespace PlainText
