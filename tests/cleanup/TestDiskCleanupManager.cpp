/*
 * Drives a disk cleanup manager against a temporary home folder and checks what it lists, selects,
 * moves, stores and says. The main fixture builds the manager from services in which settings and
 * file events are fakes, while scans read real files and moves reach a real Trash folder unless a
 * test steps in. A typical test writes files, makes the manager, starts a scan or move, calls
 * settle() and then compares candidates, selection and message. The order matters: stored
 * settings, the move override and environment variables have to be in place before the manager is
 * made. Derived fixtures add the leftovers of a removed application, or a PATH and XDG_DATA_DIRS
 * that point into the temporary home.
 */
#include "app/FeatureFactory.h"
#include "cleanup/LiveDiskCleanupManager.h"
#include "cleanup/CleanupFixture.h"
#include "cleanup/TrashApplicationMonitor.h"
#include "support/FakeDefaults.h"
#include "support/FakeFileEvents.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QUrl>

namespace {

const char* const kTargets = LiveDiskCleanupManager::kTargetsKey;
const char* const kMonitor = LiveDiskCleanupManager::kTrashMonitorEnabledKey;

class DiskCleanupManagerTest : public CleanupHomeTest {
protected:
    // Starts from the system services and replaces what would reach outside the test: settings,
    // file events and the folders searched for desktop entries. Everything left as it was, such as
    // the move to the Trash, does its real work.
    LiveDiskCleanupManager::Services services() {
        LiveDiskCleanupManager::Services s = LiveDiskCleanupManager::Services::system(&language.defaults);
        s.fileEvents = events;
        s.applications.desktopEntryFolders = {data("applications")};
        if (moveOverride) {
            auto real = s.moveToTrash;
            // The override is captured by value here, so assigning moveOverride after make() has
            // no effect on a manager that already exists. An override that returns nullopt passes
            // the path on to the real move.
            s.moveToTrash = [real, override = moveOverride](const QString& path) {
                if (auto result = override(path)) return *result;
                return real(path);
            };
        }
        return s;
    }
    // Calling this again within a test stands for a restart of the program: the new manager reads
    // the settings the test has stored. The old one is destroyed once the new one is built, so
    // pointers and references to it end here.
    LiveDiskCleanupManager& make() {
        manager = std::make_unique<LiveDiskCleanupManager>(services());
        return *manager;
    }
    // Waits for the background work to come back to the main thread.
    void settle() {
        // The three steps belong together. busy() turns false when the newest work is done or
        // cancelled, but a superseded scan may still be running in the pool; draining the pool and
        // then the event queue gives its late result the chance to arrive and be noticed. A
        // timeout here ends settle() only, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return !manager->busy(); }));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Writes behind the manager's back, so the tests call make() afterwards. To change the
    // locations of a living manager they use setTargets().
    void storeTargets(const QList<CleanupTarget>& targets) {
        language.defaults.setData(kTargets, encodeCleanupTargets(targets));
    }
    static CleanupTarget target(const QString& path) { return {QUuid::createUuid(), "t", path}; }
    // Keeps the manager's order, so comparing with a list checks the sorting as well as the
    // contents.
    QStringList candidatePaths() const {
        QStringList paths;
        for (const auto& c : manager->candidates()) paths << c.path;
        return paths;
    }
    QString trashFiles(const QString& name) const { return data("Trash/files/" + name); }
    QString trashInfo(const QString& name) const { return data("Trash/info/" + name + ".trashinfo"); }

    // Has to stay declared before manager: members are destroyed in reverse order, and the
    // manager's services hold a pointer to these defaults.
    ScopedLanguage language{"en"};
    // Shared with the manager's services, so a test can refuse watches or count them while the
    // manager runs. Managers made later in the same test get the same object.
    std::shared_ptr<FakeFileEvents> events = std::make_shared<FakeFileEvents>();
    // Left empty, the real move is used unwrapped. Set it before make(); the result it returns for
    // a path replaces the move, and nothing is done to the file.
    std::function<std::optional<FreedesktopTrash::Result>(const QString&)> moveOverride;
    std::unique_ptr<LiveDiskCleanupManager> manager;
};

TEST_F(DiskCleanupManagerTest, StoredLocationsAndTheMonitorChoice) {
    // Nothing stored: one default location, written back at once; the monitor is wanted.
    make();
    // The size is asserted, not merely expected, because first() on an empty list is not allowed.
    ASSERT_EQ(manager->targets().size(), 1);
    EXPECT_EQ(manager->targets().first().name, "User Cache");
    EXPECT_EQ(manager->targets().first().path, "~/.cache/*");
    // Reads the settings rather than the manager, which shows that construction alone stores the
    // default, without a call to setTargets().
    EXPECT_EQ(decodeCleanupTargets(*language.defaults.data(kTargets)), manager->targets());
    EXPECT_TRUE(manager->trashMonitorEnabled());

    // A stored empty list stays empty; a garbled one gives the default again.
    storeTargets({});
    language.defaults.setString(kMonitor, "yes");  // not a Bool: the default
    make();
    EXPECT_TRUE(manager->targets().isEmpty());
    EXPECT_TRUE(manager->trashMonitorEnabled());
    // The entry is well-formed JSON with all three fields, and the id alone fails to parse. That
    // is enough for the default location to take the place of the stored list.
    language.defaults.setData(kTargets, R"([{"id":"not-a-uuid","name":"x","path":"~/x"}])");
    language.defaults.setBool(kMonitor, false);
    make();
    ASSERT_EQ(manager->targets().size(), 1);
    EXPECT_EQ(manager->targets().first().path, "~/.cache/*");
    EXPECT_FALSE(manager->trashMonitorEnabled());

    // Every assignment is stored, with upper-case ids.
    const CleanupTarget added{QUuid::createUuid(), "Logs", "~/.local/state/*/logs"};
    manager->setTargets({added});
    EXPECT_EQ(decodeCleanupTargets(*language.defaults.data(kTargets)), QList<CleanupTarget>{added});
    // Looks at the raw JSON because decoding turns the id into a QUuid, which compares by value
    // and would hide whether the letters were stored in upper or lower case.
    const QJsonValue id = QJsonDocument::fromJson(*language.defaults.data(kTargets)).array().first()["id"];
    EXPECT_EQ(id.toString(), added.id.toString(QUuid::WithoutBraces).toUpper());
}

// The default location is stored in the language of the first start but named in the language of
// the moment; a location stored by earlier versions without the key is recognised by its default
// name and path, and a location of the user's own is shown as named.
TEST_F(DiskCleanupManagerTest, TheDefaultLocationIsNamedInTheCurrentLanguage) {
    make();
    ASSERT_EQ(manager->targets().size(), 1);
    const QJsonObject stored = QJsonDocument::fromJson(*language.defaults.data(kTargets)).array().first().toObject();
    EXPECT_EQ(stored["name"].toString(), "User Cache");  // what earlier versions read
    EXPECT_EQ(stored["builtIn"].toString(), "userCache");
    // The manager is not made again after the switch, so shownName() has to look up the language
    // at the moment of the call.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(manager->targets().first().shownName(), QString::fromUtf8("Pamięć podręczna użytkownika"));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(manager->targets().first().shownName(), "User Cache");

    // All rows are read with English selected. A Polish name that comes out as User Cache was
    // therefore recognised as the built-in location, and one that comes out unchanged was taken as
    // the user's own.
    const struct {
        const char* json;
        const char* shownInEnglish;
    } cases[] = {
        {R"([{"id":"6A0E1B52-6B1A-4A47-9E0B-0B6A1C4C7E11","name":"Pamięć podręczna użytkownika","path":"~/.cache/*"}])",
         "User Cache"},
        {R"([{"id":"6A0E1B52-6B1A-4A47-9E0B-0B6A1C4C7E11","name":"User Cache","path":"~/.cache/*"}])", "User Cache"},
        // The user's own: another path, another name, or the key says it is not the program's.
        {R"([{"id":"6A0E1B52-6B1A-4A47-9E0B-0B6A1C4C7E11","name":"Pamięć podręczna użytkownika","path":"~/.cache/x"}])",
         "Pamięć podręczna użytkownika"},
        {R"([{"id":"6A0E1B52-6B1A-4A47-9E0B-0B6A1C4C7E11","name":"Cache","path":"~/.cache/*"}])", "Cache"},
        {R"([{"id":"6A0E1B52-6B1A-4A47-9E0B-0B6A1C4C7E11","name":"Pamięć podręczna użytkownika","path":"~/.cache/*","builtIn":""}])",
         "Pamięć podręczna użytkownika"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        language.defaults.setData(kTargets, QByteArray(c.json));
        // A new manager for each row, since the stored locations are read at construction.
        make();
        ASSERT_EQ(manager->targets().size(), 1);
        EXPECT_EQ(manager->targets().first().shownName(), QString::fromUtf8(c.shownInEnglish));
    }
    // A recognised location is stored with its key from then on; its stored name stays as it was.
    language.defaults.setData(kTargets, QByteArray(cases[0].json));
    make();
    // Construction has written the list back with the key added. The Polish name is kept in the
    // settings even though English is shown.
    const QJsonObject again = QJsonDocument::fromJson(*language.defaults.data(kTargets)).array().first().toObject();
    EXPECT_EQ(again["builtIn"].toString(), "userCache");
    EXPECT_EQ(again["name"].toString(), QString::fromUtf8("Pamięć podręczna użytkownika"));
}

// The three locations overlap on purpose. The pattern already matches big and a-small, so
// big/inner lies within a listed folder and a-small is named twice; neither may give a second row.
// The empty folder matches the pattern too but is left out.
TEST_F(DiskCleanupManagerTest, LocationScanListsOutermostItemsOnceLargestFirst) {
    writeFile(cache("big/file"), QByteArray(100000, 'a'));
    writeFile(cache("big/inner/file"), QByteArray(1000, 'a'));
    writeFile(cache("b-small"), "x");
    // Written after b-small so that creation order differs from the expected order. With equal
    // sizes the path decides, and a-small comes first.
    writeFile(cache("a-small"), "x");
    QDir().mkpath(cache("empty"));
    storeTargets({target("~/.cache/*"), target("~/.cache/big/inner"), target("~/.cache/a-small")});
    make();
    manager->scan();
    // Checked before any event is processed: scan() only starts the work and returns, and the
    // flags are already set by then.
    EXPECT_TRUE(manager->busy());
    EXPECT_TRUE(manager->isScanning());
    settle();

    EXPECT_EQ(candidatePaths(), (QStringList{cache("big"), cache("a-small"), cache("b-small")}));
    // The size covers the whole tree, so the 1000 bytes in big/inner are counted with the 100000
    // beside them, in the one row for big.
    EXPECT_EQ(manager->candidates().first().bytes, findAllocatedBytes(cache("big")));
    EXPECT_FALSE(manager->candidates().first().isEstimate);
    EXPECT_TRUE(manager->selected().isEmpty());
    EXPECT_FALSE(manager->message().has_value());
    EXPECT_FALSE(manager->isScanning());

    // Two ways to find nothing, an existing folder without contents and a pattern whose parent
    // does not exist, lead to the same message and to no error.
    storeTargets({target("~/.cache/empty"), target("~/.config/nothing-here/*")});
    make();
    manager->scan();
    settle();
    EXPECT_TRUE(manager->candidates().isEmpty());
    EXPECT_EQ(manager->message(), "No data to clean in selected locations.");
}

TEST_F(DiskCleanupManagerTest, OnlyTheNewestScanIsAppliedAndCancelDropsTheRunningOne) {
    writeFile(cache("first/f"), "x");
    writeFile(cache("second/f"), "x");
    make();
    manager->setTargets({target("~/.cache/first")});
    manager->scan();
    manager->setTargets({target("~/.cache/second")});
    // No events are processed between the two scans, so the first result cannot have been applied
    // yet. It may still arrive later, and then has to be dropped because a newer scan was started.
    manager->scan();
    EXPECT_TRUE(manager->busy());
    settle();
    EXPECT_EQ(candidatePaths(), QStringList{cache("second")});

    // Without a running scan, cancel changes nothing.
    int changes = 0;
    QObject::connect(manager.get(), &DiskCleanupManager::changed, [&] { ++changes; });
    // Cancelling with nothing to cancel must neither emit changed() nor clear the finished result.
    manager->cancelScan();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(candidatePaths(), QStringList{cache("second")});

    manager->setTargets({target("~/.cache/first")});
    manager->scan();
    manager->cancelScan();
    EXPECT_FALSE(manager->busy());
    EXPECT_FALSE(manager->isScanning());
    // busy() is already false after the cancel, so waiting on it would prove nothing. The pool and
    // the event queue are drained so that a result wrongly kept would show up in the check below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager->candidates().isEmpty());  // cleared by the scan, never filled
}

// The removed application of the examples: com.example.Tool with leftovers in the config and
// cache folders, and a link there that points out of the home folder.
class LeftoversTest : public DiskCleanupManagerTest {
protected:
    // The sizes fix the order the tests rely on: 59000 bytes in the cache folder against 3000 in
    // the config folder puts the cache first. The link carries the full identifier as its name, so
    // it would match if links were offered.
    void SetUp() override {
        writeFile(config("com.example.Tool/settings.json"), QByteArray(3000, 's'));
        writeFile(cache("com.example.Tool/blobs/1"), QByteArray(50000, 'b'));
        writeFile(cache("com.example.Tool/blobs/2"), QByteArray(9000, 'b'));
        outside = std::make_unique<QTemporaryDir>();
        writeFile(outside->path() + "/precious", "keep");
        makeLink(outside->path(), data("com.example.Tool"));
    }
    const TrashedApplication tool{"Example Tool", "com.example.Tool"};
    std::unique_ptr<QTemporaryDir> outside;
};

TEST_F(LeftoversTest, ScanListsTheFoldersWithTheirSizesAllPreselected) {
    make();
    manager->scanLeftovers(tool);
    // The name is there as soon as the scan is started, before any result has come back.
    EXPECT_EQ(manager->cleanupAppName(), "Example Tool");
    settle();

    // The link in the data folder is missing from the list although its name matches, which is why
    // the count in the message is 2 and not 3.
    EXPECT_EQ(candidatePaths(), (QStringList{cache("com.example.Tool"), config("com.example.Tool")}));
    EXPECT_EQ(manager->candidates()[0].bytes, findAllocatedBytes(cache("com.example.Tool")));
    EXPECT_EQ(manager->candidates()[1].bytes, findAllocatedBytes(config("com.example.Tool")));
    EXPECT_EQ(manager->selected(), (QSet<QString>{cache("com.example.Tool"), config("com.example.Tool")}));
    EXPECT_EQ(manager->message(), "Found 2 associated locations. Click Delete to move them to Trash.");
    EXPECT_FALSE(manager->showFullDiskAccessHint());

    // Ends the review as a whole: name, candidates, selection and message go together, so nothing
    // of the old application is left for the next scan.
    manager->clearLeftoverReview();
    EXPECT_FALSE(manager->cleanupAppName().has_value());
    EXPECT_TRUE(manager->candidates().isEmpty());
    EXPECT_TRUE(manager->selected().isEmpty());
    EXPECT_FALSE(manager->message().has_value());
}

TEST_F(LeftoversTest, MovingPutsBothInTheTrashWithTheirInfoFiles) {
    make();
    manager->scanLeftovers(tool);
    settle();
    // One second is taken off because DeletionDate holds whole seconds. A move at 12:00:05.7 is
    // recorded as 12:00:05, which would seem to lie before a start time of 12:00:05.6.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    manager->moveSelectionToTrash();
    EXPECT_TRUE(manager->busy());
    settle();

    EXPECT_EQ(manager->message(), "Moved to Trash: 2.");
    EXPECT_TRUE(manager->candidates().isEmpty());
    EXPECT_TRUE(manager->selected().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config("com.example.Tool")));
    EXPECT_FALSE(QFileInfo::exists(cache("com.example.Tool")));
    // Both are called com.example.Tool: the second gets another name in the Trash.
    const QStringList trashed = QDir(data("Trash/files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
    // Which of the two folders gets the plain name depends on the order of the moves, so the
    // checks that follow accept either.
    EXPECT_EQ(trashed, (QStringList{"com.example.Tool", "com.example.Tool.2"}));
    QStringList originals;
    for (const QString& name : trashed) {
        QFile info(trashInfo(name));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name.toStdString();
        const QList<QByteArray> lines = info.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "[Trash Info]");
        ASSERT_TRUE(lines[1].startsWith("Path="));
        // Skips the 5 characters of Path= and undoes the percent encoding, which gives back the
        // original location. The date below skips the 13 characters of DeletionDate= in the same
        // way.
        originals << QUrl::fromPercentEncoding(lines[1].mid(5));
        ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
        const QDateTime date = QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
        EXPECT_GE(date, before);
    }
    // Sorted because the names in the Trash do not tell which original came first.
    originals.sort();
    EXPECT_EQ(originals, (QStringList{cache("com.example.Tool"), config("com.example.Tool")}));
    // The contents moved whole; what the link led to is untouched.
    EXPECT_TRUE(QFileInfo::exists(trashFiles("com.example.Tool/blobs/1")) || QFileInfo::exists(trashFiles("com.example.Tool.2/blobs/1")));
    EXPECT_TRUE(QFileInfo::exists(outside->path() + "/precious"));
    EXPECT_TRUE(QFileInfo(data("com.example.Tool")).isSymLink());

    // Where GLib's Trash listing works, it sees them too.
    QProcess gio;
    gio.start("gio", {"trash", "--list"});
    // If gio is missing, too slow or ends with an error, the comparison is skipped and the test
    // still passes; the checks above do not depend on it.
    if (gio.waitForFinished(scaledWaitMs(10000)) && gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0) {
        const QString listing = QString::fromUtf8(gio.readAllStandardOutput());
        EXPECT_TRUE(listing.contains(config("com.example.Tool"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(cache("com.example.Tool"))) << listing.toStdString();
    }
}

// The entry lies in the one folder that services() searches for applications. Being installed
// takes away the preselection and adds a sentence, but both folders are still offered.
TEST_F(LeftoversTest, AnApplicationStillInstalledHasNothingPreselected) {
    writeFile(data("applications/com.example.Tool.desktop"), "[Desktop Entry]\nType=Application\nName=Example Tool\n");
    make();
    manager->scanLeftovers(tool);
    settle();
    EXPECT_EQ(manager->candidates().size(), 2);
    EXPECT_TRUE(manager->selected().isEmpty());
    EXPECT_EQ(manager->message(), "Found 2 associated locations. Click Delete to move them to Trash. "
                                  "The application is still installed, so nothing was preselected.");
}

TEST_F(LeftoversTest, StatusAndMessageMadeInOneLanguageReadInTheOtherAfterASwitch) {
    // Two joined sentences with a count, and the monitor's status, all made in English.
    writeFile(data("applications/com.example.Tool.desktop"), "[Desktop Entry]\nType=Application\nName=Example Tool\n");
    make();
    manager->startTrashMonitorIfEnabled();
    // The watch is set up in the background, so the status has to be awaited before the language
    // is switched. Otherwise it could be made in Polish from the start and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return manager->trashMonitorStatus().has_value(); }));
    manager->scanLeftovers(tool);
    settle();
    ASSERT_EQ(manager->trashMonitorStatus(), "App deletion monitoring is active.");

    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    // No new scan is made, so the text must be built again from its parts, count included. Polish
    // needs its own plural form for 2, which a finished English string could not provide.
    EXPECT_EQ(manager->message(), "Znaleziono 2 powiązane lokalizacje. Kliknij Usuń, aby przenieść je do Kosza. "
                                  "Aplikacja jest nadal zainstalowana, więc niczego nie zaznaczono.");
    EXPECT_EQ(manager->trashMonitorStatus(), "Monitor usuwania aplikacji jest aktywny.");
}

TEST_F(LeftoversTest, OneLeftoverIsCountedInTheSingularOfEachLanguage) {
    // Leaves the config folder as the single match. Both sentences change with the count, since
    // "them" has to become "it" as well.
    ASSERT_TRUE(QDir(cache("com.example.Tool")).removeRecursively());
    make();
    manager->scanLeftovers(tool);
    settle();
    ASSERT_EQ(candidatePaths(), QStringList{config("com.example.Tool")});
    EXPECT_EQ(manager->message(), "Found 1 associated location. Click Delete to move it to Trash.");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(manager->message(), "Znaleziono 1 powiązaną lokalizację. Kliknij Usuń, aby przenieść ją do Kosza.");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

TEST_F(LeftoversTest, AnApplicationWithoutLeftoversSaysSo) {
    make();
    // Nothing in the home folder matches this identifier. The message differs from that of an
    // empty location scan, because here an application was looked up and not a set of locations.
    manager->scanLeftovers({"Other", "org.example.Other"});
    settle();
    EXPECT_TRUE(manager->candidates().isEmpty());
    EXPECT_EQ(manager->message(), "No leftovers found in the checked locations. Nothing was removed.");
}

// Applications installed in a folder of XDG_DATA_DIRS, and programs in the folders of PATH,
// read as the program reads them.
class OtherProgramsFoldersTest : public DiskCleanupManagerTest {
protected:
    // Has to run before ApplicationFolders::system() is called, which the test does itself. PATH
    // begins with a folder that does not exist, to show that the search goes on to the next one.
    void SetUp() override {
        saved = qgetenv("XDG_DATA_DIRS");
        savedPath = qgetenv("PATH");
        qputenv("XDG_DATA_DIRS", (tempHome.path() + "/usr/share").toUtf8());
        qputenv("PATH", (tempHome.path() + "/no-such-folder:" + tempHome.path() + "/usr/bin").toUtf8());
    }
    void TearDown() override {
        // A null value means that the variable was not set, which differs from set but empty. It
        // is removed again in that case, so later tests see the environment as it was.
        if (saved.isNull()) qunsetenv("XDG_DATA_DIRS");
        else qputenv("XDG_DATA_DIRS", saved);
        qputenv("PATH", savedPath);
    }
    void install(const QString& id, const QByteArray& lines) {
        writeFile(tempHome.path() + "/usr/share/applications/" + id + ".desktop",
                  "[Desktop Entry]\nType=Application\n" + lines);
    }
    // A program in a folder of PATH, without a desktop entry; a file that is no program when not executable.
    void installProgram(const QString& name, bool executable = true) {
        // The file is written first and its permissions are then replaced, so the executable flag
        // is the sole difference between a program and a plain file here.
        const QString path = tempHome.path() + "/usr/bin/" + name;
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
    }
    QByteArray saved;
    QByteArray savedPath;
};

TEST_F(OtherProgramsFoldersTest, FoldersOfInstalledProgramsAreNeverOfferedAndWordMatchesAreNotPreselected) {
    // The entries cover the ways a name can be claimed: identifier, window class, a quoted Exec
    // path containing a space, the last part of an identifier, and a command that follows env and
    // a variable assignment.
    install("google-chrome", "Name=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\nStartupWMClass=Google-chrome\n");
    install("org.example.Editor", "Name=Editor\nExec=\"/opt/my editor/bin/code\" --new-window %F\n");
    install("org.gnome.Maps", "Name=Maps\nExec=gnome-maps\n");
    install("com.example.Notes", "Name=Notes\nExec=env GDK_BACKEND=x11 /usr/bin/obsidian %u\nStartupWMClass=Slack\n");
    install("org.example.Reinstalled", "Name=Reinstalled\nExec=reinstalled\n");
    installProgram("git");
    installProgram("README", false);
    // The folders differ in name but not in size, so candidates are ordered by path. Several
    // differ from an installed name in letter case alone, such as cache/Git against the program
    // git.
    for (const QString& folder : {config("git"), cache("Git"), config("com.example.git"), config("google-chrome"), cache("code"),
                                  config("readme"), config("com.example.readme"),
                                  data("com.visualstudio.code"), data("maps"), config("obsidian"), config("Slack"),
                                  config("Example Tool"), config("Obsidian"), config("Reinstalled"),
                                  cache("org.example.Reinstalled")})
        writeFile(folder + "/f", QByteArray(5000, 'x'));

    struct Candidate {
        QString path;
        bool selected;
        QString caution;  // the reason shown, none when tied by the full identifier
    };
    const QString word = "Matched only by the word “%1” of the app's identifier. This folder may belong to another "
                         "program, so it was not selected.";
    const QString name = "Matched only by the app name “%1”. This folder may belong to another program, so it was not "
                         "selected.";
    struct Case {
        const char* what;
        TrashedApplication removed;
        QList<Candidate> offered;  // in the manager's order (sizes are equal: the table's order)
    };
    // Take the first row: config/git matches the last word and cache/Git the name, but the program
    // git on PATH claims both, so com.example.git alone remains and is preselected. In the last
    // row the application is installed itself: its entry does not hide its own folders, yet
    // nothing is selected. The folder Reinstalled fits both the word and the name there, and the
    // caution cites the word.
    const Case cases[] = {
        {"a program on PATH without an entry, by the identifier's last word and by the name in another case",
         {"Git", "com.example.git"}, {{config("com.example.git"), true, {}}}},
        {"a file on PATH that is no program claims nothing",
         {"Readme Viewer", "com.example.readme"},
         {{config("com.example.readme"), true, {}}, {config("readme"), false, word.arg("readme")}}},
        {"a name that an installed browser's identifier and window class claim",
         {"google-chrome", "com.example.Fake"}, {}},
        {"a word that an installed program's Exec claims, even quoted",
         {"Code", "com.visualstudio.code"}, {{data("com.visualstudio.code"), true, {}}}},
        {"a word that a part of an installed identifier claims", {"Maps", "com.example.maps"}, {}},
        {"words claimed through env and a window class", {"Obsidian", "md.obsidian.obsidian"}, {}},
        {"a name seen nowhere else", {"Example Tool", "org.example.Tool"},
         {{config("Example Tool"), false, name.arg("Example Tool")}}},
        {"a one-word identifier", {"Slack", "Slack"}, {}},
        {"the reviewed application's own entry claims nothing", {"Reinstalled", "org.example.Reinstalled"},
         {{cache("org.example.Reinstalled"), false, {}}, {config("Reinstalled"), false, word.arg("Reinstalled")}}},
    };
    LiveDiskCleanupManager::Services s = services();
    // Undoes the narrowing made in services(), so that the folders come from the variables set in
    // SetUp(). That is also why the manager is built here and not through make().
    s.applications = ApplicationFolders::system();
    manager = std::make_unique<LiveDiskCleanupManager>(s);
    for (const Case& c : cases) {
        // The same manager serves all rows, so a row also fails if candidates or selection of the
        // one before it were left over.
        manager->scanLeftovers(c.removed);
        settle();
        QList<Candidate> offered;
        for (const CleanupCandidate& candidate : manager->candidates())
            offered.append({candidate.path, manager->selected().contains(candidate.path),
                            candidate.caution ? candidate.caution->text() : QString()});
        // Stops on a difference in length before the loop reads both lists by the same index.
        ASSERT_EQ(offered.size(), c.offered.size()) << c.what;
        for (qsizetype i = 0; i < offered.size(); ++i) {
            EXPECT_EQ(offered[i].path, c.offered[i].path) << c.what;
            EXPECT_EQ(offered[i].selected, c.offered[i].selected) << c.what;
            EXPECT_EQ(offered[i].caution, c.offered[i].caution) << c.what;
        }
    }
}

TEST_F(DiskCleanupManagerTest, MoveOutcomesAreCountedAndReportedInOrder) {
    writeFile(cache("moves/f"), QByteArray(30000, 'm'));
    writeFile(cache("refused/f"), QByteArray(20000, 'r'));
    writeFile(cache("turns-into-link/f"), "x");
    // Set before make(), which copies it. One path is refused without touching the disk; the other
    // two go through the real move.
    moveOverride = [this](const QString& path) -> std::optional<FreedesktopTrash::Result> {
        if (path == cache("refused")) return FreedesktopTrash::Result{FreedesktopTrash::Outcome::permissionDenied, {}, EACCES};
        return std::nullopt;
    };
    storeTargets({target("~/.cache/*")});
    make();
    manager->scan();
    settle();
    ASSERT_EQ(manager->candidates().size(), 3);

    // Nothing selected: nothing happens, not even a message.
    manager->moveSelectionToTrash();
    EXPECT_FALSE(manager->busy());
    EXPECT_FALSE(manager->message().has_value());

    manager->setSelected({cache("moves"), cache("refused"), cache("turns-into-link")});
    // Meanwhile one of them became a link into a system folder.
    QDir(cache("turns-into-link")).removeRecursively();
    makeLink("/usr/share", cache("turns-into-link"));
    // The selection still names the path as it was scanned, a folder. The move has to look at what
    // is there now, and it leaves the link and its destination alone.
    manager->moveSelectionToTrash();
    settle();

    // One outcome for each path, in a fixed order: moves was moved, refused was skipped for lack
    // of permission, and turns-into-link failed.
    EXPECT_EQ(manager->message(),
              "Moved to Trash: 1. Skipped 1 (no permission to move them, e.g. they belong to another user). Change "
              "their permissions or click the folder icon to delete in the file manager. Failed to move: 1.");
    // What could not be moved stays listed, but the selection is emptied. Another attempt
    // therefore needs a new selection, as made below.
    EXPECT_EQ(candidatePaths(), (QStringList{cache("refused"), cache("turns-into-link")}));
    EXPECT_TRUE(manager->selected().isEmpty());
    EXPECT_TRUE(manager->showFullDiskAccessHint());
    EXPECT_TRUE(QFileInfo(cache("turns-into-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists("/usr/share"));

    // A move in which nothing succeeds still starts with the moved count.
    manager->setSelected({cache("refused")});
    manager->moveSelectionToTrash();
    settle();
    // The refusal is still in force, so the counts are 0 and 1. Leaving out the zero would make
    // the report start with the skipped part.
    EXPECT_TRUE(manager->message()->startsWith("Moved to Trash: 0. Skipped 1"));
}

TEST_F(DiskCleanupManagerTest, DisplayPaths) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/a/.cache/com.example.x", "~/.cache/com.example.x"},
        {"/home/a/Projects/cache", "~/Projects/cache"},
        {"/srv/data/cache", "cache"},
        {"/home/ab/x", "x"},
    };
    // Within the home folder the prefix becomes a tilde, and elsewhere the last component alone is
    // shown. The row /home/ab/x begins with the same characters as /home/a but is not inside it,
    // so comparing text without the following slash would give a wrong path.
    for (const auto& c : cases)
        EXPECT_EQ((CleanupCandidate{c.path, 1, false, {}}.displayPath("/home/a")), c.shown) << c.path;
}

TEST_F(DiskCleanupManagerTest, MonitorSwitchStoresTheChoiceAndReportsWhetherTheWatchRuns) {
    QDir().mkpath(data("applications"));
    language.defaults.setBool(kMonitor, false);
    make();
    manager->startTrashMonitorIfEnabled();
    // Without this wait the count of 0 could merely mean that the background work had not reached
    // the watch yet.
    manager->trashMonitor().waitForIdle();
    EXPECT_EQ(events->watches.size(), 0);

    manager->setTrashMonitorEnabled(true);
    EXPECT_EQ(language.defaults.boolean(kMonitor), true);
    EXPECT_FALSE(manager->trashMonitorStatus().has_value());  // not before the watch runs
    ASSERT_TRUE(waitUntil([&] { return manager->trashMonitorStatus().has_value(); }));
    EXPECT_EQ(manager->trashMonitorStatus(), "App deletion monitoring is active.");
    EXPECT_EQ(events->activeCount(), 1);
    EXPECT_EQ(events->watches.first()->latencyMs, 500);

    manager->setTrashMonitorEnabled(false);
    // Checked without waiting: switching off removes the watch and the status before the call
    // returns.
    EXPECT_EQ(events->activeCount(), 0);
    EXPECT_EQ(language.defaults.boolean(kMonitor), false);
    EXPECT_FALSE(manager->trashMonitorStatus().has_value());

    // The system refuses the watch (inotify limits): the status says so.
    events->refuse = true;
    manager->setTrashMonitorEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager->trashMonitorStatus().has_value(); }));
    EXPECT_TRUE(manager->trashMonitorStatus()->startsWith("App deletion monitoring could not start"));
    // A failed start does not change the user's choice, so the switch stays on while the status
    // explains that nothing is being watched.
    EXPECT_TRUE(manager->trashMonitorEnabled());

    // A later start tries again; stopping at the end keeps the choice.
    events->refuse = false;
    // The choice is already on, yet setting it again has to start the watch anew rather than
    // return early because nothing changed.
    manager->setTrashMonitorEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return events->activeCount() == 1; }));
    // Waits for the exact text, since the failure text from the earlier attempt may still be there
    // and a check for any status would pass too soon.
    ASSERT_TRUE(waitUntil([&] { return manager->trashMonitorStatus() == "App deletion monitoring is active."; }));
    // Differs from switching off: the watch ends, but the stored choice stays true, so the next
    // start of the program begins watching again.
    manager->stopTrashMonitor();
    EXPECT_EQ(events->activeCount(), 0);
    EXPECT_TRUE(manager->trashMonitorEnabled());
    EXPECT_EQ(language.defaults.boolean(kMonitor), true);
}

}  // namespace

namespace {

TEST(DiskCleanupInDevelopmentPreview, ReadsAndStoresNothing) {
    ScopedTempHome tempHome;
    ScopedLanguage language("en");
    language.defaults.setBool(LiveDiskCleanupManager::kTrashMonitorEnabledKey, false);
    // Taken after the test's own setBool(), so any later difference comes from the manager.
    const int writes = language.defaults.writes;
    FeatureFactory factory;
    // The argument true asks for the preview variant. It answers with the monitor on although
    // false is stored, and both setters below must leave the write count unchanged.
    auto manager = factory.makeDiskCleanupManager(true);
    EXPECT_TRUE(manager->trashMonitorEnabled());  // the stored choice is not read
    manager->setTargets({});
    manager->setTrashMonitorEnabled(false);
    EXPECT_EQ(language.defaults.writes, writes);
}

}  // namespace
