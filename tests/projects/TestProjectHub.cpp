// The hub's project list, its storage, the status sync and the project actions, on a fake
// process table and a fake desktop.
#include "core/JsonCoding.h"
#include "core/ProjectDetector.h"
#include "platform/SafeFile.h"
#include "support/HubTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {


// Runs the hub against fakes and checks what it leaves behind. A test builds the hub with
// makeHub(), gives it projects through setProjects() or a file written beforehand, puts processes
// into the fake table and scans, so that the listeners found are matched to projects. Results are
// read from the hub's list, the manager's messages and error marks, the stored file, and the calls
// the fake launcher, opener and terminal recorded. Starts and stops finish later, so settle() has
// to come between an action and the checks on its outcome.
ActivePortProcess listenerAt(qint32 pid, int port, std::optional<QString> cwd) {
    return ActivePortProcess(pid, "node", "node server.js", port, "user1000", "IPv4", std::move(cwd));
}

// The mask drops the file type and keeps the permission bits: a regular file with st_mode 0100600
// gives 0600. A path that cannot be read gives -1, which equals no real mode, so the comparison
// fails visibly.
int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class ProjectHubTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // Messages are compared word for word in English, and the language lives in a shared
        // object, so it is set again before each test.
        LocalizationManager::shared().setLanguage(AppLanguage::English);
    }
    void TearDown() override {
        // Work still in flight is waited for while the hub and its fakes exist, before the base
        // class takes them down. The result is ignored, so a timeout here does not fail the test
        // by itself.
        settle();
        HubTest::TearDown();
    }
    // Reaches through the current hub, so it may be called only between makeHub() and hub.reset().
    ProcessManager& manager() { return *hub->features().projects.processes; }
    FakeProcessRunner& table() { return *factory.processRunner; }
    // Waits until no start, stop, restart or scan of the hub is in flight.
    bool settle() {
        // Without a hub nothing can be in flight. This lets TearDown call settle() in a test that
        // made no hub or has already reset it.
        if (!hub) return true;
        return waitUntil([&] {
            return manager().busyProjects().isEmpty() && manager().busyPIDs().isEmpty() &&
                   hub->features().projects.hub->restartingProjects().isEmpty() && !manager().isScanning();
        });
    }
    // Listeners of the fake table, scanned and matched to the projects.
    void listen(const QList<FakeProcess>& processes) {
        waitUntil([&] { return !manager().isScanning(); });  // a scan of the table as it was
        // Processes are added to those already in the table, not put in their place. A test that
        // wants earlier listeners gone has to remove them itself.
        for (const FakeProcess& p : processes) table().add(p);
        scan();
    }
    QByteArray storedFile() {
        QFile f(projectsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A missing or unparsable file gives an empty list, because the JSON document then holds no
    // array. Entries that do exist must be readable, since the result of fromJson is dereferenced
    // at once.
    QList<Project> storedProjects() {
        QList<Project> result;
        for (const QJsonValue& v : QJsonDocument::fromJson(storedFile()).array())
            result << *Project::fromJson(v.toObject());
        return result;
    }
    // Asks the hub for its list again at each call, so at(0) after an action shows the state that
    // action left. The index is the position in the list and shifts when a project before it is
    // removed.
    const Project& at(int i) const { return hub->features().projects.hub->projects().at(i); }

    std::optional<QString> panelAnswer;
    QList<OpenPanelRequest> panels;
    void answerPanels() {
        // Replaces the panel of the present hub, so it has to be called after makeHub(). Each
        // request is recorded before it is answered, which lets a test check the texts and the
        // start folder even of a cancelled one.
        hub->features().projects.hub->runOpenPanel = [this](const OpenPanelRequest& r) {
            panels << r;
            return panelAnswer;
        };
    }
};

}  // namespace

// ---- storage ---------------------------------------------------------------------------------

TEST_F(ProjectHubTest, AddingAFolderDetectsItAndStoresThePrivateList) {
    QTemporaryDir folder;
    QFile pkg(folder.filePath("package.json"));
    ASSERT_TRUE(pkg.open(QIODevice::WriteOnly));
    pkg.write(R"({"scripts":{"dev":"vite","test":"vitest"}})");
    // Closed by hand because the QFile lives until the end of the test, and the hub must find the
    // written bytes, not ones still in a buffer.
    pkg.close();
    QFile env(folder.filePath(".env"));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write("API_KEY=secret\n");
    env.close();

    AppState& state = makeHub();
    state.features().projects.hub->addProject(folder.path());
    ASSERT_EQ(state.features().projects.hub->projects().size(), 1);
    const Project& p = at(0);
    EXPECT_EQ(p.name, QFileInfo(folder.path()).fileName());
    EXPECT_EQ(p.path, folder.path());
    // No port is written in package.json: 5173 follows from the dev script being "vite", whose
    // usual port it is.
    EXPECT_EQ(p.port, 5173);
    EXPECT_EQ(p.detectedCommand, "npm run dev");
    EXPECT_EQ(p.category, "Web");
    EXPECT_TRUE(p.envVars.isEmpty());  // read again at each launch, never copied into the list
    EXPECT_EQ(p.taskCommands, (ProjectTaskCommands{std::nullopt, "npm run test", std::nullopt}));
    EXPECT_TRUE(p.autoKillOnSleep);
    EXPECT_FALSE(p.isFavorite);
    EXPECT_FALSE(p.customCommand);

    EXPECT_EQ(storedProjects(), state.features().projects.hub->projects());
    EXPECT_FALSE(storedFile().contains("secret"));
    // The list is readable and writable by its owner alone, and its folder can be entered by the
    // owner alone.
    EXPECT_EQ(fileMode(projectsFile()), 0600);
    EXPECT_EQ(fileMode(QFileInfo(projectsFile()).absolutePath()), 0700);
    // Dropping the hub first means that the second one can know the project only from the file.
    hub.reset();
    EXPECT_EQ(makeHub().features().projects.hub->projects().size(), 1);
}

