/*
 * Checks which changes in the application folders and the Trash are reported as removed
 * applications. Most tests change real files and then hand the monitor a batch of fake file
 * events, so they decide when it looks and which paths it is told about; two use real inotify. The
 * monitor works in the background: start() waits for its first listing, and changed() waits for
 * the refresh and then delivers the queued reports. What is reported depends on that first listing
 * and on what earlier batches have shown, so the order of steps within a test matters.
 */
#include "cleanup/TrashApplicationMonitor.h"
#include "cleanup/CleanupFixture.h"
#include "cleanup/FreedesktopTrash.h"
#include "platform/FileEvents.h"
#include "support/FakeFileEvents.h"
#include "support/ScopedLanguage.h"

#include <QThread>

#include <sys/stat.h>

namespace {

// The Polish name is a decoy: the tests run in English and expect the plain Name, so a report
// reading Nazwa would be wrong.
QByteArray entry(const QString& name, const QString& type = "Application") {
    return ("[Desktop Entry]\nType=" + type + "\nName=" + name + "\nName[pl]=Nazwa\nExec=/bin/true\n").toUtf8();
}

class TrashApplicationMonitorTest : public CleanupHomeTest {
protected:
    // The folders are made before a monitor starts, because it watches those it finds at that
    // moment.
    void SetUp() override {
        folders.desktopEntryFolders = {data("applications"), systemApps};
        folders.appImageFolder = home() + "/Applications";
        folders.trashFolder = data("Trash");
        QDir().mkpath(data("applications"));
        QDir().mkpath(systemApps);
        QDir().mkpath(folders.appImageFolder);
        QDir().mkpath(data("Trash/info"));
        QDir().mkpath(data("Trash/files"));
    }
    // Sets the callbacks before starting, so no report or start result can be missed, then waits
    // for the result. A test that starts a second time must clear started first, or the old value
    // would end the wait at once.
    void start(TrashApplicationMonitor& monitor) {
        monitor.onNewApplication = [this](const TrashedApplication& app) {
            reports << app;
            // Once false it stays false, so one check at the end of a test covers every report.
            onMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        monitor.onStarted = [this](const std::optional<LocalizedText>& failure) {
            started = failure ? failure->current() : QStringLiteral("ok");
        };
        monitor.start();
        ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }));
    }
    // One batch of file events (none named: events were lost), and its refresh brought to the
    // main thread.
    void changed(TrashApplicationMonitor& monitor, const QStringList& paths = {}) {
        ASSERT_TRUE(events->report(paths));
        // The order matters: the background work must finish before the event loop is run, or its
        // report would not be queued yet.
        monitor.waitForIdle();
        QCoreApplication::processEvents();
    }
    // Uses the real Trash code, so the monitor meets an item together with the record that goes
    // with it.
    void trash(const QString& path) {
        ASSERT_EQ(FreedesktopTrash(data("Trash")).moveToTrash(path).outcome, FreedesktopTrash::Outcome::moved);
    }

    ScopedLanguage language{"en"};
    const QString systemApps = tempHome.path() + "/usr/share/applications";
    ApplicationFolders folders;
    std::shared_ptr<FakeFileEvents> events = std::make_shared<FakeFileEvents>();
    QList<TrashedApplication> reports;
    bool onMainThread = true;
    QString started;
};

