#include "cleanup/TrashApplicationMonitor.h"
#include "cleanup/CleanupFixture.h"
#include "cleanup/FreedesktopTrash.h"
#include "platform/FileEvents.h"
#include "support/FakeFileEvents.h"
#include "support/ScopedLanguage.h"

#include <QThread>

namespace {

QByteArray entry(const QString& name, const QString& type = "Application") {
    return ("[Desktop Entry]\nType=" + type + "\nName=" + name + "\nName[pl]=Nazwa\nExec=/bin/true\n").toUtf8();
}

class TrashApplicationMonitorTest : public CleanupHomeTest {
protected:
    void SetUp() override {
        folders.desktopEntryFolders = {data("applications"), systemApps};
        folders.appImageFolder = home() + "/Applications";
        folders.trashFolder = data("Trash");
        QDir().mkpath(data("applications"));
        QDir().mkpath(systemApps);
        QDir().mkpath(folders.appImageFolder);
        QDir().mkpath(data("Trash/info"));
    }
    void start(TrashApplicationMonitor& monitor) {
        monitor.onNewApplication = [this](const TrashedApplication& app) {
            reports << app;
            onMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        monitor.onStarted = [this](const std::optional<QString>& failure) { started = failure.value_or("ok"); };
        monitor.start();
        ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }));
    }
    // One batch of file events, and its refresh brought to the main thread.
    void changed(TrashApplicationMonitor& monitor) {
        ASSERT_TRUE(events->report({}));
        monitor.waitForIdle();
        QCoreApplication::processEvents();
    }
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
    writeFile(data("applications/org.example.Twice.desktop"), entry("Twice"));
    writeFile(systemApps + "/org.example.Twice.desktop", entry("Twice"));
    writeFile(systemApps + "/org.example.Gone.desktop", entry("Gone"));
    writeFile(folders.appImageFolder + "/Obsidian-1.4.16-x86_64.AppImage", "ELF");
    writeFile(home() + "/Downloads/Thing.AppImage", "ELF");
    TrashApplicationMonitor monitor(events, folders);
    start(monitor);
    EXPECT_EQ(started, "ok");
    EXPECT_TRUE(monitor.isWatching());
    EXPECT_EQ(events->watches.first()->folders,
              (QStringList{data("applications"), systemApps, folders.appImageFolder, data("Trash/info")}));

    struct Step {
        const char* what;
        std::function<void()> act;
        QList<TrashedApplication> reported;
    };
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
        changed(monitor);
        EXPECT_EQ(reports, step.reported) << step.what;
    }
    EXPECT_TRUE(onMainThread);
}

TEST_F(TrashApplicationMonitorTest, WhatIsNoApplicationIsNeverReported) {
    writeFile(data("applications/tolvane.desktop"), entry("Tolvane"));
    writeFile(data("applications/.hidden.desktop"), entry("Hidden"));
    writeFile(data("applications/org.example.Link.desktop"), entry("Link", "Link"));
    writeFile(data("applications/org.example.Case.Desktop"), entry("Case"));
    writeFile(data("applications/kde/org.example.Nested.desktop"), entry("Nested"));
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
    EXPECT_EQ(events->activeCount(), 0);
    QFile::remove(data("applications/org.example.A.desktop"));

    started.clear();
    start(monitor);  // the new baseline no longer has A
    QFile::remove(data("applications/org.example.B.desktop"));
    changed(monitor);
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"B", "org.example.B"}}));
}

TEST_F(TrashApplicationMonitorTest, WithoutAnyFolderTheMonitorStaysStoppedUntilAStartFindsOne) {
    ApplicationFolders missing;
    missing.desktopEntryFolders = {tempHome.path() + "/nowhere/applications"};
    missing.appImageFolder = tempHome.path() + "/nowhere/Applications";
    missing.trashFolder = tempHome.path() + "/nowhere/Trash";
    TrashApplicationMonitor monitor(events, missing);
    start(monitor);
    EXPECT_EQ(started, "App deletion monitoring is not running: none of the application folders exists.");
    EXPECT_FALSE(monitor.isWatching());

    QDir().mkpath(missing.appImageFolder);
    started.clear();
    start(monitor);
    EXPECT_EQ(started, "ok");
    EXPECT_TRUE(monitor.isWatching());
}

TEST_F(TrashApplicationMonitorTest, DeletingAnEntryIsReportedOnceThroughInotify) {
    writeFile(data("applications/com.example.Tool.desktop"), entry("Example Tool"));
    writeFile(data("applications/org.example.Marker.desktop"), entry("Marker"));
    TrashApplicationMonitor monitor(FileEvents::system(), folders);
    start(monitor);
    ASSERT_EQ(started, "ok");

    QFile::remove(data("applications/com.example.Tool.desktop"));
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    // Reports keep their order: a second one about the first removal would come before the marker's.
    QFile::remove(data("applications/org.example.Marker.desktop"));
    ASSERT_TRUE(waitUntil([&] { return reports.last().desktopId == "org.example.Marker"; }));
    EXPECT_EQ(reports, (QList<TrashedApplication>{{"Example Tool", "com.example.Tool"}, {"Marker", "org.example.Marker"}}));
    EXPECT_TRUE(onMainThread);
}

}  // namespace
