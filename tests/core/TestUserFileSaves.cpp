// Every file the program writes whole, saved while the disk fills up under the save: the file
// it replaces stays as it was, no temporary is left beside it, and the caller hears why.
#include "clipboard/ClipboardHistoryDatabase.h"
#include "clipboard/ClipboardImageWork.h"
#include "core/SaveFailureText.h"
#include "platform/SafeFile.h"
#include "platform/linux/GammaRampFiles.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "projects/ProjectStore.h"
#include "ssh/SSHServerStore.h"
#include "support/FakeImageCodec.h"
#include "support/SkippedCases.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

QByteArray bytesAt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool putAt(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What the caller of a save heard: whether it failed, and the reason it was given.
struct Heard {
    bool failed = false;
    QString reason;
};

struct StoredFile {
    const char* name;
    QString path;
    QByteArray before;  // empty: the save makes a new file
    std::function<Heard()> save;
    bool givesReason = true;
    bool worded = false;  // the reason is what the user is shown, in the program's words where it has them
    bool replacesLink = false;  // a link under the name is replaced, not refused
    // A link the user made to a regular file of theirs (a dotfiles folder) is written through.
    bool writesThroughLink = false;
};

QList<StoredFile> storedFiles(const QString& root) {
    QList<StoredFile> files;

    const QString defaults = root + "/config/Tolvane/defaults.json";
    files << StoredFile{"settings", defaults, R"({"TolvaneSettings":"e30=","Tolvane.appLanguage":"en"})", [defaults] {
                            JsonFileDefaults store(defaults);
                            std::optional<Defaults::SaveFailure> told;
                            store.onSaved = [&told](const std::optional<Defaults::SaveFailure>& f) { told = f; };
                            store.setString("Tolvane.appLanguage", "pl");
                            // What the store keeps and what it tells the hub agree.
                            EXPECT_EQ(store.writeError().has_value(), told.has_value());
                            if (told) {
                                EXPECT_EQ(told->path, defaults);
                            }
                            // Worded as the hub shows it.
                            return Heard{told.has_value(), told ? saveFailureText(told->refusal, told->reason) : QString()};
                        },
                        true, true, false, true};

    const QString projects = root + "/data/Tolvane/projects.json";
    Project project;
    project.id = QUuid::createUuid();
    project.name = "shop";
    project.path = root + "/work/shop";
    files << StoredFile{"projects", projects, "[]", [projects, project] {
                            const std::optional<QString> failure = ProjectStore(projects).save({project});
                            return Heard{failure.has_value(), failure.value_or(QString())};
                        },
                        true, true, false, true};

    const QString servers = root + "/data/Tolvane/servers.json";
    const SSHServer server(QUuid::createUuid(), "web", "example.org", "deploy", 22, {}, {}, {}, false);
    files << StoredFile{"servers", servers, "[]", [servers, server] {
                            const std::optional<QString> failure = SSHServerStore(servers).save({server});
                            return Heard{failure.has_value(), failure.value_or(QString())};
                        },
                        true, true, false, true};

    files << StoredFile{"autostart entry", XdgAutostartLoginItem::entryPath(),
                        "[Desktop Entry]\nType=Application\nExec=/opt/old/tolvane\n", [] {
                            const std::optional<LoginItem::Failure> failure =
                                XdgAutostartLoginItem("/usr/bin/tolvane").registerItem();
                            // Worded as the launch-at-login row shows it.
                            return Heard{failure.has_value(),
                                         failure ? saveFailureText(failure->refusal, failure->reason) : QString()};
                        },
                        true, true, true};

    const QString ramps = root + "/data/Tolvane/ramps";
    SavedGammaRamp ramp;
    ramp.display = ":0";
    ramp.crtc = 63;
    ramp.red = ramp.green = ramp.blue = {0, 32768, 65535};
    SavedGammaRamp older = ramp;
    older.factor = 0.5;
    QString rampError;
    QDir().mkpath(ramps);
    GammaRampFiles::write(ramps, older, &rampError);
    files << StoredFile{"gamma ramp", GammaRampFiles::pathFor(ramps, ":0", 63),
                        bytesAt(GammaRampFiles::pathFor(ramps, ":0", 63)), [ramps, ramp] {
                            QString error;
                            const bool written = GammaRampFiles::write(ramps, ramp, &error);
                            return Heard{!written, error};
                        }};

    const QString image = root + "/data/Tolvane/Images/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png";
    QDir().mkpath(QFileInfo(image).absolutePath());
    files << StoredFile{"clipboard image", image, {}, [image] {
                            ClipboardImageWork work;
                            work.png = FakeImageCodec::png(8, 8);
                            work.filePath = image;
                            work.run(FakeImageCodec());
                            return Heard{work.result == ClipboardImageWork::Result::writeFailed, {}};
                        },
                        false};
    return files;
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(UserFileSaves, AFullDiskAtTheFlushKeepsEveryStoredFileAndTellsTheCaller) {
    ScopedTempHome home;
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    for (const StoredFile& file : storedFiles(home.path())) {
        SCOPED_TRACE(file.name);
        if (!file.before.isEmpty()) {
            ASSERT_TRUE(putAt(file.path, file.before));
        }
        const QStringList entriesBefore = folderEntries(QFileInfo(file.path).absolutePath());
        Heard heard;
        {
            SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
            heard = file.save();
        }
        EXPECT_TRUE(heard.failed);
        if (file.givesReason) {
            EXPECT_EQ(heard.reason, noSpace);
        }
        EXPECT_EQ(bytesAt(file.path), file.before);
        EXPECT_EQ(QFileInfo::exists(file.path), !file.before.isEmpty());
        EXPECT_EQ(folderEntries(QFileInfo(file.path).absolutePath()), entriesBefore);

        // With room again the same save goes through, so the case did reach this file.
        EXPECT_FALSE(file.save().failed);
        EXPECT_NE(bytesAt(file.path), file.before);
    }
}

mode_t modeAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UserFileSaves, AReadOnlyFileIsLeftAsItIsAndALinkedStoreIsWrittenThroughOrRefusedSayingWhy) {
    ScopedTempHome home;
    for (const StoredFile& file : storedFiles(home.path())) {
        if (file.before.isEmpty()) continue;  // nothing there to protect
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(putAt(file.path, file.before));
        ASSERT_EQ(::chmod(QFile::encodeName(file.path).constData(), 0444), 0);
        const Heard heard = file.save();
        EXPECT_TRUE(heard.failed);
        if (file.worded) {
            EXPECT_EQ(heard.reason, saveFailureText(SafeFile::Failure::Refusal::readOnly, {}));
        }
        EXPECT_EQ(bytesAt(file.path), file.before);
        EXPECT_EQ(modeAt(file.path), 0444u);
        ASSERT_EQ(::chmod(QFile::encodeName(file.path).constData(), 0600), 0);
    }
    for (const StoredFile& file : storedFiles(home.path())) {
        if (!file.worded) continue;
        SCOPED_TRACE(file.name);
        const QString elsewhere = home.path() + "/dotfiles/" + QFileInfo(file.path).fileName();
        ASSERT_TRUE(putAt(elsewhere, file.before));
        QFile::remove(file.path);
        ASSERT_TRUE(QFile::link(elsewhere, file.path));
        const QStringList besideTarget = folderEntries(QFileInfo(elsewhere).absolutePath());
        const Heard heard = file.save();
        const bool refused = !file.replacesLink && !file.writesThroughLink;
        EXPECT_EQ(heard.failed, refused);
        if (refused) {
            EXPECT_EQ(heard.reason, saveFailureText(SafeFile::Failure::Refusal::link, {}));
        }
        EXPECT_EQ(QFileInfo(file.path).isSymLink(), !file.replacesLink);
        // Written through: the file the link names holds the new text, with no temporary left beside it.
        EXPECT_EQ(bytesAt(elsewhere) != file.before, file.writesThroughLink);
        EXPECT_EQ(folderEntries(QFileInfo(elsewhere).absolutePath()), besideTarget);
        QFile::remove(file.path);
        QFile::remove(elsewhere);
    }
    // A link to what is not a regular file of the user's is refused, saying so. (The settings store
    // reads its file first and moves one it cannot read aside, a link to a folder or to nothing
    // with it, so those reach its save only as another user's file.)
    SkippedCases skipped;
    for (const StoredFile& file : storedFiles(home.path())) {
        if (!file.writesThroughLink) continue;
        for (const std::string target : {"folder", "dangling", "foreign"}) {
            SCOPED_TRACE(std::string(file.name) + " linked to a " + target);
            if (target != "foreign" && std::string(file.name) == "settings") continue;
            if (target == "foreign" && ::geteuid() != 0) {
                skipped.add(std::string(file.name) + " linked to another user's file",
                            "needs root to give a file to another user");
                continue;
            }
            const QString elsewhere =
                home.path() + "/dotfiles/" + QString::fromStdString(target) + "-" + QFileInfo(file.path).fileName();
            if (target == "folder") {
                ASSERT_TRUE(QDir().mkpath(elsewhere));
            } else if (target == "foreign") {
                ASSERT_TRUE(putAt(elsewhere, file.before));
                ASSERT_EQ(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534), 0);
            }
            QFile::remove(file.path);
            ASSERT_TRUE(QFile::link(elsewhere, file.path));
            const Heard heard = file.save();
            EXPECT_TRUE(heard.failed);
            EXPECT_EQ(heard.reason, saveFailureText(SafeFile::Failure::Refusal::linkTarget, {}));
            EXPECT_TRUE(QFileInfo(file.path).isSymLink());
            EXPECT_EQ(QFileInfo(elsewhere).isDir(), target == "folder");
            EXPECT_EQ(bytesAt(elsewhere), target == "foreign" ? file.before : QByteArray());
        }
        QFile::remove(file.path);
        ASSERT_TRUE(putAt(file.path, file.before));
    }
    // A second name (a dotfiles copy made with a hard link) would keep the old bytes once the new
    // file is renamed over the first: no store splits them.
    for (const StoredFile& file : storedFiles(home.path())) {
        if (file.before.isEmpty()) continue;
        SCOPED_TRACE(std::string(file.name) + " hard-linked");
        const QString other = home.path() + "/dotfiles/hard-" + QFileInfo(file.path).fileName();
        QFile::remove(file.path);
        QFile::remove(other);
        ASSERT_TRUE(putAt(file.path, file.before));
        ASSERT_EQ(::link(QFile::encodeName(file.path).constData(), QFile::encodeName(other).constData()), 0);
        const Heard heard = file.save();
        EXPECT_TRUE(heard.failed);
        if (file.worded) {
            EXPECT_EQ(heard.reason, saveFailureText(SafeFile::Failure::Refusal::hardLinked, {}));
        }
        struct stat a {}, b {};
        ASSERT_EQ(::stat(QFile::encodeName(file.path).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(bytesAt(other), file.before);
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// Gives the entry this modification time.
void setAge(const QString& path, std::chrono::seconds age) {
    const std::time_t then = std::time(nullptr) - age.count();
    timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(UserFileSaves, AStartRemovesOnlyTheProgramsOwnOldTemporariesBesideEachStore) {
    ScopedTempHome home;
    const QString root = home.path();
    struct Store {
        const char* name;
        QString path;
        std::function<void()> start;
    };
    const QString defaults = root + "/config/Tolvane/defaults.json";
    const QString projects = root + "/data/Tolvane/projects.json";
    const QString servers = root + "/data/Tolvane/servers.json";
    const QString image = root + "/data/Tolvane/Images/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png";
    const Store stores[] = {
        {"settings", defaults, [defaults] { JsonFileDefaults store(defaults); }},
        {"projects", projects, [projects] { ProjectStore(projects).load(); }},
        {"servers", servers, [servers] { SSHServerStore(servers).load(); }},
        {"clipboard image", image, [root] { ClipboardHistoryDatabase(root + "/data/Tolvane").open(); }},
    };
    // Names beside the store's file, as "<file>" + suffix; two hours old unless said.
    struct Name {
        const char* form;
        bool removed;
        bool fresh = false;
    };
    const Name names[] = {
        // Copies a person makes.
        {"%1.backup", false}, {"%1.BACKUP", false}, {"%1.before", false}, {"%1.myCopy", false},
        {"%1.bak", false},    {"%1.orig", false},   {"%1.old", false},    {"%1~", false},
        {"%1.1", false},      {"%1.copy", false},   {"%1.save", false},   {".%1.swp", false},
        {".%1.tolvane-backup", false},
        // What a killed save of an earlier version left: the same shape as a person's copy, so kept.
        {"%1.AbCdEf", false},
        // The program's own temporaries: a killed save's goes, one still being written stays.
        {".%1.tolvane-tmp-AbC1eF", true},
        {".%1.tolvane-tmp-GhI2kL", false, true},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        const QString folder = QFileInfo(store.path).absolutePath();
        const QString file = QFileInfo(store.path).fileName();
        ASSERT_TRUE(putAt(store.path, "[]"));
        for (const Name& name : names) {
            const QString path = folder + "/" + QString::fromLatin1(name.form).arg(file);
            ASSERT_TRUE(putAt(path, "a copy"));
            if (!name.fresh) setAge(path, std::chrono::hours(2));
        }
        // A folder of the temporary form is no save's: it stays with what is in it.
        const QString workLike = folder + "/." + file + ".tolvane-tmp-Dir001";
        ASSERT_TRUE(QDir().mkpath(workLike));
        ASSERT_TRUE(putAt(workLike + "/key", "a copy"));
        setAge(workLike + "/key", std::chrono::hours(2));
        setAge(workLike, std::chrono::hours(2));
        store.start();
        for (const Name& name : names) {
            const QString path = folder + "/" + QString::fromLatin1(name.form).arg(file);
            EXPECT_EQ(QFileInfo::exists(path), !name.removed) << name.form;
        }
        EXPECT_TRUE(QFileInfo::exists(workLike + "/key"));
    }
    // A store linked into a dotfiles folder is saved beside the file the link names: a killed
    // save's temporary there goes too, a person's copy stays.
    for (const Store& store : stores) {
        if (std::string(store.name) == "clipboard image") continue;
        SCOPED_TRACE(std::string(store.name) + " linked");
        const QString file = QFileInfo(store.path).fileName();
        const QString dotfiles = root + "/dotfiles/" + store.name;
        ASSERT_TRUE(putAt(dotfiles + "/" + file, std::string(store.name) == "settings" ? "{}" : "[]"));
        QFile::remove(store.path);
        ASSERT_TRUE(QFile::link(dotfiles + "/" + file, store.path));
        const QString killed = dotfiles + "/." + file + ".tolvane-tmp-AbC1eF";
        const QString copy = dotfiles + "/" + file + ".backup";
        for (const QString& path : {killed, copy}) {
            ASSERT_TRUE(putAt(path, "a copy"));
            setAge(path, std::chrono::hours(2));
        }
        store.start();
        EXPECT_FALSE(QFileInfo::exists(killed));
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_TRUE(QFileInfo(store.path).isSymLink());
    }
}

}  // namespace
