// The log watcher over real inotify watches in a temporary folder: which changes are reported,
// and that stopping releases the watch.
#include "agents/AgentLogWatcher.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <gtest/gtest.h>

namespace {

// Counts the open inotify instances of this whole process by reading where each /proc/self/fd link
// points. QDir::System is needed because these links lead to no real file, and entryList() would
// otherwise leave them out. Instances opened elsewhere count too, so compare the result with an
// earlier count.
int inotifyDescriptors() {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget("/proc/self/fd/" + fd).contains("inotify")) ++count;
    return count;
}

class LogWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Resolves symbolic links in the temporary path, because the tests compare reported paths
        // with root as plain strings.
        root = QFileInfo(dir.path()).canonicalFilePath();
    }
    // Creates missing parent folders, then creates the file or appends to it. The file closes on
    // return, so the bytes are written out before the test goes on.
    void write(const QString& relative, const QByteArray& bytes = "{}\n") {
        QDir().mkpath(QFileInfo(root + "/" + relative).absolutePath());
        QFile f(root + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // The callback holds this fixture's address and fills batches under the mutex, as it can run
    // on the watcher's thread. The watcher must therefore go before the fixture does, which a
    // local variable in the test ensures.
    std::unique_ptr<AgentLogWatcher> makeWatcher() {
        return std::make_unique<AgentLogWatcher>(FileEvents::system(), [this](const QStringList& paths) {
            std::lock_guard lock(mutex);
            batches.append(paths);
        });
    }
    // Returns a copy taken under the lock, so callers can look through it while further batches
    // arrive.
    QList<QStringList> received() {
        std::lock_guard lock(mutex);
        return batches;
    }
    bool waitForBatch() {
        return waitUntil([&] { return !received().isEmpty(); });
    }

    QTemporaryDir dir;
    QString root;
    std::mutex mutex;
    QList<QStringList> batches;
};

TEST(AgentLogWatcherFilter, KeepsLogsAndTheConversationDatabaseFiles) {
    const QStringList in = {"/a/x.jsonl", "/a/notes.md", "/g/conversation_summaries.db-wal",
                            "/g/conversation_summaries.db", "/a/x.jsonl", "/a/x.jsonl.tmp", "/g/other.db"};
    // Order and duplicates survive the filter: x.jsonl comes back twice. The ending must match, so
    // x.jsonl.tmp is dropped, and a .db file needs the right name, so other.db is dropped too.
    EXPECT_EQ(AgentLogWatcher::relevant(in),
              (QStringList{"/a/x.jsonl", "/g/conversation_summaries.db-wal", "/g/conversation_summaries.db", "/a/x.jsonl"}));
}

TEST_F(LogWatcher, EmptyListStartsNothingAndALaterStartWorks) {
    auto watcher = makeWatcher();
    watcher->start({});
    EXPECT_FALSE(watcher->isRunning());
    watcher->start({root});
    EXPECT_TRUE(watcher->isRunning());
}

TEST_F(LogWatcher, ReportsOnlyLaterChangesOfLogsIncludingNewSubfolders) {
    write("proj/before.jsonl");
    auto watcher = makeWatcher();
    watcher->start({root});
    ASSERT_TRUE(watcher->isRunning());

    // Written before the log, so a filter that let it through would spoil the first batch checked
    // below.
    write("proj/notes.md");
    write("proj/session.jsonl");
    ASSERT_TRUE(waitForBatch());
    const QStringList first = received().first();
    // Compared as sets because one batch may name the same file more than once.
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()), QSet<QString>{root + "/proj/session.jsonl"});

    // A folder made after the start: its files are seen too.
    write("newproj/deep/s2.jsonl");
    // Looks through all batches, since the changes may be split between them. The file follows its
    // new folders at once, so it can exist before those folders are watched.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& b : received())
            if (b.contains(root + "/newproj/deep/s2.jsonl")) return true;
        return false;
    }));
    for (const auto& b : received()) {
        EXPECT_FALSE(b.contains(root + "/proj/before.jsonl"));
        EXPECT_FALSE(b.isEmpty());
    }
}

TEST_F(LogWatcher, WriteAheadLogOfTheDatabaseIsReported) {
    // The database exists before the start, so the -wal file is the only change made while
    // watching.
    write("antigravity/conversation_summaries.db", "x");
    auto watcher = makeWatcher();
    watcher->start({root + "/antigravity"});
    write("antigravity/conversation_summaries.db-wal", "y");
    ASSERT_TRUE(waitForBatch());
    EXPECT_TRUE(received().first().contains(root + "/antigravity/conversation_summaries.db-wal"));
}

TEST_F(LogWatcher, StopReleasesTheWatchAndTwiceIsHarmless) {
    const int before = inotifyDescriptors();
    auto watcher = makeWatcher();
    watcher->start({root});
    // One inotify instance is expected for the watched root.
    EXPECT_EQ(inotifyDescriptors(), before + 1);
    watcher->stop();
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(inotifyDescriptors(), before);
    const int seen = received().size();
    write("late.jsonl");
    // Nothing can arrive after stop(): the thread is gone, so no wait is needed.
    EXPECT_EQ(received().size(), seen);
}

}  // namespace
