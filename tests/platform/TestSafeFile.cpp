/*
 * Drives SafeFile against real folders, links, fifos and modes, and judges it by what the disk
 * holds afterwards. A write returns an optional Failure, so an empty result means success and
 * ASSERT_FALSE on a write expects it to work. Failures of a stage are brought about by an
 * InjectedFailure object in a scope of its own, and refusals by the kind of file placed under the
 * name. After many of the writes the folder is listed as well, since a leftover temporary would
 * not show in the target's contents. Cases that must give a file to another user are skipped
 * unless run as root.
 */
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"
#include "support/SkippedCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, which reads as no
// bytes. Opening follows links, so a link's path yields the contents of its target.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERT macros return from this helper alone; the calling test carries on with its next line.
void put(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    // Closed first, so that the buffered bytes are on their way to the file before its mode
    // changes. Setting the mode with chmod rather than at creation keeps the umask out of it and
    // allows modes such as 0444 that forbid writing.
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Looks at the name itself, not through a link, and masks off the file type so that the result
// compares directly with values such as 0640. A name that is not there gives 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Hidden entries are included so that a temporary whose name starts with a dot is seen, and System
// ones so that fifos and dangling links are. Sorting by name lets tests compare with a fixed list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// "<dir>/real/config" holding `bytes`, and "<dir>/config" a link to it; the link's path.
QString linkedConfig(const QTemporaryDir& dir, const QByteArray& bytes, mode_t mode) {
    QDir(dir.path()).mkdir("real");
    put(dir.path() + "/real/config", bytes, mode);
    const QString path = dir.path() + "/config";
    // The target is relative and so is resolved from the link's own folder: "<dir>/config" leads
    // to "<dir>/real/config" whatever the working directory is.
    EXPECT_TRUE(QFile::link("real/config", path));
    return path;
}

TEST(SafeFile, AFailureAtAnyStageKeepsTheOldFileWholeAndLeavesNoTemporary) {
    const SafeFile::Stage stages[] = {SafeFile::Stage::open, SafeFile::Stage::write, SafeFile::Stage::flush,
                                      SafeFile::Stage::close, SafeFile::Stage::rename};
    for (const SafeFile::Stage stage : stages) {
        SCOPED_TRACE(int(stage));
        // A fresh folder for each stage, so that a temporary left by one stage cannot be blamed on
        // the next.
        QTemporaryDir dir;
        const QString path = dir.path() + "/defaults.json";
        put(path, "{\"kept\":true}", 0640);
        std::optional<SafeFile::Failure> failure;
        {
            // Lives just for the one write, so the checks below run with no failure injected. The
            // error number it is given must come back unchanged in the Failure, together with the
            // system's text for it.
            SafeFile::InjectedFailure full(stage, ENOSPC);
            failure = SafeFile::write(path, QByteArray(100000, 'x'));
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error, ENOSPC);
        EXPECT_EQ(failure->reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(contentsOf(path), "{\"kept\":true}");
        // 0640 is neither the private 0600 nor a usual default, so a file that had been recreated
        // rather than left alone would probably show here.
        EXPECT_EQ(modeOf(path), 0640u);
        EXPECT_EQ(entries(dir.path()), QStringList{"defaults.json"});
    }
}

TEST(SafeFile, AFileMadeInPiecesHoldsThemAllInOrderAndAFailureKeepsTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/servers.json";
    put(path, "[]", 0600);
    // Makes a producer that appends one numbered piece per call and returns whether more will
    // follow. The last piece arrives together with false, so the writer must still take it: for a
    // count of 3 the calls add "0," and "1," with true, then "2," with false, giving "0,1,2,". The
    // counter sits inside the returned lambda, so a producer serves one write and each write below
    // asks for a new one.
    auto pieces = [](int count) {
        return [count, made = 0](QByteArray& piece) mutable {
            piece += QByteArray::number(made) + ',';
            return ++made < count;
        };
    };
    {
        SafeFile::InjectedFailure full(SafeFile::Stage::write, ENOSPC);
        ASSERT_TRUE(SafeFile::write(path, pieces(3)));
    }
    EXPECT_EQ(contentsOf(path), "[]");
    EXPECT_EQ(entries(dir.path()), QStringList{"servers.json"});
    ASSERT_FALSE(SafeFile::write(path, pieces(3)));
    EXPECT_EQ(contentsOf(path), "0,1,2,");
    // A shorter file over a longer one: "0," must be all that is left, with no tail of "0,1,2,".
    ASSERT_FALSE(SafeFile::write(path, pieces(1)));
    EXPECT_EQ(contentsOf(path), "0,");
}

TEST(SafeFile, TheNewFileTakesTheAskedModeElseTheReplacedOnesElsePrivate) {
    QTemporaryDir dir;
    const QString fresh = dir.path() + "/fresh";
    // No file to take a mode from and none asked for, so the private 0600 applies.
    ASSERT_FALSE(SafeFile::write(fresh, "a"));
    EXPECT_EQ(modeOf(fresh), 0600u);

    const QString shared = dir.path() + "/shared";
    put(shared, "old", 0644);
    ASSERT_FALSE(SafeFile::write(shared, "new"));
    EXPECT_EQ(contentsOf(shared), "new");
    EXPECT_EQ(modeOf(shared), 0644u);

    // The asked mode wins over that of the file being replaced: 0644 before, 0600 after.
    SafeFile::Options asked;
    asked.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_FALSE(SafeFile::write(shared, "private", asked));
    EXPECT_EQ(contentsOf(shared), "private");
    EXPECT_EQ(modeOf(shared), 0600u);
    EXPECT_EQ(entries(dir.path()), (QStringList{"fresh", "shared"}));
}

TEST(SafeFile, ALinkIsRefusedReplacedOrFollowedOnlyAsTheCallerSays) {
    struct Case {
        SafeFile::Link link;
        bool written;
        bool stillLink;
        QByteArray target;  // what the file the link pointed to holds afterwards
        mode_t mode;        // of the file the name leads to afterwards: a followed link's file keeps its own
    };
    const Case cases[] = {
        {SafeFile::Link::refuse, false, true, "precious", 0644},
        {SafeFile::Link::replace, true, false, "precious", 0600},
        {SafeFile::Link::follow, true, true, "new", 0644},
        {SafeFile::Link::followToOwnFile, true, true, "new", 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.link));
        QTemporaryDir dir;
        // The target is 0644 while the options ask for 0600, so the mode found afterwards tells
        // which rule was used: 0600 for a new file in place of the link, 0644 for a followed or
        // untouched target.
        const QString path = linkedConfig(dir, "precious", 0644);
        const QString real = dir.path() + "/real/config";
        SafeFile::Options options;
        options.link = c.link;
        options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;  // as the program's own files ask
        const std::optional<SafeFile::Failure> failure = SafeFile::write(path, "new", options);
        EXPECT_EQ(!failure, c.written);
        struct stat st {};
        // Uses stat, which goes through a link, where modeOf would report on the link itself. It
        // must succeed in all four cases, as the name leads to a file whether or not the link was
        // kept.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (failure) {
            EXPECT_EQ(failure->error, ELOOP);
            EXPECT_EQ(failure->refusal, SafeFile::Failure::Refusal::link);
        }
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.stillLink);
        EXPECT_EQ(contentsOf(real), c.target);
        EXPECT_EQ(contentsOf(path), c.written ? QByteArray("new") : QByteArray("precious"));
        // A followed link is written in the target's folder, so a leftover would have to be looked
        // for there too.
        EXPECT_EQ(entries(dir.path() + "/real"), QStringList{"config"});
    }
}

