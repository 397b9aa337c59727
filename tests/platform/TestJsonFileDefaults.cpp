/*
 * Checks a store of named values kept as one JSON object in a file, from both sides: what the
 * store saves is read back through a second store or straight from the disk, and files laid down
 * by hand are opened by the store. The fixture gives each test a temporary home. A test puts in
 * place whatever the store should find before it builds the store, since loading is when a bad
 * file is moved aside, old temporaries are removed and obstacles are noticed. Saving happens with
 * each change, so the file can be examined right after a setter.
 */
#include "platform/Paths.h"
#include "platform/linux/JsonFileDefaults.h"
#include "support/SkippedCases.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Gives empty bytes both for an empty file and for one that cannot be opened, so a comparison with
// known content fails if the file is missing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes in place, through a link if there is one. An existing file keeps its inode and mode,
// unlike one saved by the store.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the file without the store, so a mistake the store makes both in writing and in reading
// cannot hide. Anything but a JSON object comes back as an empty object.
QJsonObject fileObject(const QString& path) {
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The permission bits alone, without the file type. A link is followed, so the mode is that of its
// target; 0 means that stat failed.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_ino;
}

class JsonFileDefaultsTest : public ::testing::Test {
protected:
    // Members are initialised in this order: the temporary home has to stand before configDir() is
    // asked for the folder.
    ScopedTempHome home;
    QString dir = Paths::configDir();
    QString file = dir + "/defaults.json";
};

// One stored value and what each typed read must give for it. An empty optional means that the
// read has to refuse the value rather than convert it.
struct TypedCase {
    const char* name;
    QJsonValue stored;
    std::optional<QString> asString;
    std::optional<bool> asBool;
    std::optional<qint64> asInteger;
    std::optional<double> asNumber;
    std::optional<QByteArray> asData;
};

TEST_F(JsonFileDefaultsTest, ValuesSurviveAReloadAndTypedReadsCheckTheType) {
    // The length is given because the first byte is zero, where a plain C string would end.
    const QByteArray bytes("\x00\x01\x02\xff", 4);
    // Whole numbers read both as integer and as number, 2.5 as number only, and text is never
    // turned into a number. 9007199254740993 is 2^53 + 1, which no double can hold: the integer
    // read must keep it exactly, while the number read rounds to 9007199254740992. Text that is
    // valid base64 reads as data as well as a string.
    const std::vector<TypedCase> cases = {
        {"text", "héllo wörld", QString("héllo wörld"), {}, {}, {}, {}},
        {"base64 text", QString::fromLatin1(bytes.toBase64()), QString::fromLatin1(bytes.toBase64()), {}, {}, {}, bytes},
        {"true", true, {}, true, {}, {}, {}},
        {"false", false, {}, false, {}, {}, {}},
        {"whole number", 42, {}, {}, 42, 42.0, {}},
        {"negative", -7, {}, {}, -7, -7.0, {}},
        {"beyond 2^53", qint64(9007199254740993), {}, {}, qint64(9007199254740993), 9007199254740992.0, {}},
        {"fraction", 2.5, {}, {}, {}, 2.5, {}},
        {"number as text", "4.2", QString("4.2"), {}, {}, {}, {}},
        {"array", QJsonArray{1, 2}, {}, {}, {}, {}, {}},
        {"object", QJsonObject{{"a", 1}}, {}, {}, {}, {}, {}},
        {"null", QJsonValue::Null, {}, {}, {}, {}, {}},
    };
    {
        // This store is gone at the end of the block, so the one below can know the values only
        // from the file.
        JsonFileDefaults defaults(file);
        for (const auto& c : cases) defaults.setValue(c.name, c.stored);
        EXPECT_FALSE(defaults.writeError());
    }
    JsonFileDefaults reloaded(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds for the stored null too: a null is a value that is present, though every typed
        // read of it is empty. A name never set has no value at all.
        ASSERT_TRUE(reloaded.value(c.name));
        EXPECT_EQ(*reloaded.value(c.name), c.stored);
        EXPECT_EQ(reloaded.string(c.name), c.asString);
        EXPECT_EQ(reloaded.boolean(c.name), c.asBool);
        EXPECT_EQ(reloaded.integer(c.name), c.asInteger);
        EXPECT_EQ(reloaded.number(c.name), c.asNumber);
        EXPECT_EQ(reloaded.data(c.name), c.asData);
    }
    EXPECT_FALSE(reloaded.value("missing"));
    EXPECT_FALSE(reloaded.string("missing"));
}

