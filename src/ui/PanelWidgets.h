#pragma once

#include <QFont>
#include <QString>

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
// A label showing a named symbol's glyph; the name is kept in the "symbol" property.
QLabel* symbol(const QString& name, qreal pointSize, Tone tone = Tone::primary, QWidget* parent = nullptr);
// A flat button showing a symbol, of a fixed size, with its accessible name.
QToolButton* symbolButton(const QString& name, const QString& accessibleName, int width, int height,
                          QWidget* parent = nullptr);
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
