#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// The rows of the clipboard settings: titled groups of rows on a card, switch rows with a title
// over a detail, and the inset dividers between rows.
namespace ClipboardSettingsRows {

// A titled group; rows go into *rows (a column on the card).
QWidget* group(const QString& title, QVBoxLayout** rows, QLabel** titleLabel = nullptr);
// A title (12 pt medium) over a wrapping detail (11 pt secondary).
QWidget* label(const QString& title, const QString& detail, QLabel** titleLabel = nullptr,
               QLabel** detailLabel = nullptr);
// A switch row: the label filling the width, the switch at the trailing edge.
QWidget* toggleRow(const QString& title, const QString& detail, QCheckBox** toggle);
// A divider inset 14 on both sides.
QWidget* divider();

}  // namespace ClipboardSettingsRows