// A link the user made is followed only to a regular file of theirs: a link to a folder, a fifo,
// nothing, or a file of another user is refused, and everything stays as it was.
TEST(SafeFile, ALinkToAnythingButTheUsersOwnRegularFileIsNotWrittenThrough) {
    struct Case {
        const char* name;
        // Puts the case's object at the path the link will point to, and returns false if it could
        // not, which fails the test instead of checking the wrong thing. "nothing" makes no
        // object, so the link dangles; "a dangling link" gives a chain of two links whose end is
        // missing.
        std::function<bool(const QString& target)> make;
    };
    const Case cases[] = {
        {"a folder", [](const QString& target) { return QDir().mkdir(target); }},
        {"a fifo", [](const QString& target) { return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0; }},
        {"nothing", [](const QString&) { return true; }},
        {"a dangling link", [](const QString& target) { return QFile::link("gone", target); }},
        {"another user's file",
         [](const QString& target) {
             QFile f(target);
             // The six bytes may still be in the buffer when the owner changes. They reach the
             // file when f is closed on leaving the lambda, which the new owner does not prevent
             // as the file is already open.
             return f.open(QIODevice::WriteOnly) && f.write("theirs") == 6 &&
                    ::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0;
         }},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file away takes root, so this one case is noted and passed over while the
        // others still run.
        if (std::string(c.name) == "another user's file" && ::geteuid() != 0) {
            skipped.add(c.name, "needs root to give a file to another user");
            continue;
        }
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("dotfiles");
        const QString target = dir.path() + "/dotfiles/servers.json";
        ASSERT_TRUE(c.make(target));
        const QString path = dir.path() + "/servers.json";
        ASSERT_TRUE(QFile::link("dotfiles/servers.json", path));
        // Listed before the write, because what the folder holds differs by case: one entry for a
        // folder or fifo, none for "nothing". Comparing with it shows that no target was created
        // and no temporary stayed.
        const QStringList before = entries(dir.path() + "/dotfiles");
        SafeFile::Options options;
        options.link = SafeFile::Link::followToOwnFile;
        const std::optional<SafeFile::Failure> failure = SafeFile::write(path, "new", options);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->refusal, SafeFile::Failure::Refusal::linkTarget);
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(entries(dir.path() + "/dotfiles"), before);
        // True just for the other user's file: a folder, a fifo and a link that leads nowhere are
        // not files, and opening the fifo to read it could block.
        if (QFileInfo(target).isFile()) {
            EXPECT_EQ(contentsOf(target), QByteArray("theirs"));
        }
    }
    // Comes after the loop, so the cases that could run have been checked before the test is
    // marked as skipped.
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// What a store finds under its own file's name that it may neither read as its file nor replace.
TEST(SafeFile, ObstaclesUnderAStoresNameAreToldApartFromItsFile) {
    using Kind = SafeFile::Obstacle::Kind;
    struct Case {
        const char* name;
        std::function<bool(const QString& path, const QString& elsewhere)> make;
        Kind kind;
        // Whether the obstacle must also report where the link leads. This holds for the links
        // that are obstacles, but not for a link to the user's own file, which is Kind::none.
        bool namesTarget;
    };
    const auto regular = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("[]") == 2;
    };
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    // QFile::link takes the target first, so the order is turned round here: the name `path`
    // becomes a link to `elsewhere`. The target need not exist, which is why this helper alone
    // serves as the dangling case.
    const auto link = [](const QString& path, const QString& elsewhere) { return QFile::link(elsewhere, path); };
    const Case cases[] = {
        {"nothing", [](const QString&, const QString&) { return true; }, Kind::none, false},
        {"a file", [&](const QString& path, const QString&) { return regular(path); }, Kind::none, false},
        {"an empty file", [](const QString& path, const QString&) { return QFile(path).open(QIODevice::WriteOnly); },
         Kind::none, false},
        {"a link to the user's file", [&](const QString& p, const QString& e) { return regular(e) && link(p, e); },
         Kind::none, false},
        {"a dangling link", link, Kind::danglingLink, true},
        {"a link to a folder", [&](const QString& p, const QString& e) { return QDir().mkdir(e) && link(p, e); },
         Kind::linkToNonFile, true},
        {"a link to a fifo", [&](const QString& p, const QString& e) { return fifo(e) && link(p, e); },
         Kind::linkToNonFile, true},
        {"a fifo", [&](const QString& path, const QString&) { return fifo(path); }, Kind::notAFile, false},
        {"a folder", [](const QString& path, const QString&) { return QDir().mkdir(path); }, Kind::notAFile, false},
        {"a link to another user's file",
         [&](const QString& p, const QString& e) {
             // The steps depend on each other through &&: the file must exist before it can be
             // given away, and a failure at any of them makes ASSERT_TRUE on the case fail.
             return regular(e) && ::chown(QFile::encodeName(e).constData(), 65534, 65534) == 0 && link(p, e);
         },
         Kind::linkToOthersFile, true},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Kind::linkToOthersFile && ::geteuid() != 0) {
            skipped.add(c.name, "needs root to give a file to another user");
            continue;
        }
        QTemporaryDir dir;
        // An absolute path, used unchanged as the link's target, so it can be compared directly
        // with the reported linkTarget.
        const QString path = dir.path() + "/servers.json", elsewhere = dir.path() + "/dotfiles-servers.json";
        ASSERT_TRUE(c.make(path, elsewhere));
        const SafeFile::Obstacle obstacle = SafeFile::obstacleAt(path);
        EXPECT_EQ(obstacle.kind, c.kind);
        // A null QString equals an empty one, so this accepts either for a case that names no
        // target.
        EXPECT_EQ(obstacle.linkTarget, c.namesTarget ? elsewhere : QString());
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