TEST_F(ProjectHubTest, AddingARegisteredPathRenewsItWithoutASecondProject) {
    Project stored = projectAt("/home/u/shop", 3000);
    stored.folderBookmark = QByteArray("old");
    stored.envVars = {{"A", "1"}};
    // Written before makeHub(), so the hub starts with this record as if an earlier run had left
    // it.
    writeProjectsFile(JsonCoding::compact(QJsonArray{stored.toJson()}));
    AppState& state = makeHub();
    // Both marks are set by hand so that the checks below can show that adding the folder again
    // clears them.
    manager().setProjectError(stored.id, true);
    manager().setFolderAccessIssue(stored.id, true);
    state.features().projects.hub->addProject("/home/u/shop");
    ASSERT_EQ(state.features().projects.hub->projects().size(), 1);
    // The copy of the env files an older list kept is gone, from memory and from the file.
    EXPECT_FALSE(storedFile().contains("\"A\":\"1\""));
    // Starting from the stored record makes the comparison cover the id and all other fields too:
    // the renewal may change just the three set here.
    Project expected = stored;
    expected.envVars.clear();
    expected.folderBookmark.reset();
    // Present but holding no command, which is not equal to an absent value.
    expected.taskCommands = ProjectTaskCommands{};  // filled in because it was missing
    EXPECT_EQ(at(0), expected);
    EXPECT_FALSE(manager().projectErrors().contains(stored.id));
    EXPECT_FALSE(manager().folderAccessIssues().contains(stored.id));
    EXPECT_EQ(manager().projectMessages().value(stored.id), "Folder reselected. You can run the project.");
    EXPECT_EQ(storedProjects(), state.features().projects.hub->projects());

    state.features().projects.hub->addProject("/home/u/shop/");  // another spelling of the path is another project
    EXPECT_EQ(state.features().projects.hub->projects().size(), 2);
}

TEST_F(ProjectHubTest, ATruncatedFileIsKeptAsideAndNotOverwritten) {
    const Project a = projectAt("/home/u/a");
    const QByteArray whole = JsonCoding::compact(QJsonArray{a.toJson(), projectAt("/home/u/b").toJson()});
    // Cutting 20 bytes takes away the closing bracket of the array. The first record is still
    // whole, but the document no longer parses, so the hub starts with an empty list instead of a
    // partial one.
    const QByteArray truncated = whole.left(whole.size() - 20);
    writeProjectsFile(truncated);
    AppState& state = makeHub();
    EXPECT_TRUE(state.features().projects.hub->projects().isEmpty());
    // Adding a project saves the list, and that save would destroy the damaged contents if they
    // had not been put aside.
    state.features().projects.hub->addProject("/home/u/new");
    EXPECT_EQ(storedProjects().size(), 1);
    QFile aside(projectsFile() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), truncated);
    EXPECT_EQ(fileMode(aside.fileName()), 0600);

    // A second unreadable file with other contents gets a name of its own.
    hub.reset();
    writeProjectsFile("[");
    makeHub().features().projects.hub->addProject("/home/u/other");  // saves the list
    // The first name is still taken by the earlier damaged file, so a number is appended instead
    // of replacing it.
    QFile second(projectsFile() + ".unreadable.1");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "[");
}

TEST_F(ProjectHubTest, ASaveThatFailsKeepsTheFileAndIsSaidUntilOneSucceeds) {
    const QByteArray before = JsonCoding::compact(QJsonArray{projectAt("/home/u/a").toJson()});
    writeProjectsFile(before);
    AppState& state = makeHub();
    ProjectHub& projects = *state.features().projects.hub;
    EXPECT_FALSE(projects.saveNoticeText());
    {
        // The failure lasts for this block only. It strikes at the flush stage with "no space
        // left", before the new contents have taken the place of the old file.
        SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
        projects.addProject("/home/u/new");
    }
    // Disk and memory differ from here on: the file still holds one project, while the hub goes on
    // with two.
    EXPECT_EQ(storedFile(), before);
    EXPECT_EQ(projects.projects().size(), 2);
    const std::optional<LocalizedText> notice = projects.saveNoticeText();
    ASSERT_TRUE(notice);
    // Both languages have to carry the system's own error text and end with the path of the file,
    // so the user learns the cause and the place.
    for (const QString& text : {notice->en, notice->pl}) {
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(projectsFile())) << text.toStdString();
    }
    EXPECT_NE(notice->en, notice->pl);

    // Any change that saves will do. The whole list is written, not just the changed project, so
    // the one whose save failed reaches the file now and the notice goes.
    projects.toggleFavorite(at(0).id);
    EXPECT_FALSE(projects.saveNoticeText());
    EXPECT_EQ(storedProjects().size(), 2);
}

