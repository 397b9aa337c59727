/*
 * Moves real files into a Trash below a temporary home and checks both halves of the result: the
 * item under files and its record under info. Each move goes through a trash object with a fixed
 * clock, so the record can be compared word for word. The tests also cover names already taken,
 * moves that fail and an item on a second file system, which has a Trash of its own.
 */
#include "cleanup/FreedesktopTrash.h"
#include "cleanup/CleanupFixture.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FreedesktopTrashTest : public CleanupHomeTest {
protected:
    FreedesktopTrash trash() const {
        FreedesktopTrash t;
        t.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 5, 7)); };
        return t;
    }
    // A file that cannot be opened reads as empty, so a missing file fails the comparison instead
    // of stopping the test.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FreedesktopTrashTest, MovesTheItemAndWritesItsInfoFile) {
    const QString item = cache("Zoë Tool/state 1");
    writeFile(item + "/inner", "data");
    const auto result = trash().moveToTrash(item);

    ASSERT_EQ(result.outcome, FreedesktopTrash::Outcome::moved);
    EXPECT_EQ(result.pathInTrash, data("Trash/files/state 1"));
    EXPECT_EQ(read(data("Trash/files/state 1/inner")), "data");
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_EQ(read(data("Trash/info/state 1.trashinfo")),
              "[Trash Info]\nPath=" + QUrl::toPercentEncoding(item, "/") + "\nDeletionDate=2026-12-14T10:05:07\n");
    // Spelled out by hand, independent of Qt's encoder: ë is the two UTF-8 bytes C3 AB, a space
    // becomes %20 and slashes stay.
    EXPECT_TRUE(read(data("Trash/info/state 1.trashinfo")).contains("/Zo%C3%AB%20Tool/state%201"));
    // The Trash it created is the user's alone.
    EXPECT_EQ(QFileInfo(data("Trash")).permissions() & 0x0077, 0);
}

TEST_F(FreedesktopTrashTest, NamesTakenInTheTrashAreNotReused) {
    writeFile(cache("a/log"), "1");
    writeFile(config("a/log"), "2");
    writeFile(data("b/log"), "3");
    writeFile(data("Trash/files/log.3"), "stray, without an info file");
    ASSERT_EQ(trash().moveToTrash(cache("a/log")).pathInTrash, data("Trash/files/log"));
    ASSERT_EQ(trash().moveToTrash(config("a/log")).pathInTrash, data("Trash/files/log.2"));
    // log and log.2 went to the first two items and log.3 is held by the stray file, so the third
    // item becomes log.4. A name counts as taken even when only the item exists.
    ASSERT_EQ(trash().moveToTrash(data("b/log")).pathInTrash, data("Trash/files/log.4"));
    EXPECT_EQ(read(data("Trash/files/log")), "1");
    EXPECT_EQ(read(data("Trash/files/log.2")), "2");
    EXPECT_EQ(read(data("Trash/files/log.3")), "stray, without an info file");
    EXPECT_EQ(read(data("Trash/files/log.4")), "3");
    // Trying log.3 must not leave a record that would describe the stray file.
    EXPECT_FALSE(QFileInfo::exists(data("Trash/info/log.3.trashinfo")));
}

TEST_F(FreedesktopTrashTest, AFailedMoveLeavesNoInfoFileBehind) {
    EXPECT_EQ(trash().moveToTrash(cache("missing")).outcome, FreedesktopTrash::Outcome::failed);
    // A folder cannot go into the Trash inside it.
    QDir().mkpath(data("Trash/info"));
    // The data folder contains the Trash, so this would move a folder into itself, which the file
    // system refuses.
    const auto result = trash().moveToTrash(data(""));
    EXPECT_EQ(result.outcome, FreedesktopTrash::Outcome::failed);
    EXPECT_NE(result.error, 0);
    EXPECT_TRUE(QDir(data("Trash/info")).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));
    EXPECT_TRUE(QFileInfo::exists(data("")));
}

TEST_F(FreedesktopTrashTest, AnItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    struct stat home, shm;
    // Different device numbers prove that the two folders are on different file systems; without
    // that the test would show nothing and is skipped.
    if (::stat(QFile::encodeName(tempHome.path()).constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0
        || home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system here";
    QTemporaryDir other("/dev/shm/tolvane-trash-XXXXXX");
    ASSERT_TRUE(other.isValid());
    const QString item = other.path() + "/cache/item";
    writeFile(item, "x");
    const auto result = trash().moveToTrash(item);
    ASSERT_EQ(result.outcome, FreedesktopTrash::Outcome::moved);
    const QString topTrash = "/dev/shm/.Trash-" + QString::number(::getuid());
    // Only the start is compared, because this Trash is shared with whatever else uses /dev/shm
    // and the name may have got a number.
    EXPECT_TRUE(result.pathInTrash.startsWith(topTrash + "/files/item"));
    EXPECT_FALSE(QFileInfo::exists(data("Trash/files/item")));
    const QString name = QFileInfo(result.pathInTrash).fileName();
    EXPECT_TRUE(read(topTrash + "/info/" + name + ".trashinfo").contains("Path=" + QUrl::toPercentEncoding(item, "/")));
    // This Trash lies outside the temporary folders, so the test has to remove its item and record
    // itself.
    QFile::remove(result.pathInTrash);
    QFile::remove(topTrash + "/info/" + name + ".trashinfo");
}

}  // namespace