TEST(SafeFile, ARealFailureOfTheSystemIsReportedWithItsReason) {
    QTemporaryDir dir;
    // A folder that is not there, and a name that is a folder: nothing to write to either way.
    const std::optional<SafeFile::Failure> missing = SafeFile::write(dir.path() + "/none/file", "x");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, ENOENT);
    // Refusal::none marks an error met by the write itself, as opposed to the rules about links,
    // read-only files and hard links, which set a refusal beside their error number.
    EXPECT_EQ(missing->refusal, SafeFile::Failure::Refusal::none);
    QDir(dir.path()).mkdir("folder");
    const std::optional<SafeFile::Failure> folder = SafeFile::write(dir.path() + "/folder", "x");
    ASSERT_TRUE(folder);
    // The existing folder must survive as well, which the last check confirms.
    EXPECT_EQ(folder->error, EISDIR);
    EXPECT_TRUE(QFileInfo(dir.path() + "/folder").isDir());
}

TEST(SafeFile, AFileItsUserMayNotWriteIsNeverReplaced) {
    // Root may write any file, but a file its owner marked read-only stays as it is for root too.
    struct Case {
        const char* name;
        // In 0464 the group may write but the owner may not, and the write is refused: the owner's
        // bit decides, not whether some write bit is set.
        mode_t mode;
        SafeFile::Link link;
        bool written;
    };
    const Case cases[] = {
        {"read-only", 0444, SafeFile::Link::refuse, false},
        {"owner may only read", 0464, SafeFile::Link::refuse, false},
        {"read-only behind a link the user made", 0444, SafeFile::Link::follow, false},
        {"private", 0600, SafeFile::Link::refuse, true},
        {"shared", 0644, SafeFile::Link::follow, true},
        // The link itself is what is replaced; the read-only file it named is not touched.
        {"link to a read-only file replaced", 0444, SafeFile::Link::replace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString real = dir.path() + "/real/config";
        const QString link = linkedConfig(dir, "managed", c.mode);
        // With Link::refuse the file is named directly. Going through the link would be refused
        // for being a link, and the read-only rule would not be what is tested.
        const QString path = c.link == SafeFile::Link::refuse ? real : link;
        SafeFile::Options options;
        options.link = c.link;
        const std::optional<SafeFile::Failure> failure = SafeFile::write(path, "new", options);
        EXPECT_EQ(!failure, c.written);
        if (failure) {
            EXPECT_EQ(failure->error, EACCES);
            EXPECT_EQ(failure->refusal, SafeFile::Failure::Refusal::readOnly);
            EXPECT_EQ(failure->reason, QString::fromLocal8Bit(std::strerror(EACCES)));
        }
        // Replacing the link puts the new bytes under the link's name and leaves "managed" in the
        // real file. So a successful write changes the real file in the two other written cases,
        // "private" and "shared".
        const bool realReplaced = c.written && c.link != SafeFile::Link::replace;
        EXPECT_EQ(contentsOf(real), realReplaced ? QByteArray("new") : QByteArray("managed"));
        // No permissions are asked for here, so a replaced file keeps its mode, as 0600 and 0644
        // do, and a refused one was not touched.
        EXPECT_EQ(modeOf(real), c.mode);
        EXPECT_EQ(entries(dir.path() + "/real"), QStringList{"config"});
    }
}

// A file with a second name is split from it by the rename: unless the caller wants that, it is
// not replaced, whichever store saves it.
TEST(SafeFile, AHardLinkedFileIsNotSplitFromItsOtherNameUnlessAsked) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split);
        QTemporaryDir dir;
        const QString path = dir.path() + "/store.json", other = dir.path() + "/dotfiles-copy.json";
        put(path, "old", 0600);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        SafeFile::Options options;
        // Just the splitting round sets the option. The other leaves Options as they start, which
        // pins refusal as the default.
        if (split) options.refuseHardLinked = false;
        const std::optional<SafeFile::Failure> failure = SafeFile::write(path, "new", options);
        EXPECT_EQ(!failure, split);
        if (failure) {
            EXPECT_EQ(failure->error, EMLINK);
            EXPECT_EQ(failure->refusal, SafeFile::Failure::Refusal::hardLinked);
        }
        EXPECT_EQ(contentsOf(path), split ? QByteArray("new") : QByteArray("old"));
        // Holds in both rounds. A rename moves one name to a new file, so the second name still
        // leads to the old bytes even when the split was asked for.
        EXPECT_EQ(contentsOf(other), "old");
    }
}

