/*
 * Checks which leftover temporaries the sweeps delete and which they must leave, on real entries
 * in throwaway folders. The sweeps take the current time as an argument, so the tests age entries
 * by setting their modification times instead of waiting. Most tests build a table of entries, run
 * one sweep over them all and compare what is left with the table. Times are set last, because
 * filling a folder makes it look new again. Cases that need a second user depend on root and are
 * left out or skipped without it.
 */
#include "platform/StaleTemporaryFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Gives the entry itself (never a link's target) this modification time.
void setModified(const QString& path, Clock::time_point when) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = Clock::to_time_t(when);
    // Whole seconds keep the ages in the tables exact, so that 59 s and 60 s fall on either side
    // of the limit.
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// The file is flushed and closed when f goes out of scope, so no late write can undo a
// modification time set afterwards. An ASSERT that fails here ends only this helper, not the
// calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StaleTemporaryFiles, OnlyOldRegularFilesOfTheProgramsOwnPatternGo) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A fixed moment in whole seconds makes each age exact: 59 s gives a modification time of
    // 1749999941.
    const Clock::time_point now = Clock::from_time_t(1'750'000'000);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/precious";
    writeBytes(target, "keep");
    // Old enough to be swept, so its age would not protect it if a link to it were followed.
    setModified(target, now - 1h);

    enum Kind { file, link, folderEntry, fifo };
    struct Case {
        const char* name;
        Kind kind;
        std::chrono::seconds age;
        bool removed;
    };
    // The form that goes is a dot, the base name, the marker and exactly six letters or digits: a
    // hyphen among them, five, seven or a further suffix all keep the file. Age alone decides
    // between GhIjKl at 60 s and MnOpQr at 59 s.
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
        // A folder of a file's temporary form is none of the file's saves: it stays, with what is in it.
        {".config.tolvane-tmp-DiRrAb", folderEntry, 120s, false},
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
        // Done after the entry is filled, since making something inside a folder renews the
        // folder's own time. An age of -3600 s puts the time an hour after now.
        setModified(path, now - c.age);
    }

    QStringList expected;
    for (const Case& c : cases)
        if (c.removed) expected << c.name;
    // The sweep returns the names it removed. Both lists are sorted before the comparison, so the
    // order in which the folder is read does not matter.
    QStringList removed = StaleTemporaryFiles::remove(folder, "config", now);
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const Case& c : cases) {
        const QFileInfo info(folder + "/" + c.name);
        // exists() follows links, so a link whose target had gone would look missing; isSymLink()
        // still sees the link itself.
        EXPECT_EQ(!info.exists() && !info.isSymLink(), c.removed) << c.name;
    }
    // QFile::size() gives 0 for a missing file, so 4 shows that "keep" is still there.
    EXPECT_EQ(QFile(target).size(), 4);
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(StaleTemporaryFiles::remove(folder + "/missing", "config", now).isEmpty());
}

TEST(StaleTemporaryFiles, WithoutABaseEveryOldTemporaryOfTheProgramGoesAndAFolderWithAFolderInsideStays) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const Clock::time_point now = Clock::from_time_t(1'750'000'000);
    const QString image = "3f2a9c1e-0000-4000-8000-000000000001.png";
    // Only the two names with both the leading dot and the marker may go. The image's ".AbCdEf"
    // copy has six fitting letters but no marker, so it stays.
    for (const QString& name : {image, image + ".AbCdEf", image + ".backup", "." + image + ".tolvane-tmp-Ab12Cd",
                                QString(".other.tolvane-tmp-Zz99Zz"), QString("notes.txt")}) {
        writeBytes(folder + "/" + name, "x");
        setModified(folder + "/" + name, now - 1h);
    }
    // The name and the age both fit, so only its being a folder can keep it.
    const QString nested = folder + "/.keygen.tolvane-tmp-NeSt01";
    ASSERT_TRUE(QDir().mkpath(nested + "/inner"));
    setModified(nested, now - 1h);

    QStringList removed = StaleTemporaryFiles::remove(folder, QString(), now);
    removed.sort();
    // Written in sorted order, as the comparison minds order: '3' comes before 'o'.
    EXPECT_EQ(removed, (QStringList{"." + image + ".tolvane-tmp-Ab12Cd", ".other.tolvane-tmp-Zz99Zz"}));
    // Names with a leading dot are listed only with QDir::Hidden.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".keygen.tolvane-tmp-NeSt01", image, image + ".AbCdEf", image + ".backup",
                                 "notes.txt"}));
    EXPECT_TRUE(QFileInfo(nested + "/inner").isDir());
}

