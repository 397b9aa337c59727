/*
 * Lets real streams from FileEvents::system() watch temporary folders and checks which paths they
 * report. A stream hands over batches on its own thread, and Batches collects them under a mutex
 * while the test thread polls with waitUntil. Two tests make a file called marker as their last
 * change: once it has arrived, the earlier changes have too, and the gathered paths can be
 * compared with an exact list. The third overruns the system's queue and looks for the empty batch
 * that stands for lost changes.
 */
#include "platform/FileEvents.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Creates the file or empties an existing one, and closes it on return, so a watch can see both
// the creation and the close after writing.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The batches a stream delivered, gathered from its thread.
struct Batches {
    // Guards list, which the stream's thread appends to while the test thread reads it.
    std::mutex mutex;
    QList<QStringList> list;

    FileEvents::Handler handler() {
        // The handler keeps a pointer to this object, so a Batches is declared before its stream
        // and outlives it.
        return [this](const QStringList& paths) {
            std::lock_guard lock(mutex);
            list << paths;
        };
    }
    // Flattens the batches in order of arrival. An empty batch leaves no trace here, so a test for
    // lost changes has to look at list itself.
    QStringList paths() {
        std::lock_guard lock(mutex);
        QStringList all;
        for (const QStringList& batch : std::as_const(list)) all << batch;
        return all;
    }
};

TEST(InotifyFileEvents, AnEntriesWatchSeesTheFoldersOwnEntriesOnly) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/watched";
    QDir().mkpath(folder + "/deep/deeper");
    touch(folder + "/gone");
    Batches batches;
    auto stream = FileEvents::system()->watchEntries({folder + "/"}, 20, batches.handler());
    ASSERT_TRUE(stream);

    touch(folder + "/deep/inside");
    touch(folder + "/deep/deeper/further");
    QDir().mkdir(folder + "/new-folder");
    touch(folder + "/new-folder/in-new");
    QFile::remove(folder + "/gone");
    QDir(folder + "/deep").removeRecursively();
    touch(folder + "/marker");
    ASSERT_TRUE(waitUntil([&] { return batches.paths().contains(folder + "/marker"); }));
    // One entry may be reported several times, and how often is not the point here, so only the
    // set of names is compared.
    QStringList seen = batches.paths();
    seen.removeDuplicates();
    seen.sort();
    // Created, removed and renamed entries, folders among them; nothing from inside a folder.
    EXPECT_EQ(seen, (QStringList{folder + "/deep", folder + "/gone", folder + "/marker", folder + "/new-folder"}));
}

// A names watch hears entries made, removed and renamed, and nothing of files written in place,
// so a home folder whose files are written all the time stays quiet.
TEST(InotifyFileEvents, ANamesWatchSeesEntriesComeAndGoButNotWrites) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    touch(folder + "/written");
    touch(folder + "/old-name");
    QDir().mkpath(folder + "/sub");
    Batches batches;
    auto stream = FileEvents::system()->watchNames({folder}, 20, batches.handler());
    ASSERT_TRUE(stream);

    for (int i = 0; i < 3; ++i) {
        QFile f(folder + "/written");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    }
    QFile::setPermissions(folder + "/written", QFile::ReadOwner | QFile::WriteOwner);
    touch(folder + "/sub/inside");
    // A rename inside the folder counts as two names, the one that went and the one that came.
    QFile::rename(folder + "/old-name", folder + "/new-name");
    QDir().mkdir(folder + "/made");
    QDir(folder + "/sub").removeRecursively();
    touch(folder + "/marker");
    ASSERT_TRUE(waitUntil([&] { return batches.paths().contains(folder + "/marker"); }));
    QStringList seen = batches.paths();
    seen.removeDuplicates();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{folder + "/made", folder + "/marker", folder + "/new-name", folder + "/old-name",
                                 folder + "/sub"}));
}

TEST(InotifyFileEvents, ChangesLostByTheSystemArriveAsAnEmptyBatch) {
    bool ok = false;
    QFile limits("/proc/sys/fs/inotify/max_queued_events");
    // ok stays false when the limit cannot be read. The upper bound keeps the number of files made
    // below at about 100000.
    const int queue = limits.open(QIODevice::ReadOnly) ? limits.readAll().trimmed().toInt(&ok) : 0;
    if (!ok || queue <= 0 || queue > 200000) GTEST_SKIP() << "unusual inotify queue limit";
    QTemporaryDir dir;

    // The stream's thread is held inside the first delivery, so nothing is read meanwhile.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic_bool held{false};
    Batches batches;
    auto stream = FileEvents::system()->watchEntries({dir.path()}, 10, [&](const QStringList& paths) {
        // Only the first delivery finds held false and waits; later ones go straight to the
        // batches.
        if (!held.exchange(true)) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        batches.handler()(paths);
    });
    ASSERT_TRUE(stream);
    touch(dir.path() + "/first");
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    // Each new file is two events (created, closed after writing).
    for (int i = 0; i < queue / 2 + 100; ++i) touch(dir.path() + QString("/f%1").arg(i));
    {
        // Set only after the flood: with a limit of 16384, 8292 files make 16584 events, more than
        // the queue can hold.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(batches.mutex);
        return std::any_of(batches.list.cbegin(), batches.list.cend(), [](const QStringList& b) { return b.isEmpty(); });
    }));
    stream.reset();
}

}  // namespace