// A file set aside whole that keeps coming back (a sync tool puts it back at every start) is
// kept once; new bytes get a name of their own, and nothing is ever compared through a link.
TEST(SafeFile, AFileSetAsideWholeIsKeptOnceForTheSameBytes) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/servers.json";
    const QString kept = path + ".unreadable";
    put(path, "[{broken", 0600);
    // Setting aside takes the file away from its own name, so each later step has to put one there
    // again before calling keepAside.
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept);
    put(path, "[{broken", 0600);
    const SafeFile::KeptAside again = SafeFile::keepAside(path, std::nullopt);
    EXPECT_FALSE(again.failure);
    EXPECT_EQ(again.path, kept);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contentsOf(kept), "[{broken");

    put(path, "[{other", 0600);
    // Different bytes do not overwrite the first copy; they get the next free numbered name.
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept + ".1");
    // The first bytes again, behind a later copy: still the first copy.
    put(path, "[{broken", 0600);
    // By now there are two copies, and the match is the older one, so comparing with the latest
    // copy alone would wrongly make a ".2".
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept);
    // A link under a copy's name is no copy, even to the same bytes.
    put(dir.path() + "/elsewhere", "[{linked", 0600);
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", kept + ".2"));
    put(path, "[{linked", 0600);
    // The name ".2" is taken by the link, so it is passed over both as a match and as a free name,
    // and the file goes to ".3".
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept + ".3");
    // An empty file is kept once too; a folder is moved, never compared.
    put(path, "", 0600);
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept + ".4");
    put(path, "", 0600);
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept + ".4");
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(SafeFile::keepAside(path, std::nullopt).path, kept + ".5");
    // The store's own name is gone and the repeated bytes added no entries: the plain copy, ".1",
    // ".3" and ".4" are files, ".2" is the planted link and ".5" the folder.
    EXPECT_EQ(entries(dir.path()), (QStringList{"elsewhere", "servers.json.unreadable", "servers.json.unreadable.1",
                                                "servers.json.unreadable.2", "servers.json.unreadable.3",
                                                "servers.json.unreadable.4", "servers.json.unreadable.5"}));
}