TEST_F(ProjectHubTest, AMalformedTaskCommandsValueCostsOnlyTheTaskCommands) {
    // Two kinds of damage: an object whose "build" is a number, and a string where an object
    // belongs. Each costs its project the task commands, while the rest of the record and the
    // intact third project load.
    QJsonObject bad = projectAt("/home/u/a").toJson();
    bad.insert("taskCommands", QJsonObject{{"build", 5}});
    QJsonObject notObject = projectAt("/home/u/b").toJson();
    notObject.insert("taskCommands", "npm run build");
    const Project good = projectAt("/home/u/c");
    const QByteArray bytes = JsonCoding::compact(QJsonArray{bad, notObject, good.toJson()});
    writeProjectsFile(bytes);
    AppState& state = makeHub();
    ASSERT_EQ(state.features().projects.hub->projects().size(), 3);
    EXPECT_EQ(at(0).path, "/home/u/a");
    EXPECT_FALSE(at(0).taskCommands);
    EXPECT_FALSE(at(1).taskCommands);
    EXPECT_EQ(at(2), good);
    // Although three projects were loaded, something in the file was dropped, so its exact bytes
    // are kept before a later save can replace them.
    QFile aside(projectsFile() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes);
}

TEST_F(ProjectHubTest, DevelopmentPreviewWritesNoFile) {
    AppState& state = makeHub(/*developmentPreview=*/true);
    // Adding and marking a favourite normally write the list. In a preview both still change it in
    // memory, and the absent file shows that neither was saved.
    state.features().projects.hub->addProject("/home/u/a");
    state.features().projects.hub->toggleFavorite(at(0).id);
    EXPECT_EQ(state.features().projects.hub->projects().size(), 1);
    EXPECT_TRUE(at(0).isFavorite);
    EXPECT_FALSE(QFile::exists(projectsFile()));
}

TEST_F(ProjectHubTest, CommandsFavouritesAndCategories) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/a")});
    const QUuid id = at(0).id;
    // Blank text, newlines included, means no command and is stored as an absent value. " make
    // test " keeps its spaces, as there is something in it.
    state.features().projects.hub->saveProjectCommands(id, "   \n", ProjectTaskCommands{"  ", " make test ", "\n"});
    EXPECT_FALSE(at(0).customCommand);
    EXPECT_EQ(at(0).taskCommands, (ProjectTaskCommands{std::nullopt, " make test ", std::nullopt}));
    // The empty task commands replace the former ones: " make test " is gone afterwards, not
    // merged in.
    state.features().projects.hub->saveProjectCommands(id, " npm start ", {});
    EXPECT_EQ(at(0).customCommand, " npm start ");
    EXPECT_EQ(at(0).taskCommands, ProjectTaskCommands{});
    state.features().projects.hub->toggleFavorite(id);
    // An unknown id changes nothing and is no error. The favourite mark set one line earlier must
    // still stand.
    state.features().projects.hub->toggleFavorite(QUuid::createUuid());
    EXPECT_TRUE(at(0).isFavorite);
    EXPECT_EQ(storedProjects(), state.features().projects.hub->projects());

    // Letter case does not matter, as UVICORN shows, and names match inside longer words:
    // "honestly" contains "nest" and so becomes API. With both nest and docker in a command API
    // wins, and an empty command falls back to Web.
    const QList<QPair<QString, QString>> categories{
        {"uv run python -m UVICORN main:app", "API"}, {"docker compose up", "Docker"},
        {"npm run dev", "Web"},                       {"", "Web"},
        {"nest start && docker", "API"},              {"honestly", "API"},
    };
    for (const auto& [command, category] : categories)
        EXPECT_EQ(ProjectDetector::category(command), category) << command.toStdString();
}

TEST_F(ProjectHubTest, PanelsAddProjectsAndRenewAccessOnlyForTheSameFolder) {
    AppState& state = makeHub();
    answerPanels();
    // panelAnswer has no value yet, so the panel reports a cancel and no project may appear.
    state.features().projects.hub->chooseAndAddProject();  // cancelled
    EXPECT_TRUE(state.features().projects.hub->projects().isEmpty());
    panelAnswer = "/home/u/shop";
    state.features().projects.hub->chooseAndAddProject();
    ASSERT_EQ(state.features().projects.hub->projects().size(), 1);
    EXPECT_EQ(panels.last().buttonText, "Add project");
    EXPECT_FALSE(panels.last().chooseFiles);
    EXPECT_EQ(panels.last().directory, QDir::homePath()) << "not the folder the program was started from";
    const QUuid id = at(0).id;

    panelAnswer = "/home/u/other";
    state.features().projects.hub->reauthorizeProjectFolder(id);
    // The panel opens in the parent, /home/u for /home/u/shop, so that the project folder itself
    // can be picked there.
    EXPECT_EQ(panels.last().directory, "/home/u");
    EXPECT_EQ(panels.last().message, "Select folder \"shop\" to allow the app to read files and run project commands.");
    EXPECT_TRUE(manager().projectErrors().contains(id));
    EXPECT_EQ(manager().projectMessages().value(id),
              "Different folder selected. Select /home/u/shop or add new location as a separate project.");

    // Here the paths are compared in cleaned form: "/home/u/./shop/" is the same folder as
    // "/home/u/shop" and clears the error. The record keeps its old spelling. This is looser than
    // addProject, for which a trailing slash makes another project.
    panelAnswer = "/home/u/./shop/";
    state.features().projects.hub->reauthorizeProjectFolder(id);
    EXPECT_FALSE(manager().projectErrors().contains(id));
    EXPECT_EQ(manager().projectMessages().value(id), "Folder reselected. You can run the project.");
    EXPECT_EQ(state.features().projects.hub->projects().size(), 1);
    EXPECT_EQ(at(0).path, "/home/u/shop");

    // A listener with no known working folder gives no path to register, so this call adds
    // nothing. The next one, from the same process but with a folder, does.
    state.features().projects.hub->addDiscoveredProcessAsProject(listenerAt(5, 3000, std::nullopt));
    state.features().projects.hub->addDiscoveredProcessAsProject(listenerAt(5, 3000, "/srv/api"));
    ASSERT_EQ(state.features().projects.hub->projects().size(), 2);
    EXPECT_EQ(at(1).path, "/srv/api");
}

