#pragma once

#include <QStyledItemDelegate>

class QFileDialog;

// Qt's own file chooser words its dates in the machine's locale (the C locale writes "16 Dec
// 2026"); this delegate words the date column of its detail view in the interface language, as
// every other date of the program is. Only the chooser's own widgets can take it, so `install`
// asks for them instead of the desktop's chooser, whose words would follow the desktop anyway.
class FileDialogDates : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static void install(QFileDialog& dialog);
    // The date column's text for the index of the chooser's file model.
    QString dateText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
