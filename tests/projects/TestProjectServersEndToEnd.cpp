// Real project servers started, matched, stopped and restarted through the hub: a login shell
// runs each project's own command in its folder; the machine's lsof, ps and ss tell the rest.
#include "support/HubTest.h"
#include "support/RealServers.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

namespace {

class EndToEnd : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::English);
        factory.realProcesses = true;
    }
    void TearDown() override {
        if (hub) stopProjects();
        for (qint32 pid : outside) ::kill(pid, SIGKILL);
        HubTest::TearDown();
    }
    bool settle(int timeoutMs = 15000) {
        ProcessManager& m = *hub->features().projects.processes;
        return waitUntil(
            [&] { return m.busyProjects().isEmpty() && m.busyPIDs().isEmpty() && hub->features().projects.hub->restartingProjects().isEmpty(); },
            timeoutMs);
    }
    // Scans until the project shows the expected state (the server may need a moment to listen).
    bool scanUntil(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                if (condition()) return true;
                if (!hub->features().projects.processes->isScanning()) hub->features().projects.processes->scanActivePorts();
                return false;
            },
            15000);
    }
    // A project folder whose command starts the server on its own free port.
    Project makeProject(const QString& folder, const QString& registeredPath) {
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::link("/usr/bin/perl", folder + "/node"));
        EXPECT_TRUE(writeFile(folder + "/serve.pl", kServer));
        Project p = projectAt(registeredPath, freePort());
        p.detectedCommand = "./node serve.pl";
        // The server takes its port from the project's .env, read at each launch.
        EXPECT_TRUE(writeFile(folder + "/.env", ("PORT=" + QByteArray::number(*p.port) + "\n").constData()));
        return p;
    }
    const Project& at(int i) const { return hub->features().projects.hub->projects().at(i); }
    // What the last start or stop of each project said, for a failure's message.
    std::string messages() const {
        QStringList lines;
        for (const Project& p : hub->features().projects.hub->projects())
            lines << p.name + ": " + hub->features().projects.processes->projectMessages().value(p.id);
        return lines.join('\n').toStdString();
    }
    // Stops what runs of the test's own projects; stop-all would reach other tests' servers too.
    void stopProjects() {
        for (const Project& p : hub->features().projects.hub->projects())
            if (p.isRunning || hub->features().projects.hub->hasLaunchedProject(p.id))
                hub->features().projects.hub->toggleProject(p.id);
        settle(20000);
    }

    QList<qint32> outside;
};

}  // namespace