// ---- status sync -----------------------------------------------------------------------------

TEST_F(ProjectHubTest, SyncMatchesListenersToTheClosestProjectFolder) {
    QTemporaryDir root;
    // The names are chosen for the matching rules: b lies inside a, "app" is a plain text prefix
    // of "app2" without containing it, and link points to real.
    const QString a = root.filePath("a"), b = root.filePath("a/b"), app = root.filePath("app"),
                  app2 = root.filePath("app2"), real = root.filePath("real"), link = root.filePath("link");
    for (const QString& d : {b + "/src", app, app2, real}) ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::link(real, link));

    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt(a, 4000), projectAt(b), projectAt(b), projectAt("/", 9999), projectAt(app),
                       projectAt(link, 5173)});
    // Process 501 works in a/b/src, which lies under both a and a/b. The deeper folder claims it,
    // so a stays stopped although it contains the listener as well.
    listen({fakeProcess(501, 1, "node b.js", {3000}, b + "/src"),
            fakeProcess(502, 1, "node app2.js", {3001}, app2),
            fakeProcess(503, 1, "node real.js", {5173}, real)});
    EXPECT_FALSE(at(0).isRunning);  // A: its only listener lies in B
    EXPECT_TRUE(at(1).isRunning);
    EXPECT_EQ(at(1).activePid, 501);
    EXPECT_EQ(at(1).activePort, 3000);
    EXPECT_FALSE(at(2).isRunning);  // same path: the first in list order wins
    EXPECT_FALSE(at(3).isRunning);  // "/" contains nothing
    EXPECT_FALSE(at(4).isRunning);  // app is not app2
    EXPECT_TRUE(at(5).isRunning);   // registered through a link to the listener's folder
    // app2's listener is claimed by nobody; real's is claimed through the port of the link project.
    const QList<ActivePortProcess> unassigned = state.features().projects.hub->unassignedDevProcesses();
    ASSERT_EQ(unassigned.size(), 1);
    EXPECT_EQ(unassigned.first().pid, 502);
    // Three listeners run: 501 and 503, claimed by projects, and 502, which belongs to none but
    // counts too.
    EXPECT_EQ(state.features().projects.hub->activeDevServersCount(), 3);

    // A listener in A outside B makes A run too.
    listen({fakeProcess(504, 1, "node a.js", {4000}, a)});
    EXPECT_TRUE(at(0).isRunning);

    table().remove(501);
    table().remove(502);
    table().remove(503);
    table().remove(504);
    // Once the listeners are gone, a scan has to clear the pid and the port along with the running
    // mark, so that no project keeps pointing at a dead process.
    scan();
    for (const Project& p : state.features().projects.hub->projects()) {
        EXPECT_FALSE(p.isRunning);
        EXPECT_FALSE(p.activePid);
        EXPECT_FALSE(p.activePort);
    }
}

TEST_F(ProjectHubTest, AListenerWithoutAFolderKeepsOnlyTheRecordedPid) {
    AppState& state = makeHub();
    scan();  // the first scan finds nothing; the recorded pid must survive only what follows
    Project recorded = projectAt("/home/u/shop", 3000);
    // The pid is what ties the project to its listener here: with no folder to compare, process
    // 600 is accepted because the record already names it.
    recorded.activePid = 600;
    Project unrecorded = projectAt("/home/u/blog", 3001);
    state.features().projects.hub->setProjects({recorded, unrecorded});
    FakeProcess a = fakeProcess(600, 1, "node x", {3000});
    // Models a process whose working folder is unknown.
    a.cwd.reset();
    FakeProcess b = fakeProcess(601, 1, "node y", {3001});
    b.cwd.reset();
    listen({a, b});
    EXPECT_TRUE(at(0).isRunning);
    EXPECT_EQ(at(0).activePid, 600);
    EXPECT_EQ(at(0).activePort, 3000);
    // Port 3001 is the project's own, yet a port alone proves nothing when the folder is unknown
    // and no pid was recorded.
    EXPECT_FALSE(at(1).isRunning);
}

