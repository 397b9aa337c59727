/*
 * Runs the localhost panel against real processes: small servers are started, found by a real port
 * scan, listed and paged, and one is stopped through its row. The factory puts a real
 * ProcessManager among the hub's fakes, and Listener owns each server from start to kill. The
 * servers must be listening and the projects set before the scan, so that the server in alpha's
 * folder is counted as alpha's and gets no row of its own. Other programs on the machine may
 * listen too, so the checks look only at entries that match this run's folder name.
 */
#include "servers/ProcessManager.h"
#include "projects/views/ProcessManagerPanel.h"
#include "support/HubOnFakes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The hub's fakes, but the machine's own process tools: the scan and the stop are real.
class RealProcessesFactory : public FakeFeatureFactory {
public:
    std::unique_ptr<ProcessManager> makeProcessManager() override {
        auto manager = std::make_unique<ProcessManager>();
        // Ownership goes to the caller; the factory keeps a plain pointer, which is good only
        // while that manager lives.
        processManager = manager.get();
        return manager;
    }
};

// A listener on a free local port, started in a folder as a program named "node".
class Listener {
public:
    explicit Listener(const QString& folder) {
        QDir().mkpath(folder);
        QFile::link("/usr/bin/python3", folder + "/node");
        m_process.setWorkingDirectory(folder);
        // Binding to port 0 lets the system choose a free port. The script prints its pid and port
        // only after listen(), so once the line is read the port already accepts connections.
        // Without the flush the line would stay in Python's buffer, since the output is a pipe,
        // and the wait below would time out.
        m_process.start(folder + "/node",
                        {"-c", "import socket,os\n"
                               "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen(5)\n"
                               "print(os.getpid(), s.getsockname()[1], flush=True)\n"
                               "while True: s.accept()[0].close()\n"});
        // On failure pid and port stay 0, and the test's check of the three ports stops it there.
        if (!m_process.waitForStarted(scaledWaitMs(5000)) || !waitUntil([&] { return m_process.canReadLine(); }, 10000))
            return;
        const QStringList parts = QString::fromUtf8(m_process.readLine()).trimmed().split(' ');
        pid = parts.value(0).toInt();
        port = parts.value(1).toInt();
    }
    ~Listener() {
        m_process.kill();
        m_process.waitForFinished(scaledWaitMs(3000));
    }
    qint32 pid = 0;
    int port = 0;

private:
    QProcess m_process;
};

// Free means that no connection came about; a refusal and a timeout count alike.
bool portFree(int port) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(port));
    return !socket.waitForConnected(scaledWaitMs(1000));
}

}  // namespace

TEST(LocalhostPanelOverARealScan, ListsSearchesPagesAndStops) {
    RealProcessesFactory factory;
    HubOnFakes fakes(false, &factory);
    AppState& state = fakes.state();
    // The random part of the name makes the token unique to this run. Every project path and
    // server folder lies below this one, so a search for the token finds them by path.
    QTemporaryDir base(QDir::tempPath() + "/lhpanel-XXXXXX");
    const QString token = QFileInfo(base.path()).fileName();

    Project alpha, beta;
    alpha.id = QUuid::createUuid();
    alpha.name = "alpha";
    alpha.path = base.path() + "/alpha";
    beta.id = QUuid::createUuid();
    beta.name = "beta";
    beta.path = base.path() + "/beta";
    QDir().mkpath(beta.path);
    // Declared after the temporary folder, so the servers are killed before their working folders
    // are removed.
    Listener inProject(alpha.path), first(base.path() + "/other-one"), second(base.path() + "/other-two");
    ASSERT_TRUE(inProject.port && first.port && second.port);
    state.features().projects.hub->setProjects({beta, alpha});

    RecordingProjectActions actions;
    ProcessManagerPanel panel(state.features().projects.hub, false, {}, &actions);
    panel.show();
    state.features().projects.processes->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return !state.features().projects.processes->isScanning(); }, 20000));
    ASSERT_FALSE(state.features().projects.processes->scanError()) << state.features().projects.processes->scanError()->toStdString();

    // Only this test's entries: projects by name, then the unclaimed listeners by port.
    panel.setQuery(token);
    // The system picked the ports, so which server is listed first is known only now.
    const Listener& low = first.port < second.port ? first : second;
    const Listener& high = first.port < second.port ? second : first;
    QStringList ids;
    for (const LocalhostEntry& e : panel.entries()) ids << e.id();
    EXPECT_EQ(ids, (QStringList{LocalhostEntry{alpha}.id(), LocalhostEntry{beta}.id(),
                                QString("listener-%1-%2").arg(low.pid).arg(low.port),
                                QString("listener-%1-%2").arg(high.pid).arg(high.port)}));

    auto* pageText = panel.findChild<QLabel*>("pageText");
    ASSERT_TRUE(pageText);
    EXPECT_EQ(pageText->text(), "1 / 2");
    // Two projects and two listeners make four entries, so the second page holds just the listener
    // with the higher port.
    panel.findChild<QToolButton*>("nextPage")->click();
    EXPECT_EQ(panel.visibleEntries().size(), 1);
    QWidget* row = panel.findChild<QWidget*>(QString("listener-%1-%2").arg(high.pid).arg(high.port));
    ASSERT_TRUE(row);

    // The row's stop button ends the real listener and frees its port; the page is clamped.
    row->findChild<QToolButton*>("actionButton")->click();
    // Stopping takes time, so the test waits for the list to shrink. Three entries fit on one
    // page: page 1 is gone, the panel falls back to page 0 and the page buttons disappear. On
    // failure the manager's message for the pid is printed.
    ASSERT_TRUE(waitUntil([&] { return panel.entries().size() == 3; }, 20000))
        << state.features().projects.processes->processMessages().value(high.pid).toStdString();
    EXPECT_TRUE(portFree(high.port));
    EXPECT_EQ(panel.page(), 0);
    EXPECT_FALSE(panel.findChild<QWidget*>("pagination"));
    ASSERT_TRUE(panel.lastProcessPID());
    EXPECT_EQ(*panel.lastProcessPID(), high.pid);
    EXPECT_TRUE(panel.findChild<QWidget*>("processNote"));

    // The other server must have survived: it is still found by its port, has its own folder and
    // accepts connections.
    panel.setQuery(QString::number(low.port));
    ASSERT_EQ(panel.entries().size(), 1);
    EXPECT_EQ(panel.entries()[0].listener().cwd, base.path() + "/other-" + QString(&low == &first ? "one" : "two"));
    EXPECT_FALSE(portFree(low.port));
}
