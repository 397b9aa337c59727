#include "app/SingleInstanceLock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

namespace {
// Whether another process could take the lock right now (flock(1) from util-linux).
bool lockableByAnotherProcess(const QString& path) {
    return QProcess::execute("/usr/bin/flock", {"-n", path, "/bin/true"}) == 0;
}
}  // namespace

TEST(SingleInstanceLock, HoldsTheLockAgainstOtherProcesses) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/nested/Tolvane/instance.lock";
    SingleInstanceLock lock;
    EXPECT_EQ(lock.acquire(path).result, SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(lock.acquire(path).result, SingleInstanceLock::Result::Acquired);  // already held
    EXPECT_FALSE(lockableByAnotherProcess(path));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    // flock locks belong to the open file description: a second one in this process is refused.
    SingleInstanceLock second;
    EXPECT_EQ(second.acquire(path).result, SingleInstanceLock::Result::HeldElsewhere);
}

TEST(SingleInstanceLock, LeftoverFileFromADeadProcessDoesNotBlock) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/instance.lock";
    // A process that took the lock and died: the file stays, the lock does not.
    ASSERT_EQ(QProcess::execute("/usr/bin/flock", {"-n", path, "/bin/true"}), 0);
    ASSERT_TRUE(QFile::exists(path));
    {
        SingleInstanceLock lock;
        EXPECT_EQ(lock.acquire(path).result, SingleInstanceLock::Result::Acquired);
    }
    // Released with the object.
    EXPECT_TRUE(lockableByAnotherProcess(path));
}

TEST(SingleInstanceLock, RefusesASymbolicLinkAndUnwritableFolders) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/elsewhere";
    QFile(target).open(QIODevice::WriteOnly);
    const QString path = dir.path() + "/instance.lock";
    ASSERT_TRUE(QFile::link(target, path));
    SingleInstanceLock lock;
    const auto outcome = lock.acquire(path);
    EXPECT_EQ(outcome.result, SingleInstanceLock::Result::Failed);
    EXPECT_FALSE(outcome.errorDescription.isEmpty());
    EXPECT_EQ(lock.descriptor(), -1);

    // A file where the folder should be.
    const QString blocked = dir.path() + "/file-not-folder";
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_EQ(SingleInstanceLock().acquire(blocked + "/instance.lock").result,
              SingleInstanceLock::Result::Failed);
}

// The copy holding the lock writes where it runs; a second start reads it back, and a record of a
// process gone, or none at all (an older copy's), is no holder.
TEST(SingleInstanceLock, TheHolderSaysWhereItRunsWhileItRuns) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/instance.lock";
    SingleInstanceLock lock;
    ASSERT_EQ(lock.acquire(path).result, SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(SingleInstanceLock::holder(path), std::nullopt);  // nothing written yet

    QProcess alive;
    alive.start("/bin/sleep", {"600"});
    ASSERT_TRUE(alive.waitForStarted(scaledWaitMs(5000)));
    QProcess ended;
    ended.start("/bin/true");
    ASSERT_TRUE(ended.waitForFinished(scaledWaitMs(5000)));
    const struct {
        const char* name;
        SingleInstanceLock::Holder written;
        bool read;
    } cases[] = {
        {"a running copy", {alive.processId(), ":0", "unix:path=/run/user/1000/bus"}, true},
        {"values with line breaks and percent signs",
         {alive.processId(), ":1\npid=1", "unix:abstract=/tmp/a%b,guid=1"},
         true},
        {"no display, no bus", {alive.processId(), "", ""}, true},
        {"a copy that has ended", {ended.processId(), ":0", "unix:path=/run/user/1000/bus"}, false},
        {"this very process", {qint64(::getpid()), ":0", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lock.describe(c.written));
        const std::optional<SingleInstanceLock::Holder> read = SingleInstanceLock::holder(path);
        EXPECT_EQ(read, c.read ? std::optional(c.written) : std::nullopt);
    }
    EXPECT_FALSE(lockableByAnotherProcess(path));  // writing keeps the lock
    alive.kill();
    alive.waitForFinished(scaledWaitMs(5000));
    // Not held: nothing is written.
    EXPECT_FALSE(SingleInstanceLock().describe({1, ":0", ""}));
}