// What a key generation's work folder may hold, and whether the sweep takes it for one.
enum class Inside { keyFile, keyLink, keyFifo, keyFolder, otherName, othersFile, freshKey };
// The defaults give an old folder private to its user that stays, so a row names only what
// differs. A row that is to go must spell out all its fields to reach removed.
struct WorkFolderCase {
    const char* name;
    QList<Inside> inside;
    std::chrono::seconds age = 2h;
    mode_t mode = 0700;
    bool removed = false;
};

// Makes each case's folder under `folder` for the user `me` (another user's file for `other`, when
// there may be one), runs
// the sweep as `me` (in a child process when `me` is not this process's user) and checks what is left.
void sweepWorkFolders(const QString& folder, uid_t me, std::optional<uid_t> other) {
    // The real time, unlike the fixed moment of the other tests, because a freshKey keeps the time
    // at which it was really written.
    const Clock::time_point now = Clock::now();
    const QString precious = folder + "/precious";
    writeBytes(precious, "keep");
    const WorkFolderCase cases[] = {
        {".keygen.tolvane-tmp-KeYs01", {Inside::keyFile}, 2h, 0700, true},
        {".keygen.tolvane-tmp-Empty1", {}, 2h, 0700, true},  // killed before ssh-keygen wrote
        {".keygen.tolvane-tmp-Young1", {Inside::keyFile}, 30s},
        {".keygen.tolvane-tmp-FrEsh1", {Inside::freshKey}},
        {".keygen.tolvane-tmp-LiNk01", {Inside::keyFile, Inside::keyLink}},
        {".keygen.tolvane-tmp-FiFo01", {Inside::keyFile, Inside::keyFifo}},
        {".keygen.tolvane-tmp-DiR001", {Inside::keyFile, Inside::keyFolder}},
        {".keygen.tolvane-tmp-NaMe01", {Inside::keyFile, Inside::otherName}},
        {".keygen.tolvane-tmp-OtHer1", {Inside::keyFile, Inside::othersFile}},
        {".keygen.tolvane-tmp-OpEn01", {Inside::keyFile}, 2h, 0777},  // anybody could have put the key there
        // Work folders of another form are never the key generation's.
        {".config.tolvane-tmp-KeYs01", {Inside::keyFile}},
        {".servers.json.tolvane-tmp-Dir001", {Inside::keyFile}},
        {".keygen.tolvane-key-KeYs01", {Inside::keyFile}},
    };
    const auto own = [&](const QString& path, uid_t uid) {
        // lchown changes a link itself; chown would give away the file it points to.
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0) << path.toStdString();
    };
    // Everything is old unless said: only what it holds tells a case from the sweepable one.
    const auto put = [&](const QString& path, uid_t uid, bool fresh = false) {
        own(path, uid);
        if (!fresh) setModified(path, now - 2h);
    };
    // Used in both loops: it keeps *other from being read when empty, and keeps a folder that was
    // never made from being counted as removed.
    const auto skipped = [&](const WorkFolderCase& c) { return !other && c.inside.contains(Inside::othersFile); };
    for (const WorkFolderCase& c : cases) {
        if (skipped(c)) continue;
        const QString work = folder + "/" + c.name;
        ASSERT_TRUE(QDir().mkdir(work));
        // mkdir's mode is cut by the umask, so the exact mode is set separately.
        ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), c.mode), 0);
        // The link, the fifo, the folder and the other user's file all take this permitted name,
        // so only their type or owner can keep the work folder.
        const QString pub = work + "/key.pub";
        for (const Inside inside : c.inside) {
            switch (inside) {
            case Inside::keyFile: writeBytes(work + "/key", "private"); put(work + "/key", me); break;
            case Inside::freshKey: writeBytes(work + "/key", "private"); put(work + "/key", me, true); break;
            case Inside::keyLink: ASSERT_TRUE(QFile::link(precious, pub)); put(pub, me); break;
            case Inside::keyFifo: ASSERT_EQ(::mkfifo(QFile::encodeName(pub).constData(), 0600), 0); put(pub, me); break;
            case Inside::keyFolder: ASSERT_TRUE(QDir().mkdir(pub)); put(pub, me); break;
            case Inside::otherName: writeBytes(work + "/notes", "mine"); put(work + "/notes", me); break;
            case Inside::othersFile: writeBytes(pub, "theirs"); put(pub, *other); break;
            }
        }
        own(work, me);
        // Last, since each entry made above renewed the folder's time. FrEsh1 is thus an old
        // folder with a new key, and Young1 a new folder with an old key.
        setModified(work, now - c.age);
    }
    // Deleting a work folder needs write access to its parent, which QTemporaryDir made for this
    // process's user alone.
    own(folder, me);

    const QStringList files{"key", "key.pub"};
    if (me == ::geteuid()) {
        StaleTemporaryFiles::removeWorkFolders(folder, "keygen", files, now);
    } else {
        // Root given up with setuid cannot be taken back, so a child does it and the parent stays
        // root for the checks and the clean-up.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, as after setuid the process may no longer change it. _exit
            // leaves without running the test program's exit handlers.
            if (::setgid(me) != 0 || ::setuid(me) != 0) ::_exit(2);
            StaleTemporaryFiles::removeWorkFolders(folder, "keygen", files, now);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal fails here too, not only one that could not change its user.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const WorkFolderCase& c : cases) {
        if (skipped(c)) continue;
        const QString work = folder + "/" + c.name;
        EXPECT_EQ(!QFileInfo::exists(work), c.removed) << c.name;
        // A folder that stays keeps everything in it.
        const bool hadKey = c.inside.contains(Inside::keyFile) || c.inside.contains(Inside::freshKey);
        if (!c.removed) {
            // Catches a sweep that deletes the key before it meets the entry that should have
            // stopped it.
            EXPECT_EQ(QFileInfo::exists(work + "/key"), hadKey) << c.name;
        }
    }
    EXPECT_EQ(QFile(precious).size(), 4);
    // A null base sweeps nothing here, whereas remove() takes it to mean every base.
    EXPECT_TRUE(StaleTemporaryFiles::removeWorkFolders(folder, QString(), files, now).isEmpty());
}