TEST_F(ProjectHubTest, AStatusMessageGoesOnceTheServerIsSeenUnlessFailedOrBusy) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/a"), projectAt("/home/u/b")});
    // Both projects get a message, but only the second is marked as failed. When both servers are
    // then seen, the plain status goes and the failure stays readable.
    manager().setProjectMessage(at(0).id, QString("Server stopped."));
    manager().setProjectMessage(at(1).id, QString("Command exited with code 1."));
    manager().setProjectError(at(1).id, true);
    listen({fakeProcess(501, 1, "node a", {3000}, "/home/u/a"), fakeProcess(502, 1, "node b", {3001}, "/home/u/b")});
    EXPECT_FALSE(manager().projectMessages().contains(at(0).id));
    EXPECT_TRUE(manager().projectMessages().contains(at(1).id));

    // A message given while the same servers keep running goes at the next scan too, though
    // that scan finds nothing new.
    manager().setProjectMessage(at(0).id, QString("Started."));
    scan();
    EXPECT_FALSE(manager().projectMessages().contains(at(0).id));
    EXPECT_TRUE(manager().projectMessages().contains(at(1).id));
    EXPECT_TRUE(at(0).isRunning);
    EXPECT_TRUE(at(1).isRunning);
}

TEST_F(ProjectHubTest, AScanThatFoundNothingNewIsHandedBackOnlyWhileTheProjectsWaitForOne) {
    AppState& state = makeHub();
    ProjectHub& projects = *state.features().projects.hub;
    int completed = 0;
    // Counts the scans that are handed back. With state as the context object the connection ends
    // when state is destroyed.
    QObject::connect(&manager(), &ProcessManager::scanCompleted, &state, [&] { ++completed; });
    auto steady = [&] {
        // WhenChanged lets a scan that found nothing new end without being handed back, which is
        // what this test measures.
        manager().scanActivePorts(PortScan::Handover::WhenChanged);
        const bool done = waitUntil([&] { return !manager().isScanning(); });
        // Handles events still queued when the scan ends, so a late scanCompleted is counted
        // before the caller looks at the number.
        QCoreApplication::processEvents();
        return done;
    };
    projects.setProjects({projectAt("/home/u/a")});
    listen({fakeProcess(501, 1, "node a", {3000}, "/home/u/a"), fakeProcess(502, 1, "node b", {3001}, "/home/u/b")});
    ASSERT_TRUE(at(0).isRunning);
    // listen() scans as well, and those scans were counted, so the count starts afresh before the
    // steady one.
    completed = 0;
    ASSERT_TRUE(steady());
    EXPECT_EQ(completed, 0);

    // A message to clear: the next steady scan comes back and clears it, the one after does not.
    manager().setProjectMessage(at(0).id, QString("Started."));
    ASSERT_TRUE(steady());
    EXPECT_FALSE(manager().projectMessages().contains(at(0).id));
    completed = 0;
    ASSERT_TRUE(steady());
    EXPECT_EQ(completed, 0);

    // A project added beside a server already running is matched by the next steady scan.
    projects.setProjects({at(0), projectAt("/home/u/b")});
    // The table has not changed since the last scan, so this one is handed back only because the
    // new project still waits to be matched. Process 502, running from the start, is then assigned
    // to it.
    ASSERT_TRUE(steady());
    EXPECT_TRUE(at(1).isRunning);
    EXPECT_EQ(at(1).activePid, 502);

    // A failed project's message stays until its next start: it keeps no scan coming back.
    manager().setProjectMessage(at(1).id, QString("Command exited with code 1."));
    manager().setProjectError(at(1).id, true);
    completed = 0;
    ASSERT_TRUE(steady());
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(manager().projectMessages().contains(at(1).id));
}

TEST_F(ProjectHubTest, TheRowSaysWhyALaunchGotTheBasicPathUntilTheNextStart) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/shop")});
    const QUuid id = at(0).id;
    const QString note = "Your shell's start-up files did not finish in 10 s: started with the basic PATH.";
    factory.projectLauncher.note = note;
    // The command ends at once with exit code 127, so the manager has an exit message for the note
    // to stand in front of.
    factory.projectLauncher.exitAtOnce = 127;
    ASSERT_TRUE(manager().startProject(at(0)));
    ASSERT_TRUE(settle());
    const auto shown = state.features().projects.hub->serverState(id);
    ASSERT_TRUE(shown.message);
    EXPECT_TRUE(shown.message->startsWith(note + '\n')) << shown.message->toStdString();
    // The shown text is the note, a newline and the manager's message. Skipping note.size() + 1
    // characters leaves exactly that message, which shows that the manager's own text does not
    // hold the note a second time.
    EXPECT_EQ(shown.message->mid(note.size() + 1), manager().projectMessages().value(id));  // once, then the exit

    // Only the note is taken away. The second start still exits at once, so a message may remain,
    // but without the old note.
    factory.projectLauncher.note.clear();
    ASSERT_TRUE(manager().startProject(at(0)));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(state.features().projects.hub->serverState(id).message.value_or(QString()).contains(note));
}

