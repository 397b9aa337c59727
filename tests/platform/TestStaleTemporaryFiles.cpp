#include "platform/StaleTemporaryFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Gives the entry itself (never a link's target) this modification time.
void setModified(const QString& path, Clock::time_point when) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = Clock::to_time_t(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StaleTemporaryFiles, OnlyOldRegularFilesOfTheProgramsOwnPatternGo) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const Clock::time_point now = Clock::from_time_t(1'750'000'000);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/precious";
    writeBytes(target, "keep");
    setModified(target, now - 1h);

    enum Kind { file, link, folderEntry, fifo };
    struct Case {
        const char* name;
        Kind kind;
        std::chrono::seconds age;
        bool removed;
    };
    const Case cases[] = {
        {".config.tolvane-AbCdEf", file, 120s, true},
        {".config.tolvane-zzzzzz", file, 24h, true},
        {".config.tolvane-GhIjKl", file, 60s, true},    // a minute exactly
        {".config.tolvane-MnOpQr", file, 59s, false},   // a write may still be under way
        {".config.tolvane-StUvWx", file, -3600s, false},  // from the future: not known to be old
        {".config.tolvane-Ab1dEf", file, 120s, false},  // not what the template makes
        {".config.tolvane-AbCdE", file, 120s, false},
        {".config.tolvane-AbCdEfG", file, 120s, false},
        {".config.tolvane-AbCdEf.bak", file, 120s, false},
        {"config.tolvane-AbCdEf", file, 120s, false},
        {".config.tolvane-", file, 120s, false},
        {"config", file, 24h, false},
        {"known_hosts", file, 24h, false},
        {".config.tolvane-LiNkAb", link, 120s, false},  // never followed nor removed
        {".config.tolvane-DiRrAb", folderEntry, 120s, false},
        {".config.tolvane-FiFoAb", fifo, 120s, false},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        switch (c.kind) {
        case file: writeBytes(path, "Host x\n"); break;
        case link: ASSERT_TRUE(QFile::link(target, path)); break;
        case folderEntry: ASSERT_TRUE(QDir().mkdir(path)); break;
        case fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
        }
        setModified(path, now - c.age);
    }

    QStringList expected;
    for (const Case& c : cases)
        if (c.removed) expected << c.name;
    QStringList removed = StaleTemporaryFiles::remove(folder, ".config.tolvane-", now);
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const Case& c : cases) {
        const QFileInfo info(folder + "/" + c.name);
        EXPECT_EQ(!info.exists() && !info.isSymLink(), c.removed) << c.name;
    }
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(StaleTemporaryFiles::remove(folder + "/missing", ".config.tolvane-", now).isEmpty());
}

TEST(StaleTemporaryFiles, AFileOfAnotherUserStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json.AbCdEf";
    writeBytes(path, "{}");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 12345, 12345), 0);
    const Clock::time_point now = Clock::now() + 1h;
    EXPECT_TRUE(StaleTemporaryFiles::remove(dir.path(), "defaults.json.", now).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
}

}  // namespace
