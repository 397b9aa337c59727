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