TEST_F(ProjectHubTest, MenuBarTitleByDisplayMode) {
    AppState& state = makeHub();
    VaneSettings settings = state.settings();
    // Stores the mode in the hub's settings before asking for the title, so each call shows the
    // title for that mode on the present processes.
    auto title = [&](MenuBarDisplayMode mode) {
        settings.menuBarDisplayMode = mode;
        state.setSettings(settings);
        return state.features().projects.hub->menuBarTitle();
    };
    EXPECT_EQ(title(MenuBarDisplayMode::smartPort), "");
    EXPECT_EQ(title(MenuBarDisplayMode::portCount), "");

    state.features().projects.hub->setProjects({projectAt("/home/u/a", 3000), projectAt("/home/u/b", 5173), projectAt("/home/u/c")});
    listen({fakeProcess(501, 1, "node a", {3000}, "/home/u/a"), fakeProcess(502, 1, "node b", {5173}, "/home/u/b")});
    // The first running project gives the port and the rest are a count: 3000 and 5173 run, so the
    // title is ":3000 +1". The third project is not running and does not count.
    EXPECT_EQ(title(MenuBarDisplayMode::smartPort), ":3000 +1");
    EXPECT_EQ(title(MenuBarDisplayMode::portCount), " 2");
    EXPECT_EQ(title(MenuBarDisplayMode::iconOnly), "");

    table().remove(501);
    table().remove(502);
    // With the projects' servers removed, the listeners that belong to no project take over: 8000,
    // 8080 and 9000 give ":8000 +2".
    listen({fakeProcess(601, 1, "node x", {8000}, "/srv/x"), fakeProcess(602, 1, "node y", {8080}, "/srv/y"),
            fakeProcess(603, 1, "node z", {9000}, "/srv/z")});
    EXPECT_EQ(title(MenuBarDisplayMode::smartPort), ":8000 +2");
    EXPECT_EQ(title(MenuBarDisplayMode::portCount), " 3");

    // A running first project without any port falls back to the unassigned listeners.
    Project portless = projectAt("/home/u/c");
    // The running mark is set by hand and no scan follows, since a scan would find no listener for
    // this project and clear it.
    portless.isRunning = true;
    state.features().projects.hub->setProjects({portless});
    EXPECT_EQ(title(MenuBarDisplayMode::smartPort), ":8000 +2");
}

// ---- actions ---------------------------------------------------------------------------------

TEST_F(ProjectHubTest, ToggleStartsAndStopsAndIgnoresASecondToggleMeanwhile) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/shop", 3000)});
    const QUuid id = at(0).id;
    // The port the launched server will listen on. Without it the scan after the start would find
    // no listener for the project.
    factory.projectLauncher.ports = {3000};
    state.features().projects.hub->toggleProject(id);
    state.features().projects.hub->toggleProject(id);  // the start runs: ignored
    ASSERT_TRUE(settle());
    EXPECT_EQ(factory.projectLauncher.commands, QStringList{"npm run dev"});
    // The running mark comes from matched listeners, so a scan is needed after the start, and
    // again after the stop, before it can be checked.
    scan();
    EXPECT_TRUE(at(0).isRunning);
    EXPECT_EQ(state.features().projects.hub->menuBarTitle(), ":3000");

    state.features().projects.hub->toggleProject(id);
    ASSERT_TRUE(settle());
    scan();
    EXPECT_FALSE(at(0).isRunning);
    EXPECT_EQ(manager().projectMessages().value(id), "Server stopped.");
    EXPECT_FALSE(manager().hasLaunchedProject(id));
}

TEST_F(ProjectHubTest, RestartStopsThenStartsTheCurrentRecordUnlessTheStopFailed) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/shop", 3000)});
    const QUuid id = at(0).id;

    state.features().projects.hub->restartProject(id);  // not running: simply started
    EXPECT_TRUE(state.features().projects.hub->restartingProjects().contains(id));
    state.features().projects.hub->toggleProject(id);  // restarting: ignored
    ASSERT_TRUE(settle());
    EXPECT_EQ(factory.projectLauncher.commands.size(), 1);

    // The command is changed while the server runs. The restart has to launch "pnpm dev", which
    // shows that it reads the record at that time and not the one of the first start.
    state.features().projects.hub->saveProjectCommands(id, "pnpm dev", {});
    state.features().projects.hub->restartProject(id);
    ASSERT_TRUE(settle());
    EXPECT_EQ(factory.projectLauncher.commands, (QStringList{"npm run dev", "pnpm dev"}));
    EXPECT_TRUE(manager().hasLaunchedProject(id));

    // A server that survives every signal: the stop fails and no start follows.
    const qint32 pid = factory.projectLauncher.servers.last()->pid();
    // The process ignores SIGTERM, cannot be killed and keeps port 3000, so no way of stopping it
    // can succeed.
    table().update(pid, [](FakeProcess& p) {
        p.ignoresTerm = true;
        p.unkillable = true;
        p.ports = {3000};
    });
    state.features().projects.hub->restartProject(id);
    ASSERT_TRUE(settle());
    EXPECT_EQ(factory.projectLauncher.commands.size(), 2);
    EXPECT_TRUE(manager().projectErrors().contains(id));
    // The restarting mark has to go after a failed stop as well, because toggles are ignored while
    // it is set.
    EXPECT_TRUE(state.features().projects.hub->restartingProjects().isEmpty());
}