TEST_F(JsonFileDefaultsTest, FileIsOneObjectKeyedAsTheProgramNamesThem) {
    JsonFileDefaults defaults(file);
    // Data has no JSON type of its own and goes into the file as base64 text.
    defaults.setData("TolvaneSettings", QByteArray("{\"theme\":\"classicDark\"}"));
    defaults.setString("Tolvane.appLanguage", "pl");
    defaults.setBool("Appearance.liquidGlass", true);
    defaults.remove("Tolvane.appLanguage");
    const QJsonObject expected{
        {"TolvaneSettings", QString::fromLatin1(QByteArray("{\"theme\":\"classicDark\"}").toBase64())},
        {"Appearance.liquidGlass", true}};
    EXPECT_EQ(fileObject(file), expected);
    // The removed name must be gone for a store that loads the file afresh, not just for the one
    // that removed it.
    EXPECT_FALSE(JsonFileDefaults(file).value("Tolvane.appLanguage"));
}

TEST_F(JsonFileDefaultsTest, FolderIsPrivateAndFileOwnerOnlyEvenWhenItWasWider) {
    JsonFileDefaults first(file);
    first.setBool("a", true);
    EXPECT_EQ(modeOf(dir), mode_t(0700));
    EXPECT_EQ(modeOf(file), mode_t(0600));

    // Widens the file by hand. The next save must bring it back to owner only instead of copying
    // the mode it finds.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    JsonFileDefaults second(file);
    second.setBool("b", true);
    EXPECT_EQ(modeOf(file), mode_t(0600));
}

TEST_F(JsonFileDefaultsTest, WriteReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    JsonFileDefaults defaults(file);
    defaults.setString("a", "1");
    const ino_t before = inodeOf(file);
    defaults.setString("b", "2");
    // A new file renamed over the old one: a crash mid-write cannot leave half a file.
    EXPECT_NE(inodeOf(file), before);
    // Hidden files are listed as well, because the store's temporaries begin with a dot.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"});
    EXPECT_EQ(fileObject(file), (QJsonObject{{"a", "1"}, {"b", "2"}}));
}

TEST_F(JsonFileDefaultsTest, TemporaryCopiesOfAnInterruptedSaveAreRemovedAtStart) {
    QDir().mkpath(dir);
    writeFile(file, R"({"a":"1"})");
    // Moves a file's modification time back by the given seconds. Qt sets file times only on an
    // open file, hence the open without truncating.
    const auto age = [](const QString& path, int seconds) {
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-seconds);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    // The old shape of the program's temporaries stays: a person's copy may look the same.
    for (const char* name : {".defaults.json.tolvane-tmp-AbCdEf", ".defaults.json.tolvane-tmp-Qw3rTy",
                             "defaults.json.AbCdEf", "defaults.json.myCopy", "defaults.json.unreadable",
                             "defaults.json.backup1", ".other.json.tolvane-tmp-AbCdEf"}) {
        writeFile(dir + "/" + name, R"({"half":)");
        age(dir + "/" + name, 3600);
    }
    // A save of another copy, under way.
    writeFile(dir + "/.defaults.json.tolvane-tmp-ZxCvBn", R"({"half":)");
    age(dir + "/.defaults.json.tolvane-tmp-ZxCvBn", 5);

    JsonFileDefaults defaults(file);
    EXPECT_EQ(defaults.string("a"), "1");
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Of the copies an hour old, only the two named .defaults.json.tolvane-tmp- and a suffix are
    // gone. The one five seconds old may still be in use, and the one for other.json belongs to
    // another file.
    EXPECT_EQ(left, (QStringList{".defaults.json.tolvane-tmp-ZxCvBn", ".other.json.tolvane-tmp-AbCdEf",
                                 "defaults.json", "defaults.json.AbCdEf", "defaults.json.backup1",
                                 "defaults.json.myCopy", "defaults.json.unreadable"}));
}

struct UnreadableCase {
    const char* name;
    QByteArray content;
};