TEST_F(TrashApplicationMonitorTest, ReportsRemovedAndTrashedApplicationsOnce) {
    writeFile(data("applications/com.example.Tool.desktop"), entry("Example Tool"));
    writeFile(data("applications/org.example.Mover.desktop"), entry("Mover"));
    // Twice has an entry in both folders, so trashing one copy leaves the application installed.
    writeFile(data("applications/org.example.Twice.desktop"), entry("Twice"));
    writeFile(systemApps + "/org.example.Twice.desktop", entry("Twice"));
    writeFile(systemApps + "/org.example.Gone.desktop", entry("Gone"));
    // The version and architecture are cut from the file name, so this one is reported as plain
    // Obsidian.
    writeFile(folders.appImageFolder + "/Obsidian-1.4.16-x86_64.AppImage", "ELF");
    // Lies outside the watched folders, so the monitor can learn of it only when it turns up in
    // the Trash.
    writeFile(home() + "/Downloads/Thing.AppImage", "ELF");
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);
    EXPECT_EQ(started, "ok");
    EXPECT_TRUE(monitor.isWatching());
    // Only the folders' own entries count: a Trash holding large trees costs one watch.
    EXPECT_EQ(events->watches.first()->folders, (QStringList{data("applications"), systemApps, folders.appImageFolder,
                                                             data("Trash/files"), data("Trash/info")}));
    EXPECT_TRUE(events->watches.first()->entriesOnly);

    struct Step {
        const char* what;
        std::function<void()> act;
        QList<TrashedApplication> reported;
    };
    // The steps share one monitor and build on each other. An application counts as removed when
    // its last entry disappears or when it newly appears in the Trash with no copy left. Moving an
    // entry, installing one and emptying the Trash therefore report nothing.
    const QList<Step> steps = {
        {"an entry deleted", [&] { QFile::remove(systemApps + "/org.example.Gone.desktop"); }, {{"Gone", "org.example.Gone"}}},
        {"an entry trashed: gone from its folder and new in the Trash",
         [&] { trash(data("applications/com.example.Tool.desktop")); }, {{"Example Tool", "com.example.Tool"}}},
        {"an entry moved to another folder",
         [&] { QFile::rename(data("applications/org.example.Mover.desktop"), systemApps + "/org.example.Mover.desktop"); }, {}},
        {"one of two copies trashed", [&] { trash(data("applications/org.example.Twice.desktop")); }, {}},
        {"an AppImage removed",
         [&] { QFile::remove(folders.appImageFolder + "/Obsidian-1.4.16-x86_64.AppImage"); }, {{"Obsidian", "Obsidian"}}},
        {"an AppImage trashed from elsewhere", [&] { trash(home() + "/Downloads/Thing.AppImage"); }, {{"Thing", "Thing"}}},
        {"an application installed", [&] { writeFile(systemApps + "/org.example.New.desktop", entry("New")); }, {}},
        {"the Trash emptied", [&] { QDir(data("Trash")).removeRecursively(); QDir().mkpath(data("Trash/info")); }, {}},
    };
    for (const Step& step : steps) {
        reports.clear();
        step.act();
        // No paths are given, as after lost events, so the monitor has to compare full listings.
        // Tool is gone from one folder and new in another in the same batch, and must still be
        // reported once.
        changed(monitor);
        EXPECT_EQ(reports, step.reported) << step.what;
    }
    EXPECT_TRUE(onMainThread);
}

TEST_F(TrashApplicationMonitorTest, WhatIsNoApplicationIsNeverReported) {
    // Each entry up to Deleted has one reason not to count: it is Tolvane's own, its name starts
    // with a dot, its type is Link, its suffix has a capital D, it lies in a subfolder, or it says
    // Hidden=true.
    writeFile(data("applications/tolvane.desktop"), entry("Tolvane"));
    writeFile(data("applications/.hidden.desktop"), entry("Hidden"));
    writeFile(data("applications/org.example.Link.desktop"), entry("Link", "Link"));
    writeFile(data("applications/org.example.Case.Desktop"), entry("Case"));
    writeFile(data("applications/kde/org.example.Nested.desktop"), entry("Nested"));
    // The extra line lands in the same group as the others, since entry() ends with a newline and
    // opens no second group.
    writeFile(data("applications/org.example.Deleted.desktop"), entry("Deleted") + "Hidden=true\n");
    writeFile(data("applications/org.example.Same.desktop"), entry("Same"));
    writeFile(systemApps + "/org.example.Same.desktop", entry("Same"));
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);

    for (const char* name : {"tolvane.desktop", ".hidden.desktop", "org.example.Link.desktop", "org.example.Case.Desktop",
                                "kde/org.example.Nested.desktop", "org.example.Deleted.desktop"})
        QFile::remove(data(QString("applications/") + name));
    QFile::remove(data("applications/org.example.Same.desktop"));
    QFile::remove(systemApps + "/org.example.Same.desktop");
    // The removals reach the monitor as a single batch, so both copies of Same are already gone
    // when it looks.
    changed(monitor);
    // Only the two copies of Same, gone together, once.
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"Same", "org.example.Same"}}));
}

TEST_F(TrashApplicationMonitorTest, NothingIsReportedAfterStopAndChangesWhileStoppedNeverAre) {
    writeFile(data("applications/org.example.A.desktop"), entry("A"));
    writeFile(data("applications/org.example.B.desktop"), entry("B"));
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);
    monitor.stop();
    EXPECT_FALSE(monitor.isWatching());
    // Stopping must also give up the watch on the file events, not just silence the reports.
    EXPECT_EQ(events->activeCount(), 0);
    // Removed while nothing watches, so this must not surface later either.
    QFile::remove(data("applications/org.example.A.desktop"));

    // Without this, start() would see the ok of the first start and return before the new listing
    // is done.
    started.clear();
    start(monitor);  // the new baseline no longer has A
    QFile::remove(data("applications/org.example.B.desktop"));
    changed(monitor);
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"B", "org.example.B"}}));
}

