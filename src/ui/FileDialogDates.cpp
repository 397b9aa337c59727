/*
 * Puts a date delegate on the chooser's detail view, at once if the view exists, else when the
 * dialog is shown. From then on the view asks the delegate for each date cell, and its text comes
 * from the file model's modification time.
 */
#include "ui/FileDialogDates.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTreeView>

namespace {

constexpr int kDateColumn = 3;

// Puts the delegate on the detail view once the chooser has made it.
bool placeDateDelegate(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return false;
    // Repeated installs keep the delegate already there; a new one belongs to the view and goes
    // with it.
    if (!dynamic_cast<FileDialogDates*>(view->itemDelegateForColumn(kDateColumn)))
        view->setItemDelegateForColumn(kDateColumn, new FileDialogDates(view));
    return true;
}

class DateDelegatePlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once placed, the filter has no more to do; deletion is deferred because it is still
        // handling this event. Until then the dialog owns it.
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && placeDateDelegate(*dialog)) deleteLater();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void FileDialogDates::install(QFileDialog& dialog) {
    // Must precede the search, since a native chooser has no tree view to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!placeDateDelegate(dialog)) dialog.installEventFilter(new DateDelegatePlacer(&dialog));
}

QString FileDialogDates::dateText(const QModelIndex& index) const {
    // The model's own record of the file: no disk read while painting.
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    // Under another model, such as a proxy, the text stays as that model words it.
    if (!model) return index.data().toString();
    const QDateTime modified = model->lastModified(index);
    return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
}

void FileDialogDates::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base call, which fills in the model's own wording.
    if (index.column() == kDateColumn) option->text = dateText(index);
}
