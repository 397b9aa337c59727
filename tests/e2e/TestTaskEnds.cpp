// The real program ended every way a session can end it while a project task runs: each case on an
// X server and a session bus of its own, which the case may kill (a logout ends both together).
// Whatever the end, no process of the task is left once the program is gone.
#include "support/ProgramDriver.h"
#include "support/RunningTask.h"
#include "support/ScopedVariable.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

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
enum class End { xServerKilled, xServerKilledWhileDecoding, busKilled, bothKilled, sighup, sigterm, quitButton };

// A 12-megapixel picture with detail in every row, as a photo has.
bool writeLargeImage(const QString& path) {
    static const char* const kScript = R"(
import struct, sys, zlib
w, h = 4000, 3000
base = bytes(((i * 7) ^ (i >> 5) ^ (i * i >> 9)) & 255 for i in range(6 * w))
rows = b"".join(b"\0" + base[y * 5 % (3 * w):][:3 * w] for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kScript, path});
    return python.waitForFinished(scaledWaitMs(120000)) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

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

    void TearDown() override {
        for (qint32 pid : leftovers)
            if (!processGone(pid)) ::kill(pid, SIGKILL);
    }
};

}  // namespace

TEST_P(TaskEnds, NoProcessOfARunningTaskOutlivesTheProgram) {
    const TaskEndCase c = GetParam();
    // As a shell leaves it for a program it starts (a runner may have ignored the signal).
    std::signal(SIGHUP, SIG_DFL);
    // The accessibility bus the bus starts keeps its socket there: one of the case's own, as the
    // bus of the case before may still be on its way out.
    const QString runtime = home.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.toUtf8().constData());
    ASSERT_TRUE(xServer.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}));
    ASSERT_TRUE(bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                          "--address=unix:dir=" + home.path()}));
    // The program, xdotool and gdbus all on this case's own display and bus; the program on X, not
    // offscreen as the runner leaves the tests without a display of theirs.
    const ScopedVariable display("DISPLAY", (":" + xServer.answer()).toLatin1().constData());
    const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
    const ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.answer().toLatin1().constData());

    RunningWatcher watcher;
    ASSERT_TRUE(startWatcher(runs, home.home() + "/watcher", c.ignoresTerm, watcher));
    QProcess* program = watcher.program;
    const qint32 shell = watcher.shell;
    const qint32 child = watcher.child;
    leftovers << shell << child;

    const qint32 pid = qint32(program->processId());
    switch (c.end) {
    case End::xServerKilled: xServer.kill(); break;
    case End::xServerKilledWhileDecoding: {
        // xclip ends once it has handed the image over: the program's decode of it is under way.
        const QString image = home.path() + "/large.png";
        ASSERT_TRUE(writeLargeImage(image));
        QProcess copier;
        copier.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", image, "-l", "1"});
        ASSERT_TRUE(copier.waitForFinished(scaledWaitMs(60000))) << "the program did not take the image";
        xServer.kill();
        break;
    }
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
    case End::quitButton:
        // Without a tray the panel opens in a window of its own, its Quit at the foot.
        ASSERT_TRUE(pressButton(*program, QString::fromUtf8("Zakończ"), "Quit"));
        break;
    }
    ASSERT_TRUE(program->waitForFinished(scaledWaitMs(20000))) << "the program did not end";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_TRUE(processGone(shell)) << "the task's shell outlived the program";
    EXPECT_TRUE(processGone(child)) << "the task's child outlived the program";
}

INSTANTIATE_TEST_SUITE_P(
    HowTheProgramEnds, TaskEnds,
    ::testing::Values(
        TaskEndCase{"XServerKilled", End::xServerKilled, false},
        TaskEndCase{"XServerKilledWhileAnImageIsDecoded", End::xServerKilledWhileDecoding, false},
        TaskEndCase{"XServerKilledTaskIgnoresTerm", End::xServerKilled, true},
        TaskEndCase{"BusKilled", End::busKilled, false}, TaskEndCase{"BusKilledTaskIgnoresTerm", End::busKilled, true},
        TaskEndCase{"BothKilled", End::bothKilled, false},
        TaskEndCase{"BothKilledTaskIgnoresTerm", End::bothKilled, true}, TaskEndCase{"Sighup", End::sighup, false},
        TaskEndCase{"SighupTaskIgnoresTerm", End::sighup, true}, TaskEndCase{"Sigterm", End::sigterm, false},
        TaskEndCase{"SigtermTaskIgnoresTerm", End::sigterm, true}, TaskEndCase{"Quit", End::quitButton, false},
        TaskEndCase{"QuitTaskIgnoresTerm", End::quitButton, true}),
    [](const ::testing::TestParamInfo<TaskEndCase>& info) { return std::string(info.param.name); });