TEST_F(ProjectHubTest, RemovingARunningProjectStopsItFirstAndKeepsItWhenTheStopFails) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/a", 3000), projectAt("/home/u/b", 3001)});
    // The ids are taken now because positions shift: once a is removed, b is at index 0.
    const QUuid a = at(0).id, b = at(1).id;
    FakeProcess stubborn = fakeProcess(501, 1, "node b", {3001}, "/home/u/b");
    stubborn.ignoresTerm = true;
    stubborn.unkillable = true;
    listen({fakeProcess(500, 1, "node a", {3000}, "/home/u/a"), stubborn});

    // While a task of the project runs, removal is refused outright and is not carried out later:
    // after the mark is cleared it has to be asked for again.
    factory.taskRunner->setBusy(a, true);
    state.features().projects.hub->removeProject(a);  // a build runs: nothing happens
    EXPECT_EQ(state.features().projects.hub->projects().size(), 2);
    factory.taskRunner->setBusy(a, false);

    // Both removals begin with a stop. Process 500 ends and its project goes; 501 survives, so its
    // project stays in the list, marked with the error.
    state.features().projects.hub->removeProject(a);
    state.features().projects.hub->removeProject(b);
    ASSERT_TRUE(settle());
    ASSERT_EQ(state.features().projects.hub->projects().size(), 1);
    EXPECT_EQ(at(0).id, b);
    EXPECT_TRUE(manager().projectErrors().contains(b));
    EXPECT_EQ(storedProjects(), state.features().projects.hub->projects());
    EXPECT_TRUE(table().sent().contains({500, SIGTERM}));
}

TEST_F(ProjectHubTest, UnattendedStopTouchesOnlyOptedInProjectsAndNoStrayListener) {
    AppState& state = makeHub();
    Project shop = projectAt("/home/u/shop", 3000);
    shop.autoKillOnSleep = true;
    Project notebook = projectAt("/home/u/notebook", 8888);  // opted out
    Project idle = projectAt("/home/u/idle", 3005);
    idle.autoKillOnSleep = true;
    state.features().projects.hub->setProjects({shop, notebook, idle});
    // Process 500 holds two ports but is a single process, and 700 belongs to no project. The
    // first shows whether it is signalled twice, the second whether a stray listener is left
    // alone.
    listen({fakeProcess(500, 1, "node shop", {3000, 3001}, "/home/u/shop"),
            fakeProcess(600, 1, "jupyter", {8888}, "/home/u/notebook"),
            fakeProcess(700, 1, "postgres", {5432}, "/srv/db")});
    ASSERT_TRUE(at(0).isRunning);
    ASSERT_TRUE(at(1).isRunning);
    int doneCalls = 0;
    state.features().projects.hub->killAll([&] { ++doneCalls; });
    ASSERT_TRUE(settle());
    QList<qint32> signalled;
    for (const auto& s : table().sent()) signalled << s.pid;
    // Compares the whole list of signals: one signal to 500, no second one for its other port, and
    // none to 600 or 700.
    EXPECT_EQ(signalled, (QList<qint32>{500}));
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(manager().projectMessages().value(at(0).id), "Server stopped.");
    EXPECT_FALSE(manager().projectMessages().contains(at(1).id));
    EXPECT_FALSE(manager().projectMessages().contains(at(2).id));  // not active: not touched
    EXPECT_FALSE(manager().processMessages().contains(700));
}