TEST_F(EndToEnd, NestedAndLinkedProjectsStartStopAndRestartThroughTheProgram) {
    QTemporaryDir root;
    const QString top = QDir(root.path()).canonicalPath();
    const Project outer = makeProject(top + "/outer", top + "/outer");
    const Project inner = makeProject(top + "/outer/inner", top + "/outer/inner");
    const Project linked = makeProject(top + "/real", top + "/link");
    ASSERT_TRUE(QFile::link(top + "/real", top + "/link"));

    AppState& state = makeHub();
    state.features().projects.hub->setProjects({outer, inner, linked});
    VaneSettings settings = state.settings();
    settings.menuBarDisplayMode = MenuBarDisplayMode::smartPort;
    state.setSettings(settings);

    for (int i = 0; i < 3; ++i) state.features().projects.hub->toggleProject(at(i).id);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(scanUntil([&] { return at(0).isRunning && at(1).isRunning && at(2).isRunning; })) << messages();
    for (int i = 0; i < 3; ++i) {
        const int port = int(*at(i).port);
        EXPECT_EQ(at(i).activePort, port) << i;
        EXPECT_EQ(at(i).activePid, ssListener(port)) << i;  // its own server, not a neighbour's
    }
    // Other tests may run servers of their own meanwhile: those are the unassigned ones.
    const QList<ActivePortProcess> unassigned = state.features().projects.hub->unassignedDevProcesses();
    for (const ActivePortProcess& l : unassigned)
        for (const Project& p : {outer, inner, linked}) EXPECT_NE(l.port, *p.port);
    EXPECT_EQ(state.features().projects.hub->menuBarTitle(), ":" + QString::number(*outer.port) + " +2");
    settings.menuBarDisplayMode = MenuBarDisplayMode::portCount;
    state.setSettings(settings);
    EXPECT_EQ(state.features().projects.hub->menuBarTitle(), " " + QString::number(3 + unassigned.size()));

    // A second start while the launched server runs is refused without a trace.
    EXPECT_FALSE(hub->features().projects.processes->startProject(at(2)));

    // Stop the outer project: its port is freed, the inner one keeps running.
    state.features().projects.hub->toggleProject(at(0).id);
    ASSERT_TRUE(settle());
    EXPECT_EQ(hub->features().projects.processes->projectMessages().value(at(0).id), "Server stopped.");
    EXPECT_EQ(ssListener(int(*outer.port)), 0);
    ASSERT_TRUE(scanUntil([&] { return !at(0).isRunning; })) << messages();
    EXPECT_TRUE(at(1).isRunning);

    // Restart the inner project: a new server on the same port.
    const qint32 before = *at(1).activePid;
    state.features().projects.hub->restartProject(at(1).id);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(hub->features().projects.processes->projectErrors().contains(at(1).id))
        << hub->features().projects.processes->projectMessages().value(at(1).id).toStdString();
    ASSERT_TRUE(scanUntil([&] { return at(1).isRunning && at(1).activePid != before; })) << messages();
    EXPECT_EQ(at(1).activePid, ssListener(int(*inner.port)));
    EXPECT_EQ(ssListener(int(*outer.port)), 0);

    // A server of the outer folder started outside the program: a start finds it running.
    QProcess external;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PORT", QString::number(*outer.port));
    external.setProcessEnvironment(env);
    external.setWorkingDirectory(top + "/outer");
    external.start(top + "/outer/node", {"serve.pl"});
    ASSERT_TRUE(external.waitForStarted(scaledWaitMs(30000)));
    outside << qint32(external.processId());
    ASSERT_TRUE(waitUntil([&] { return ssListener(int(*outer.port)) != 0; }));
    // Read when the start settles: the next scan that sees the project running clears the note.
    QString refusal;
    ASSERT_TRUE(hub->features().projects.processes->startProject(
        at(0), [&, id = at(0).id] { refusal = hub->features().projects.processes->projectMessages().value(id); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(refusal, "Server for this project is already running.");
    EXPECT_FALSE(hub->features().projects.processes->hasLaunchedProject(at(0).id));

    // The outer project's stop reaches the server started outside too: it works in its folder.
    ASSERT_TRUE(scanUntil([&] { return at(0).isRunning && at(0).activePid == external.processId(); })) << messages();
    stopProjects();
    EXPECT_TRUE(waitUntil([&] { return external.state() == QProcess::NotRunning; }));
    for (const Project& p : {outer, inner, linked}) EXPECT_EQ(ssListener(int(*p.port)), 0) << *p.port;
}

TEST_F(EndToEnd, ACommandThatFailsShowsItsExitAndAMissingFolderIsSaidToBeGone) {
    QTemporaryDir root;
    Project failing = projectAt(root.path(), std::nullopt);
    failing.detectedCommand = "echo broken >&2; exit 4";
    Project missing = projectAt(root.filePath("gone"), std::nullopt);
    AppState& state = makeHub();
    state.features().projects.hub->setProjects({failing, missing});
    state.features().projects.hub->toggleProject(failing.id);
    state.features().projects.hub->toggleProject(missing.id);
    ProcessManager& m = *hub->features().projects.processes;
    // The first start reads the login shell's environment, which a loaded machine may hold to its
    // 10 s limit; then the command runs with the basic PATH and fails all the same.
    ASSERT_TRUE(waitUntil([&] { return m.projectErrors().contains(failing.id) && m.projectErrors().contains(missing.id); },
                          30000))
        << messages();
    EXPECT_EQ(m.projectMessages().value(failing.id), "Command exited with code 4. broken");
    EXPECT_TRUE(m.folderAccessIssues().contains(missing.id));
    EXPECT_EQ(m.projectMessages().value(missing.id),
              "The project folder is gone (moved, deleted or its disk unmounted). Choose the folder again.");
}