TEST(StaleTemporaryFiles, AKeyWorkFolderGoesOnlyWhenItHoldsNothingButTheKeyFilesOfItsUser) {
    QTemporaryDir dir;
    // Only root may give a file to another user.
    sweepWorkFolders(dir.path(), ::geteuid(), ::geteuid() == 0 ? std::optional<uid_t>(12345) : std::nullopt);
}

TEST(StaleTemporaryFiles, AKeyWorkFolderOfAnOrdinaryUserHoldingRootsFileStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the sweep as another user";
    QTemporaryDir dir;
    // The user owns the work folder, so the system would let them delete root's key.pub; the sweep
    // itself has to refuse.
    sweepWorkFolders(dir.path(), 65534, 0);
}

TEST(StaleTemporaryFiles, TheNamesTheProgramMakesAreTheNamesItSweeps) {
    const QString name = StaleTemporaryFiles::nameFor("servers.json");
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(name, "servers.json")) << name.toStdString();
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(name, QString())) << name.toStdString();
    // The base must match whole: "servers" is only the beginning of "servers.json".
    EXPECT_FALSE(StaleTemporaryFiles::isNameOf(name, "servers")) << name.toStdString();
    // A work folder made from the template has a name of the same form.
    QTemporaryDir parent;
    // QTemporaryDir fills in the template's random part, so this checks that its choice of
    // characters fits the swept form.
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
    // An hour ahead, so the file just written counts as old and only its owner can keep it.
    const Clock::time_point now = Clock::now() + 1h;
    EXPECT_TRUE(StaleTemporaryFiles::remove(dir.path(), "defaults.json", now).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
}

}  // namespace
