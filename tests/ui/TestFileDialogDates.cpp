// Qt's file chooser words its dates in the machine's locale; the program's choosers word them in
// the interface language, as the rest of their texts are.
#include "ui/FileDialogDates.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

// Gives a file a fixed modification time, shows its folder in a file chooser under Polish and then
// English, and reads the date's wording from the delegate installed on the chooser's date column.
// Each pass has its own language scope and chooser, so nothing carries over.
TEST(FileDialogDates, TheChoosersDatesFollowTheInterfaceLanguage) {
    QTemporaryDir folder;
    QFile file(folder.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Day 16 cannot be read as a month, so a swapped day and month would show.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(14, 3)), QFileDevice::FileModificationTime));
    file.close();
    for (const auto& [language, date] : {std::pair{"pl", "16.12.2026"}, std::pair{"en", "12/16/26"}}) {
        SCOPED_TRACE(language);
        ScopedLanguage scoped(language);
        LocalizationManager::shared();
        QFileDialog chooser;
        FileDialogDates::install(chooser);
        chooser.setDirectory(folder.path());
        auto* view = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        auto* dates = dynamic_cast<FileDialogDates*>(view->itemDelegateForColumn(3));
        ASSERT_TRUE(dates);
        auto* model = qobject_cast<QFileSystemModel*>(view->model());
        ASSERT_TRUE(model);
        QModelIndex index;
        // QFileSystemModel gathers file details on another thread, so the row may lack its date at
        // first.
        ASSERT_TRUE(waitUntil([&] {
            index = model->index(folder.filePath("notes.txt"), 3);
            return index.isValid() && model->lastModified(index).isValid();
        }));
        const QString text = dates->dateText(index);
        // Only the start is compared, which leaves whatever follows the date open.
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(date))) << text.toStdString();
        EXPECT_FALSE(text.contains("Dec")) << text.toStdString();
    }
}
