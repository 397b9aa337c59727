#include "platform/StaleTemporaryFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
        {".config.tolvane-tmp-AbCdEf", file, 120s, true},
        {".config.tolvane-tmp-a1B2c3", file, 24h, true},
        {".config.tolvane-tmp-GhIjKl", file, 60s, true},      // a minute exactly
        {".config.tolvane-tmp-MnOpQr", file, 59s, false},     // a write may still be under way
        {".config.tolvane-tmp-StUvWx", file, -3600s, false},  // from the future: not known to be old
        {".config.tolvane-tmp-Ab-dEf", file, 120s, false},    // not what the program makes
        {".config.tolvane-tmp-AbCdE", file, 120s, false},
        {".config.tolvane-tmp-AbCdEfG", file, 120s, false},
        {".config.tolvane-tmp-AbCdEf.bak", file, 120s, false},
        {"config.tolvane-tmp-AbCdEf", file, 120s, false},
        {".config.tolvane-tmp-", file, 120s, false},
        {".other.tolvane-tmp-AbCdEf", file, 120s, false},     // another file's
        // What the program once named its temporaries, and what a person names a copy.
        {".config.tolvane-AbCdEf", file, 24h, false},
        {".config.tolvane-backup", file, 24h, false},
        {"config.AbCdEf", file, 24h, false},
        {"config.backup", file, 24h, false},
        {"config", file, 24h, false},
        {"known_hosts", file, 24h, false},
        {".config.tolvane-tmp-LiNkAb", link, 120s, false},    // never followed nor removed
        {".config.tolvane-tmp-FiFoAb", fifo, 120s, false},
        // A work folder of the program goes with what is in it.
        {".config.tolvane-tmp-DiRrAb", folderEntry, 120s, true},
        {".config.tolvane-tmp-DiRrCd", folderEntry, 30s, false},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        switch (c.kind) {
        case file: writeBytes(path, "Host x\n"); break;
        case link: ASSERT_TRUE(QFile::link(target, path)); break;
        case folderEntry:
            ASSERT_TRUE(QDir().mkdir(path));
            writeBytes(path + "/key", "private");
            ASSERT_TRUE(QFile::link(target, path + "/pointer"));
            break;
        case fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
        }
        setModified(path, now - c.age);
    }

    QStringList expected;
    for (const Case& c : cases)
        if (c.removed) expected << c.name;
    QStringList removed = StaleTemporaryFiles::remove(folder, "config", now);
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const Case& c : cases) {
        const QFileInfo info(folder + "/" + c.name);
        EXPECT_EQ(!info.exists() && !info.isSymLink(), c.removed) << c.name;
    }
    EXPECT_EQ(QFile(target).size(), 4);
    EXPECT_TRUE(StaleTemporaryFiles::remove(folder + "/missing", "config", now).isEmpty());
}

TEST(StaleTemporaryFiles, WithoutABaseEveryOldTemporaryOfTheProgramGoesAndAFolderWithAFolderInsideStays) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const Clock::time_point now = Clock::from_time_t(1'750'000'000);
    const QString image = "3f2a9c1e-0000-4000-8000-000000000001.png";
    for (const QString& name : {image, image + ".AbCdEf", image + ".backup", "." + image + ".tolvane-tmp-Ab12Cd",
                                QString(".other.tolvane-tmp-Zz99Zz"), QString("notes.txt")}) {
        writeBytes(folder + "/" + name, "x");
        setModified(folder + "/" + name, now - 1h);
    }
    const QString nested = folder + "/.keygen.tolvane-tmp-NeSt01";
    ASSERT_TRUE(QDir().mkpath(nested + "/inner"));
    setModified(nested, now - 1h);

    QStringList removed = StaleTemporaryFiles::remove(folder, QString(), now);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{"." + image + ".tolvane-tmp-Ab12Cd", ".other.tolvane-tmp-Zz99Zz"}));
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".keygen.tolvane-tmp-NeSt01", image, image + ".AbCdEf", image + ".backup",
                                 "notes.txt"}));
    EXPECT_TRUE(QFileInfo(nested + "/inner").isDir());
}

TEST(StaleTemporaryFiles, TheNamesTheProgramMakesAreTheNamesItSweeps) {
    const QString name = StaleTemporaryFiles::nameFor("servers.json");
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(name, "servers.json")) << name.toStdString();
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(name, QString())) << name.toStdString();
    EXPECT_FALSE(StaleTemporaryFiles::isNameOf(name, "servers")) << name.toStdString();
    // A work folder made from the template has a name of the same form.
    QTemporaryDir parent;
    QTemporaryDir work(parent.path() + "/" + StaleTemporaryFiles::templateFor("keygen"));
    ASSERT_TRUE(work.isValid());
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(QFileInfo(work.path()).fileName(), "keygen")) << work.path().toStdString();
}

TEST(StaleTemporaryFiles, AFileOfAnotherUserStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    QTemporaryDir dir;
    const QString path = dir.path() + "/.defaults.json.tolvane-tmp-AbCdEf";
    writeBytes(path, "{}");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 12345, 12345), 0);
    const Clock::time_point now = Clock::now() + 1h;
    EXPECT_TRUE(StaleTemporaryFiles::remove(dir.path(), "defaults.json", now).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
}

}  // namespace