TEST_F(TrashApplicationMonitorTest, WithoutAnyFolderTheMonitorStaysStoppedUntilAStartFindsOne) {
    // None of these folders is made, so the monitor has nothing to watch.
    ApplicationFolders missing;
    missing.desktopEntryFolders = {tempHome.path() + "/nowhere/applications"};
    missing.appImageFolder = tempHome.path() + "/nowhere/Applications";
    missing.trashFolder = tempHome.path() + "/nowhere/Trash";
    TrashApplicationMonitor monitor(events, missing);
    start(monitor);
    EXPECT_EQ(started, "App deletion monitoring is not running: none of the application folders exists.");
    EXPECT_FALSE(monitor.isWatching());

    // One of the folders is enough for a start to succeed. The same monitor is used again, so a
    // failed start must not block a later one.
    QDir().mkpath(missing.appImageFolder);
    started.clear();
    start(monitor);
    EXPECT_EQ(started, "ok");
    EXPECT_TRUE(monitor.isWatching());
}

TEST_F(TrashApplicationMonitorTest, DeletingAnEntryIsReportedOnceThroughInotify) {
    writeFile(data("applications/com.example.Tool.desktop"), entry("Example Tool"));
    writeFile(data("applications/org.example.Marker.desktop"), entry("Marker"));
    // Real inotify here: there is no batch to hand over, and the test has to wait for the reports
    // themselves.
    TrashApplicationMonitor monitor(FileEvents::system(), folders);
    start(monitor);
    ASSERT_EQ(started, "ok");

    QFile::remove(data("applications/com.example.Tool.desktop"));
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    // Reports keep their order: a second one about the first removal would come before the marker's.
    QFile::remove(data("applications/org.example.Marker.desktop"));
    // reports cannot be empty at this point, as the wait above has seen the first one, so last()
    // may be called.
    ASSERT_TRUE(waitUntil([&] { return reports.last().desktopId == "org.example.Marker"; }));
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"Example Tool", "com.example.Tool"}, {"Marker", "org.example.Marker"}}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(TrashApplicationMonitorTest, AChangeReadsOnlyTheEntriesItsEventsName) {
    writeFile(data("applications/org.example.Kept.desktop"), entry("Kept"));
    writeFile(home() + "/Downloads/org.example.One.desktop", entry("One"));
    writeFile(home() + "/Downloads/org.example.Two.desktop", entry("Two"));
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);
    const QString files = data("Trash/files/");
    const QString info = data("Trash/info/");

    // The three changes are on disk before the monitor hears of them. A full listing would report
    // them together, so the steps below show that just the named entries are read.
    trash(home() + "/Downloads/org.example.One.desktop");
    trash(home() + "/Downloads/org.example.Two.desktop");
    QFile::remove(data("applications/org.example.Kept.desktop"));
    struct Step {
        const char* what;
        QStringList paths;
        QList<TrashedApplication> reported;
    };
    // The record or the item is enough to find a trashed application, and the other half named
    // later adds nothing. Naming Two twice in one batch still gives one report. Kept has been gone
    // since the start, but it is reported only when its own path is named.
    const QList<Step> steps = {
        {"only One's info file named", {info + "org.example.One.desktop.trashinfo"}, {{"One", "org.example.One"}}},
        {"One named again, as its item", {files + "org.example.One.desktop"}, {}},
        {"Two named through its item, twice", {files + "org.example.Two.desktop", files + "org.example.Two.desktop"},
         {{"Two", "org.example.Two"}}},
        {"an unrelated path", {home() + "/Downloads/x", data("Trash/expunged/y")}, {}},
        {"the removed entry named at last", {data("applications/org.example.Kept.desktop")}, {{"Kept", "org.example.Kept"}}},
    };
    for (const Step& step : steps) {
        reports.clear();
        changed(monitor, step.paths);
        EXPECT_EQ(reports, step.reported) << step.what;
    }

    // Deleted from the Trash for good, then trashed again under the same name: new again.
    QFile::remove(files + "org.example.One.desktop");
    // The item and its record both go, leaving no trace of One in the Trash.
    QFile::remove(info + "org.example.One.desktop.trashinfo");
    reports.clear();
    // This batch reports nothing, but it must make the monitor forget One, or the next trashing
    // would look like an item already known.
    changed(monitor, {files + "org.example.One.desktop", info + "org.example.One.desktop.trashinfo"});
    EXPECT_TRUE(reports.isEmpty());
    writeFile(home() + "/Downloads/org.example.One.desktop", entry("One"));
    trash(home() + "/Downloads/org.example.One.desktop");
    changed(monitor, {files + "org.example.One.desktop"});
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"One", "org.example.One"}}));
}

