// tolvane-test: display dbus
// The real program quitting while a project task runs, and the development preview.
#include "support/ProgramDriver.h"
#include "support/RunningTask.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString dataDir() { return qEnvironmentVariable("XDG_DATA_HOME") + "/Tolvane"; }
QString settingsFilePath() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvane/defaults.json"; }

class TaskQuit : public ::testing::Test {
protected:
    ScopedTempHome home;
    ProgramRuns runs;  // ends what is still running before the HOME goes
    QList<qint32> leftovers;  // ended here if a check failed
    void TearDown() override {
        for (qint32 pid : leftovers)
            if (!processGone(pid)) ::kill(pid, SIGKILL);
    }
};

}  // namespace

// SIGTERM, and SIGHUP as the terminal the program was started from closes.
class TaskQuitOnSignal : public TaskQuit, public ::testing::WithParamInterface<int> {};

TEST_P(TaskQuitOnSignal, ARunningTaskIsCancelledAndTheProgramExitsOnlyAfterItsProcessesAreGone) {
    // As a shell leaves it for a program it starts (a runner may have ignored the signal).
    std::signal(GetParam(), SIG_DFL);
    RunningWatcher watcher;
    ASSERT_TRUE(startWatcher(runs, home.home() + "/watcher", false, watcher));
    QProcess* program = watcher.program;
    const qint32 shell = watcher.shell;
    const qint32 child = watcher.child;
    leftovers << shell << child;

    ::kill(qint32(program->processId()), GetParam());
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(10000)));
    EXPECT_TRUE(processGone(shell)) << "the task's shell outlived the program";
    EXPECT_TRUE(processGone(child)) << "the task's child outlived the program";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

// A login shell whose start-up files take long (a heavy nvm or conda set-up; here they never
// finish): the signal comes while the lint's launch still waits for the environment. The program
// ends without the alert, and neither the task nor the shell reading the environment is left.
TEST_P(TaskQuitOnSignal, ALaunchWaitingForTheLoginShellIsDroppedAndTheProgramEnds) {
    std::signal(GetParam(), SIG_DFL);
    const QString folder = home.home();
    const QByteArray startup =
        "echo $$ > \"$HOME/read-shell.pid\"; sleep 600 & echo $! > \"$HOME/read-child.pid\"; wait\n";
    for (const char* name : {"/.bash_profile", "/.profile", "/.zprofile"})
        ASSERT_TRUE(writeFileAt(folder + name, startup));
    RunningWatcher watcher;
    ASSERT_TRUE(pressRunLint(runs, folder + "/watcher", false, watcher));
    QProcess* program = watcher.program;
    ASSERT_TRUE(waitUntil(
        [&] { return pidInFile(folder + "/read-shell.pid") && pidInFile(folder + "/read-child.pid"); }, 30000))
        << "the environment was not read";
    const qint32 shell = *pidInFile(folder + "/read-shell.pid");
    const qint32 child = *pidInFile(folder + "/read-child.pid");
    leftovers << shell << child;

    ::kill(qint32(program->processId()), GetParam());
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(10000))) << "the program stayed (the tasks alert)";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return processGone(shell) && processGone(child); }, 10000))
        << "the shell reading the environment, or what it started, outlived the program";
    EXPECT_FALSE(pidInFile(folder + "/watcher/shell.pid").has_value()) << "the task started after all";
}

INSTANTIATE_TEST_SUITE_P(Signals, TaskQuitOnSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGHUP ? "Sighup" : "Sigterm");
                         });

TEST_F(TaskQuit, TheDevelopmentPreviewShowsItsWindowsAndStoresNothing) {
    QProcess* program = runs.start({"--dev-ui"}, QProcess::ForwardedChannels);
    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - (Panel deweloperski|Dev Panel)").isEmpty(); }, 15000));
    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - Development").isEmpty(); }, 15000));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(10000)));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(settingsFilePath()));
    EXPECT_FALSE(QFile::exists(dataDir() + "/projects.json"));
}
