// tolvane-test: display dbus
// The real program quitting while a project task runs, and the development preview.
#include "core/Project.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString dataDir() { return qEnvironmentVariable("XDG_DATA_HOME") + "/Tolvane"; }
QString settingsFilePath() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvane/defaults.json"; }

std::optional<qint32> readPid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const qint32 pid = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? std::optional(pid) : std::nullopt;
}

// Gone, or a zombie nobody reaps yet (its process is over).
bool gone(qint32 pid) {
    if (::kill(pid, 0) != 0) return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

class TaskQuit : public ::testing::Test {
protected:
    ScopedTempHome home;
    ProgramRuns runs;  // ends what is still running before the HOME goes
    QList<qint32> leftovers;  // ended here if a check failed
    void TearDown() override {
        for (qint32 pid : leftovers)
            if (!gone(pid)) ::kill(pid, SIGKILL);
    }
    QProcess* start(const QStringList& args = {}) { return runs.start(args, QProcess::ForwardedChannels); }
};

}  // namespace

// SIGTERM, and SIGHUP as the terminal the program was started from closes.
class TaskQuitOnSignal : public TaskQuit, public ::testing::WithParamInterface<int> {};

TEST_P(TaskQuitOnSignal, ARunningTaskIsCancelledAndTheProgramExitsOnlyAfterItsProcessesAreGone) {
    // As a shell leaves it for a program it starts (a runner may have ignored the signal).
    std::signal(GetParam(), SIG_DFL);
    ASSERT_TRUE(writeFinishedOnboarding());
    const QString folder = home.home() + "/watcher";
    QDir().mkpath(folder);
    Project project;
    project.id = QUuid::createUuid();
    project.name = "watcher";
    project.path = folder;
    // A watcher that never ends, with a child of its own; both tell their pids.
    project.taskCommands = ProjectTaskCommands{std::nullopt, std::nullopt,
                                               "sleep 600 & echo $! > child.pid; echo $$ > shell.pid; wait"};
    ASSERT_TRUE(writeFileAt(dataDir() + "/projects.json", QJsonDocument(QJsonArray{project.toJson()}).toJson()));

    QProcess* program = start();
    // Open the workspace page; the signal is heard once the program has subscribed. The window
    // is the one found then: another look may come while it is not viewable and find none.
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                               "org.tolvane.Tolvane.Notification", "tolvane.openPreferences", "{'tab': <'Developer'>}"});
        window = visibleWindows("(Ustawienia|Settings)").value(0);
        return !window.isEmpty();
    }, 15000));
    // The lint's Run button is the workspace's last control, just before the page's closing
    // permission block: two steps back from the start.
    ASSERT_TRUE(waitUntil([&] {
        runTool("/usr/bin/xdotool", {"windowactivate", "--sync", window});
        runTool("/usr/bin/xdotool", {"key", "--window", window, "shift+Tab", "shift+Tab", "space"});
        // Pressed again only when the page was not ready for the first press.
        return waitUntil([&] { return readPid(folder + "/child.pid") && readPid(folder + "/shell.pid"); }, 5000);
    }, 20000)) << "the lint task did not start";
    const qint32 shell = *readPid(folder + "/shell.pid");
    const qint32 child = *readPid(folder + "/child.pid");
    leftovers << shell << child;
    ASSERT_FALSE(gone(shell));
    ASSERT_FALSE(gone(child));

    ::kill(qint32(program->processId()), GetParam());
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(10000)));
    EXPECT_TRUE(gone(shell)) << "the task's shell outlived the program";
    EXPECT_TRUE(gone(child)) << "the task's child outlived the program";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TaskQuitOnSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGHUP ? "Sighup" : "Sigterm");
                         });

TEST_F(TaskQuit, TheDevelopmentPreviewShowsItsWindowsAndStoresNothing) {
    QProcess* program = start({"--dev-ui"});
    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - (Panel deweloperski|Dev Panel)").isEmpty(); }, 15000));
    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - Development").isEmpty(); }, 15000));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(10000)));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(settingsFilePath()));
    EXPECT_FALSE(QFile::exists(dataDir() + "/projects.json"));
}
