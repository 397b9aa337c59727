#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QLayout;
class QToolButton;
class QWidget;

// Small building blocks of the drop-down panel's pages. Every label shows plain text.
namespace PanelWidgets {

enum class Tone { primary, secondary, tertiary };

QLabel* label(const QString& text, qreal pointSize, QFont::Weight weight = QFont::Normal, Tone tone = Tone::primary,
              QWidget* parent = nullptr);
// A label drawing a named symbol's icon (SymbolIcons) in its text colour, as large as its font;
// the name is kept in the "symbol" property.
QLabel* symbol(const QString& name, qreal pointSize, Tone tone = Tone::primary, QWidget* parent = nullptr);
// A label of plain text with the symbol drawn before its first line.
QLabel* symbolLabel(const QString& name, const QString& text, qreal pointSize, QFont::Weight weight = QFont::Normal,
                    Tone tone = Tone::primary, QWidget* parent = nullptr);
// A flat button showing a symbol, of a fixed size, with its accessible name.
QToolButton* symbolButton(const QString& name, const QString& accessibleName, int width, int height,
                          QWidget* parent = nullptr);
// Shows the symbol as the button's icon (beside its text, if any) in the button's text colour,
// following later palette changes; the name goes into the "symbol" property. An empty name
// removes it.
void setButtonSymbol(QAbstractButton* button, const QString& name, int size = 14);
// A flat text button.
QToolButton* textButton(const QString& text, qreal pointSize, QWidget* parent = nullptr);
QFrame* divider(QWidget* parent = nullptr);
void setTone(QWidget* widget, Tone tone);
// A tool tip renders anything that looks like HTML; this one shows the text as it is.
void setPlainToolTip(QWidget* widget, const QString& text);
// Takes a widget out of sight and out of its parent now and deletes it later: the event that
// got here may have come from inside it.
void retire(QWidget* widget);
// Empties the layout, retiring its widgets.
void clearLayout(QLayout* layout);

}  // namespace PanelWidgets