TEST_F(TrashApplicationMonitorTest, DamagedOrHugeInfoFilesAndOddItemsAreSkippedSafely) {
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);
    const QString files = data("Trash/files/");
    const QString info = data("Trash/info/");
    // The Trash renamed each item; without a usable info file only that name is known.
    const auto item = [&](const QString& name, const QByteArray& infoBytes) {
        // The entry itself is valid and named after its file, so what is reported depends on the
        // info bytes alone.
        writeFile(files + name, entry(name));
        writeFile(info + name + ".trashinfo", infoBytes);
    };
    // The length is given because the first byte is zero, where a plain string would end at once.
    // The item's own name still ends in .desktop, so it is reported as garbage.2.
    item("garbage.2.desktop", QByteArray("\x00\xff\xfe[Trash Info\nPath", 20));
    // The path cannot be decoded, and the item's own name ends in .2 instead of .desktop, so
    // nothing marks it as an application.
    item("badpath.desktop.2", "[Trash Info]\nPath=%%%ZZ/%\nDeletionDate=x\n");
    // Here the record is usable and gives back the original name, so the identifier comes from
    // Path and not from renamed.desktop.3.
    item("renamed.desktop.3", "[Trash Info]\nPath=/home/u/org.example.Renamed.desktop\n");
    writeFile(files + "huge.desktop", entry("Huge"));
    {
        QFile huge(info + "huge.desktop.trashinfo");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 8 << 30 does not fit into a 32-bit int.
        ASSERT_TRUE(huge.resize(qint64(8) << 30));  // sparse: reading it whole would take 8 GiB
    }
    writeFile(files + "waiting.desktop", entry("Waiting"));
    // Opening a pipe for reading normally waits for a writer, and none will come. The monitor has
    // to get past it and fall back on the item's own name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(info + "waiting.desktop.trashinfo").constData(), 0600), 0);
    // Here the item itself is the pipe; it must be passed over without waiting on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(files + "pipe.desktop").constData(), 0600), 0);
    QDir().mkpath(files + "folder.desktop");
    // Has the right suffix but no desktop entry inside, so it must not be reported.
    writeFile(files + "org.example.Binary.desktop", QByteArray(3000, '\0'));

    QStringList paths;
    // QDir::System is needed for the pipe to be listed; without it that case would drop out
    // unnoticed.
    for (const QString& name : QDir(files).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        paths << files + name;
    changed(monitor, paths);
    QStringList reported;
    for (const TrashedApplication& app : std::as_const(reports)) reported << app.desktopId;
    // Sorted because the order of reports within one batch is not what is tested here.
    reported.sort();
    EXPECT_EQ(reported, (QStringList{"garbage.2", "huge", "org.example.Renamed", "waiting"}));

    // The same through a full listing, as after lost events: nothing new, nothing hangs.
    reports.clear();
    // The listing meets the same items again, and the ones already reported must now be known.
    changed(monitor);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(TrashApplicationMonitorTest, TrashingAndDeletingForGoodAreSeenThroughInotify) {
    TrashApplicationMonitor monitor(FileEvents::system(), folders);
    start(monitor);
    ASSERT_EQ(started, "ok");
    writeFile(home() + "/Downloads/org.example.Tool.desktop", entry("Tool"));
    trash(home() + "/Downloads/org.example.Tool.desktop");
    // Waits for the report before the files are deleted, so the monitor has surely seen the item
    // in the Trash.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));

    // Deleted for good; a marker's report shows every event before it was handled.
    QFile::remove(data("Trash/files/org.example.Tool.desktop"));
    // Deleting for good reports nothing, so there is no result to wait for; the marker below
    // serves for that.
    QFile::remove(data("Trash/info/org.example.Tool.desktop.trashinfo"));
    writeFile(home() + "/Downloads/org.example.Marker.desktop", entry("Marker"));
    trash(home() + "/Downloads/org.example.Marker.desktop");
    ASSERT_TRUE(waitUntil([&] { return reports.last().desktopId == "org.example.Marker"; }));
    // The same name trashed again is new again.
    writeFile(home() + "/Downloads/org.example.Tool.desktop", entry("Tool"));
    trash(home() + "/Downloads/org.example.Tool.desktop");
    // The third report can come only if the deletion made the monitor forget the name. If it had
    // not, this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    // Comparing the whole list also shows that the permanent deletion added no report between the
    // other two.
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"Tool", "org.example.Tool"}, {"Marker", "org.example.Marker"},
                                                   {"Tool", "org.example.Tool"}}));
}

}  // namespace