TEST(SafeFile, ItsTemporaryHasTheNameTheLeftoverSweepLooksFor) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/servers.json";
    QStringList seenWhileWriting;
    // The producer runs in the middle of the write, when the temporary exists and the final name
    // does not yet, so listing the folder there catches the temporary's name. Returning false on
    // the first call ends the write after one piece, leaving a single listing to check.
    ASSERT_FALSE(SafeFile::write(path, [&](QByteArray& piece) {
        seenWhileWriting = entries(dir.path());
        piece = "[]";
        return false;
    }));
    // Asserted before the element is used, as indexing an empty list would be out of range.
    ASSERT_EQ(seenWhileWriting.size(), 1);
    EXPECT_TRUE(StaleTemporaryFiles::isNameOf(seenWhileWriting[0], "servers.json")) << seenWhileWriting[0].toStdString();
    EXPECT_EQ(entries(dir.path()), QStringList{"servers.json"});
}

TEST(SafeFile, AScratchFileIsPrivateNamedAsATemporaryAndGoneWithItsObject) {
    QTemporaryDir dir;
    QString made;
    {
        const SafeFile::Scratch scratch(dir.path(), "config", "Host x\n");
        ASSERT_FALSE(scratch.failure());
        // Copied out of the block, since the path is needed after the object is gone to check that
        // its file went too.
        made = scratch.path();
        EXPECT_EQ(QFileInfo(made).absolutePath(), dir.path());
        EXPECT_TRUE(StaleTemporaryFiles::isNameOf(QFileInfo(made).fileName(), "config"));
        EXPECT_EQ(contentsOf(made), "Host x\n");
        EXPECT_EQ(modeOf(made), 0600u);
    }
    EXPECT_FALSE(QFileInfo::exists(made));
    for (const SafeFile::Stage stage : {SafeFile::Stage::open, SafeFile::Stage::write}) {
        // Declared before the scratch file so that it is in force when the constructor opens and
        // writes. A failed scratch gives an empty path and must leave the folder empty, which the
        // next round relies on.
        SafeFile::InjectedFailure full(stage, ENOSPC);
        const SafeFile::Scratch scratch(dir.path(), "config", "Host x\n");
        ASSERT_TRUE(scratch.failure());
        EXPECT_EQ(scratch.failure()->reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_TRUE(scratch.path().isEmpty());
        EXPECT_TRUE(entries(dir.path()).isEmpty());
    }
}

}  // namespace
