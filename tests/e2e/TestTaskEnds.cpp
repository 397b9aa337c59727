// The real program ended every way a session can end it while a project task runs: each case on an
// X server and a session bus of its own, which the case may kill (a logout ends both together).
// Whatever the end, no process of the task is left once the program is gone.
#include "core/Project.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString tasksDataDir() { return qEnvironmentVariable("XDG_DATA_HOME") + "/Tolvane"; }

std::optional<qint32> pidIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const qint32 pid = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? std::optional(pid) : std::nullopt;
}

// Gone, or a zombie nobody reaps yet (its process is over).
bool processGone(qint32 pid) {
    if (::kill(pid, 0) != 0) return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

// A helper started for one case that prints where it can be reached on its first line.
class Helper {
public:
    bool start(const QString& program, const QStringList& args) {
        m_process.start(program, args);
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(scaledWaitMs(30000)))
            line += m_process.readAllStandardOutput();
        m_answer = QString::fromUtf8(line).trimmed();
        return !m_answer.isEmpty();
    }
    const QString& answer() const { return m_answer; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(scaledWaitMs(10000));
    }
    ~Helper() {
        if (m_process.state() != QProcess::NotRunning) kill();
    }

private:
    QProcess m_process;
    QString m_answer;
};

// How the program is ended.
enum class End { xServerKilled, busKilled, bothKilled, sighup, sigterm, quitButton };

struct TaskEndCase {
    const char* name;
    End end;
    bool ignoresTerm;  // the task's shell and child ignore SIGTERM
};

class TaskEnds : public ::testing::TestWithParam<TaskEndCase> {
protected:
    ScopedTempHome home;
    Helper xServer;
    Helper bus;
    ProgramRuns runs;
    QList<qint32> leftovers;  // ended here if a check failed
    QByteArray savedDisplay = qgetenv("DISPLAY");
    QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");

    void TearDown() override {
        for (qint32 pid : leftovers)
            if (!processGone(pid)) ::kill(pid, SIGKILL);
        qputenv("DISPLAY", savedDisplay);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        qputenv("QT_QPA_PLATFORM", savedPlatform);
    }
};

}  // namespace

TEST_P(TaskEnds, NoProcessOfARunningTaskOutlivesTheProgram) {
    const TaskEndCase c = GetParam();
    // As a shell leaves it for a program it starts (a runner may have ignored the signal).
    std::signal(SIGHUP, SIG_DFL);
    ASSERT_TRUE(xServer.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}));
    ASSERT_TRUE(bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                          "--address=unix:dir=" + home.path()}));
    // The program, xdotool and gdbus all on this case's own display and bus; the program on X, not
    // offscreen as the runner leaves the tests without a display of theirs.
    qputenv("DISPLAY", ":" + xServer.answer().toLatin1());
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.answer().toLatin1());

    ASSERT_TRUE(writeFinishedOnboarding());
    const QString folder = home.home() + "/watcher";
    QDir().mkpath(folder);
    Project project;
    project.id = QUuid::createUuid();
    project.name = "watcher";
    project.path = folder;
    // A watcher that never ends, with a child of its own; both tell their pids.
    const QString trap = c.ignoresTerm ? "trap '' TERM; " : "";
    project.taskCommands = ProjectTaskCommands{std::nullopt, std::nullopt,
                                               trap + "sleep 600 & echo $! > child.pid; echo $$ > shell.pid; wait"};
    ASSERT_TRUE(writeFileAt(tasksDataDir() + "/projects.json", QJsonDocument(QJsonArray{project.toJson()}).toJson()));

    QProcess* program = runs.start({}, QProcess::ForwardedChannels);
    // The workspace page, opened over the bus once the program listens. No window manager runs: the
    // window is given the focus outright.
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                                   "org.tolvane.Tolvane.Notification", "tolvane.openPreferences", "{'tab': <'Developer'>}"});
        window = visibleWindows("(Ustawienia|Settings)").value(0);
        return !window.isEmpty();
    }, 30000));
    // The lint's Run button: two steps back from the start of the window.
    ASSERT_TRUE(waitUntil([&] {
        runTool("/usr/bin/xdotool", {"windowfocus", "--sync", window});
        runTool("/usr/bin/xdotool", {"key", "--window", window, "shift+Tab", "shift+Tab", "space"});
        return waitUntil([&] { return pidIn(folder + "/child.pid") && pidIn(folder + "/shell.pid"); }, 5000);
    }, 30000)) << "the lint task did not start";
    const qint32 shell = *pidIn(folder + "/shell.pid");
    const qint32 child = *pidIn(folder + "/child.pid");
    leftovers << shell << child;
    ASSERT_FALSE(processGone(shell));
    ASSERT_FALSE(processGone(child));

    const qint32 pid = qint32(program->processId());
    switch (c.end) {
    case End::xServerKilled: xServer.kill(); break;
    case End::busKilled:
        // A bus that goes alone need not end the program; the session's SIGTERM that follows does,
        // with no bus to answer it.
        bus.kill();
        if (program->state() != QProcess::NotRunning) ::kill(pid, SIGTERM);
        break;
    case End::bothKilled:
        bus.kill();
        xServer.kill();
        break;
    case End::sighup: ::kill(pid, SIGHUP); break;
    case End::sigterm: ::kill(pid, SIGTERM); break;
    case End::quitButton: {
        // Without a tray the panel opens in a window of its own; its Quit is its last control.
        QString panel;
        ASSERT_TRUE(waitUntil([&] {
            panel = visibleWindows("Tolvane").value(0);
            return !panel.isEmpty();
        }, 30000));
        runTool("/usr/bin/xdotool", {"windowfocus", "--sync", panel});
        runTool("/usr/bin/xdotool", {"key", "--window", panel, "shift+Tab", "space"});
        break;
    }
    }
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(20000))) << "the program did not end";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_TRUE(processGone(shell)) << "the task's shell outlived the program";
    EXPECT_TRUE(processGone(child)) << "the task's child outlived the program";
}

INSTANTIATE_TEST_SUITE_P(
    HowTheProgramEnds, TaskEnds,
    ::testing::Values(TaskEndCase{"XServerKilled", End::xServerKilled, false},
                      TaskEndCase{"XServerKilledTaskIgnoresTerm", End::xServerKilled, true},
                      TaskEndCase{"BusKilled", End::busKilled, false},
                      TaskEndCase{"BusKilledTaskIgnoresTerm", End::busKilled, true},
                      TaskEndCase{"BothKilled", End::bothKilled, false},
                      TaskEndCase{"BothKilledTaskIgnoresTerm", End::bothKilled, true},
                      TaskEndCase{"Sighup", End::sighup, false},
                      TaskEndCase{"SighupTaskIgnoresTerm", End::sighup, true},
                      TaskEndCase{"Sigterm", End::sigterm, false},
                      TaskEndCase{"SigtermTaskIgnoresTerm", End::sigterm, true},
                      TaskEndCase{"Quit", End::quitButton, false},
                      TaskEndCase{"QuitTaskIgnoresTerm", End::quitButton, true}),
    [](const ::testing::TestParamInfo<TaskEndCase>& info) { return std::string(info.param.name); });
