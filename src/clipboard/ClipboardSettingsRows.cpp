/*
 * Builds the widgets of a settings page, each function returning a new widget without a parent
 * that the caller must place or delete. Inner widgets belong to the returned one through its
 * layouts, so the pointers handed out are borrowed and end with it.
 */
#include "clipboard/ClipboardSettingsRows.h"

#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ClipboardSettingsRows {

using PanelWidgets::Tone;

QWidget* group(const QString& title, QVBoxLayout** rows, QLabel** titleLabel) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* heading = PanelWidgets::label(title, 11, QFont::Medium, Tone::secondary);
    heading->setContentsMargins(2, 0, 0, 0);
    column->addWidget(heading);
    // The column on the card has no margins or spacing, so rows and dividers bring their own
    // insets.
    auto* card = new VaneSurface(10);
    *rows = new QVBoxLayout(card);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(0);
    column->addWidget(card);
    if (titleLabel) *titleLabel = heading;
    return box;
}

QWidget* label(const QString& title, const QString& detail, QLabel** titleLabel, QLabel** detailLabel) {
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* t = PanelWidgets::label(title, 12, QFont::Medium);
    QLabel* d = PanelWidgets::label(detail, 11, QFont::Normal, Tone::secondary);
    d->setWordWrap(true);
    column->addWidget(t);
    column->addWidget(d);
    if (titleLabel) *titleLabel = t;
    if (detailLabel) *detailLabel = d;
    return host;
}

QWidget* toggleRow(const QString& title, const QString& detail, QCheckBox** toggle) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    // The stretch of 1 gives the label all spare width and leaves the switch at its own size.
    layout->addWidget(label(title, detail), 1);
    auto* box = new QCheckBox;
    // The checkbox has no text of its own, so assistive tools get the label's words from here.
    box->setAccessibleName(title);
    box->setAccessibleDescription(detail);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    *toggle = box;
    return row;
}

QWidget* divider() {
    auto* host = new QWidget;
    auto* layout = new QHBoxLayout(host);
    // The same 14 as the side margins of a switch row, so the line starts where the text does.
    layout->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(PanelWidgets::divider());
    return host;
}

}  // namespace ClipboardSettingsRows
