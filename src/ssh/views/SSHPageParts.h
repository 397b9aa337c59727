#pragma once

#include "ui/PanelWidgets.h"

#include <QFont>
#include <QString>

class QAbstractButton;
class QColor;
class QLabel;
class QPushButton;
class QWidget;

// Small pieces of the SSH page's rows, banner and forms.
namespace SSHPageParts {

// The widget's text (and button text) in `color`; nothing changes when it already has it.
void setColor(QWidget* widget, const QColor& color);
// A small tag: the text in its colour on the same colour at 12 %.
QLabel* badge(const QString& text, const QColor& color, qreal size, QWidget* parent);
// One line of outside text (a host, an alias, a key's file name): as wide as the whole text where
// the row has room, cut with an ellipsis where it has not, the whole text in the tool tip and the
// accessible name.
QLabel* shortened(const QString& text, Qt::TextElideMode mode, qreal pointSize, QFont::Weight weight,
                  PanelWidgets::Tone tone, QWidget* parent);
QPushButton* sshButton(const QString& objectName, QWidget* parent);
void setTextAndSymbol(QAbstractButton* button, const QString& symbol, const QString& text);
// The line of a server's row that says why its last Connect opened no terminal; hidden until then.
QLabel* connectFailureLine(QWidget* row);
// Shows that (or, empty, hides it), also as the description of the row's Connect button, where a
// reader is when nothing opened.
void showConnectFailure(QWidget* row, const QString& message);
// Blanks are spaces of any kind and tabs; a line break is not one.
bool isBlankName(const QString& text);

}  // namespace SSHPageParts