TEST_F(JsonFileDefaultsTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    // Valid JSON is not enough: an array or a bare string has no names to look values up by, so it
    // is moved aside like broken text.
    const std::vector<UnreadableCase> cases = {
        {"not json", "{\"TolvaneSettings\": tru"},
        {"json array", "[1, 2, 3]"},
        {"json string", "\"text\""},
        {"binary", QByteArray("\xff\xfe\x00\x01", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder. A copy left by the case before would take the
        // .unreadable name, and the next one would get a number.
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        writeFile(file, c.content);

        JsonFileDefaults defaults(file);
        EXPECT_FALSE(defaults.value("TolvaneSettings"));
        EXPECT_EQ(defaults.movedAsideTo(), file + ".unreadable");
        EXPECT_EQ(readAll(file + ".unreadable"), c.content);

        // The first save after the move makes a new file under the old name and must leave the
        // copy as it is.
        defaults.setString("Tolvane.appLanguage", "en");
        EXPECT_EQ(fileObject(file), (QJsonObject{{"Tolvane.appLanguage", "en"}}));
        EXPECT_EQ(readAll(file + ".unreadable"), c.content);
    }
}

// What the user put under the name stays there: a link to nothing, to a folder or a fifo, a fifo
// or a folder; the store starts empty and writes nothing, and says why. A link to another user's
// file is read, and not written either.
TEST_F(JsonFileDefaultsTest, WhatTheUserPutUnderTheNameStaysAndNothingIsWrittenOverIt) {
    using Kind = SafeFile::Obstacle::Kind;
    // Where the links point, outside the store's folder, so that listing the folder shows only
    // what is under the name itself.
    const QString elsewhere = home.path() + "/dotfiles/defaults.json";
    // Makes file a link to elsewhere. Used alone it dangles, since the loop leaves the dotfiles
    // folder empty; the other cases put something at elsewhere first.
    const auto link = [&] { return QFile::link(elsewhere, file); };
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    struct Case {
        const char* name;
        std::function<bool()> make;
        Kind kind;
    };
    const Case cases[] = {
        {"a dangling link", link, Kind::danglingLink},
        {"a link to a folder", [&] { return QDir().mkpath(elsewhere) && link(); }, Kind::linkToNonFile},
        {"a link to a fifo", [&] { return fifo(elsewhere) && link(); }, Kind::linkToNonFile},
        {"a fifo", [&] { return fifo(file); }, Kind::notAFile},
        {"a folder", [&] { return QDir().mkpath(file + "/inside"); }, Kind::notAFile},
        {"a link to another user's file",
         [&] {
             writeFile(elsewhere, R"({"k": "theirs"})");
             return ::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534) == 0 && link();
         },
         Kind::linkToOthersFile},
    };
    // GTEST_SKIP returns from the test at once, so skipped cases are gathered and reported after
    // the others have run.
    SkippedCases skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Kind::linkToOthersFile && ::geteuid() != 0) {
            skipped.add(c.name, "needs root to give a file to another user");
            continue;
        }
        QDir(dir).removeRecursively();
        QDir(home.path() + "/dotfiles").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QDir().mkpath(home.path() + "/dotfiles"));
        ASSERT_TRUE(c.make());
        // Taken before the store opens. QDir::System is needed for fifos and dangling links, which
        // Qt leaves out of a listing otherwise.
        const QStringList before =
            QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QFileInfo was(file);

        // A plain open of a fifo for reading blocks until a writer comes, so a store that tried it
        // would hang here.
        JsonFileDefaults defaults(file);
        EXPECT_EQ(defaults.obstacle().kind, c.kind);
        EXPECT_EQ(defaults.string("k"),
                  c.kind == Kind::linkToOthersFile ? std::optional<QString>("theirs") : std::nullopt);
        EXPECT_FALSE(defaults.movedAsideTo());
        // Stays empty if the handler is not called, and also if it is called without a failure, so
        // the one assertion below covers both.
        std::optional<Defaults::SaveFailure> told;
        defaults.onSaved = [&](const std::optional<Defaults::SaveFailure>& failure) { told = failure; };
        defaults.setString("Tolvane.appLanguage", "en");
        EXPECT_TRUE(defaults.writeError());
        ASSERT_TRUE(told);
        EXPECT_EQ(told->path, file);
        EXPECT_EQ(defaults.string("Tolvane.appLanguage"), QString("en"));  // kept until the program quits

        // The same names as before: no copy moved aside, no temporary left behind, and the user's
        // entry still there.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
        const QFileInfo now(file);
        EXPECT_EQ(now.isSymLink(), was.isSymLink());
        EXPECT_EQ(now.isDir(), was.isDir());
        if (c.kind == Kind::linkToOthersFile) {
            EXPECT_EQ(readAll(elsewhere), R"({"k": "theirs"})");
        }
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// An empty file holds no values yet: nothing to keep aside, and the first save writes it in place,
// through the user's link too, keeping the linked file's mode.
TEST_F(JsonFileDefaultsTest, AnEmptyFileHoldsNoValuesYetAndIsWrittenInPlace) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "plain");
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString real = linked ? home.path() + "/dotfiles-defaults.json" : file;
        writeFile(real, "");
        // The linked file gets 0644, which differs from the 0600 the store gives a file of its
        // own, so a mode that was replaced instead of kept would show.
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), linked ? 0644 : 0600), 0);
        if (linked) {
            ASSERT_TRUE(QFile::link(real, file));
        }

        JsonFileDefaults defaults(file);
        EXPECT_FALSE(defaults.obstacle());
        EXPECT_FALSE(defaults.movedAsideTo());
        EXPECT_FALSE(defaults.value("TolvaneSettings"));
        defaults.setString("Tolvane.appLanguage", "en");
        EXPECT_FALSE(defaults.writeError());
        EXPECT_EQ(fileObject(real), (QJsonObject{{"Tolvane.appLanguage", "en"}}));
        EXPECT_EQ(QFileInfo(file).isSymLink(), linked);
        EXPECT_EQ(modeOf(real), linked ? 0644u : 0600u);
        // Neither an .unreadable copy nor a temporary. In the linked case the one name is the link
        // itself.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"defaults.json"});
    }
}