TEST_F(ProjectHubTest, UnattendedStopWithNothingToStopStillReportsDone) {
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({projectAt("/home/u/notebook", 8888)});
    // The one running server belongs to a project that did not opt in, so there is nothing to
    // stop. The callback must still come once, or a caller waiting for it would never go on.
    listen({fakeProcess(600, 1, "jupyter", {8888}, "/home/u/notebook")});
    int doneCalls = 0;
    state.features().projects.hub->killAll([&] { ++doneCalls; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(table().sent().isEmpty());
}

// A picked browser or terminal runs as its entry says; one no longer installed leaves the address
// to the default browser and the folder to the system's terminal.
TEST_F(ProjectHubTest, PickedBrowserAndTerminalFallBackWhenNoLongerInstalled) {
    AppState& state = makeHub();
    // Spaces and both kinds of quotes show that the path arrives as it is, neither split into
    // words nor changed by quoting.
    const QString odd = "/home/u/my \"odd\" 'app'";
    VaneSettings settings = state.settings();
    settings.browserApplication = "firefox-esr.desktop";
    settings.terminalApplication = "debian-xterm.desktop";
    state.setSettings(settings);
    opener.installed = {"firefox-esr.desktop", "debian-xterm.desktop"};
    // The address is passed on in encoded form, its space as %20, and no folder goes with it. The
    // terminal is the reverse: no address, but a folder to start in.
    state.features().projects.hub->openInBrowser(QUrl("http://localhost:3000/a b"));
    state.features().projects.hub->openInTerminal(odd);
    EXPECT_EQ(opener.calls, (QStringList{"launchEntry firefox-esr.desktop [http://localhost:3000/a%20b] in ",
                                         "launchEntry debian-xterm.desktop [] in " + odd}));
    EXPECT_TRUE(terminal.folders.isEmpty());

    // The settings still name both entries. Only their absence from the installed ones leads to
    // the fallback.
    opener.installed.clear();
    opener.calls.clear();
    state.features().projects.hub->openInBrowser(QUrl("http://localhost:3000"));
    state.features().projects.hub->openInTerminal(odd);
    EXPECT_EQ(opener.calls, QStringList{"openUrl http://localhost:3000"});
    EXPECT_EQ(terminal.folders, QStringList{odd});
}

TEST_F(ProjectHubTest, BrowserEditorTerminalFileManagerAndClipboard) {
    AppState& state = makeHub();
    VaneSettings settings = state.settings();
    settings.defaultBrowser = DefaultBrowserChoice::arc;  // not installed
    state.setSettings(settings);
    state.features().projects.hub->openInBrowser(QUrl("http://localhost:3000"));
    settings.defaultBrowser = DefaultBrowserChoice::chrome;
    state.setSettings(settings);
    opener.installed = {"google-chrome.desktop"};
    state.features().projects.hub->openInBrowser(QUrl("http://localhost:5173"));
    EXPECT_EQ(opener.calls, (QStringList{"openUrl http://localhost:3000",
                                         "openUrlWithApplication google-chrome.desktop http://localhost:5173"}));

    const QString odd = "/home/u/my \"odd\" 'app'";
    state.features().projects.hub->setProjects({projectAt(odd)});
    const QUuid id = at(0).id;
    answerPanels();
    opener.calls.clear();
    // The cancelled panel leaves no editor stored and opens nothing, so the next attempt asks
    // again.
    state.features().projects.hub->openProjectEditor(id);  // no editor yet: the choice first, cancelled
    EXPECT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels.last().chooseFiles);
    EXPECT_EQ(panels.last().buttonText, "Select editor");
    EXPECT_TRUE(opener.calls.isEmpty());
    EXPECT_FALSE(at(0).editorApplicationPath);

    panelAnswer = "/usr/share/applications/code.desktop";
    // One call does both: the picked entry is stored in the project and the folder is opened with
    // it at once.
    state.features().projects.hub->openProjectEditor(id);
    EXPECT_EQ(at(0).editorApplicationPath, *panelAnswer);
    EXPECT_EQ(opener.calls, QStringList{"openFolderWithApplication /usr/share/applications/code.desktop " + odd});
    EXPECT_EQ(storedProjects(), state.features().projects.hub->projects());

    opener.failure = LaunchFailure{LaunchFailure::Reason::noSuchApplication, "/usr/share/applications/code.desktop"};
    state.features().projects.hub->openProjectEditor(id);
    // The failure is reported through the event loop, so pending events are handled before the
    // messages are read.
    drainEvents();
    EXPECT_EQ(panels.size(), 2);  // the stored editor is used without asking
    // Meanwhile the folder opens with the desktop's own choice.
    EXPECT_EQ(opener.calls.last(), "openUrl " + QUrl::fromLocalFile(odd).toString());
    EXPECT_TRUE(manager().projectErrors().contains(id));
    EXPECT_EQ(manager().projectMessages().value(id),
              "Failed to open editor: Application /usr/share/applications/code.desktop does not exist. Select "
              "application again in project session.");

    // gio reports later that it could not start the entry: the same message, not silence.
    opener.failure.reset();
    // Clears the traces of the failure above, so that what is found later can only come from the
    // delayed report.
    manager().setProjectError(id, false);
    manager().setProjectMessage(id, std::nullopt);
    state.features().projects.hub->openProjectEditor(id);
    drainEvents();
    EXPECT_FALSE(manager().projectErrors().contains(id));
    // Both reports name the same folder, so the application has to be compared as well. The one
    // for other.desktop is not about this project's editor, and the message checked below must
    // name code.desktop with its exit status 2.
    emit opener.launchFailed("/usr/share/applications/other.desktop", odd, LaunchFailure{});  // not this editor
    emit opener.launchFailed("/usr/share/applications/code.desktop", odd,
                             LaunchFailure{LaunchFailure::Reason::launcherFailed, "code.desktop", 2});
    drainEvents();
    EXPECT_TRUE(manager().projectErrors().contains(id));
    EXPECT_EQ(manager().projectMessages().value(id),
              "Failed to open editor: gio launch could not start code.desktop (exit status 2). Select application "
              "again in project session.");

    // Without gio no editor opens: the hint says what to install, not to pick another editor.
    opener.failure = LaunchFailure{LaunchFailure::Reason::toolMissing, {}};
    state.features().projects.hub->openProjectEditor(id);
    drainEvents();
    EXPECT_EQ(manager().projectMessages().value(id),
              "Failed to open editor: The gio program was not found. Install gio (the libglib2.0-bin package) and "
              "try again.");
    opener.failure.reset();

    state.features().projects.hub->openInTerminal(odd);
    // The terminal now reports a failure, and the hub makes nothing of it. The second entry in the
    // list shows that the request was still passed on.
    terminal.failure = LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    state.features().projects.hub->openInTerminal(odd);  // ignored
    EXPECT_EQ(terminal.folders, (QStringList{odd, odd}));
    state.features().projects.hub->showInFileManager(odd);
    EXPECT_EQ(opener.calls.last(), "showFolder " + odd);
}