// A copy takes the first free name: .unreadable and .unreadable.1 are in use, so the third goes to
// .unreadable.2. The copies are read after a save, so neither the move nor the save may have
// touched them.
TEST_F(JsonFileDefaultsTest, EarlierUnreadableCopiesAreNeverOverwritten) {
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(file + ".unreadable", "first");
    writeFile(file + ".unreadable.1", "second");
    writeFile(file, "third");

    JsonFileDefaults defaults(file);
    defaults.setBool("x", true);

    EXPECT_EQ(readAll(file + ".unreadable"), "first");
    EXPECT_EQ(readAll(file + ".unreadable.1"), "second");
    EXPECT_EQ(readAll(file + ".unreadable.2"), "third");
    EXPECT_EQ(defaults.movedAsideTo(), file + ".unreadable.2");

    // Bytes kept already, put back by a sync tool, are kept once and the copy named.
    writeFile(file, "second");
    // The bytes equal those of .unreadable.1, so that name is given and no .unreadable.3 appears.
    EXPECT_EQ(JsonFileDefaults(file).movedAsideTo(), file + ".unreadable.1");
    EXPECT_FALSE(QFileInfo::exists(file + ".unreadable.3"));
    EXPECT_EQ(readAll(file + ".unreadable.1"), "second");
}

TEST_F(JsonFileDefaultsTest, ValidFileIsNeitherMovedNorRewrittenOnLoad) {
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(file, "{\"k\": \"v\"}");
    JsonFileDefaults defaults(file);
    EXPECT_EQ(defaults.string("k"), QString("v"));
    EXPECT_FALSE(defaults.movedAsideTo());
    // Compared byte for byte. The space after the colon would not survive a rewrite by
    // QJsonDocument, whose compact form has none and whose indented form breaks the line.
    EXPECT_EQ(readAll(file), "{\"k\": \"v\"}");
}

TEST_F(JsonFileDefaultsTest, FailedWriteKeepsValuesInMemoryAndTheNextWriteSavesThemAll) {
    // A plain file where the folder should be makes every write fail.
    const QString blocker = home.path() + "/blocked";
    // Unlike a folder without write permission, this stops root as well, so the test does not
    // depend on who runs it.
    writeFile(blocker, "not a folder");
    const QString blockedFile = blocker + "/defaults.json";

    JsonFileDefaults defaults(blockedFile);
    defaults.setString("a", "kept");
    EXPECT_TRUE(defaults.writeError());
    EXPECT_EQ(defaults.string("a"), QString("kept"));

    ASSERT_TRUE(QFile::remove(blocker));
    // The failed save left no folder behind, so this one has to make it and then write all values
    // held in memory, not just the one being set.
    defaults.setString("b", "also");
    EXPECT_FALSE(defaults.writeError());
    EXPECT_EQ(fileObject(blockedFile), (QJsonObject{{"a", "kept"}, {"b", "also"}}));
}

}  // namespace
