// tolvane-test: display
// The real program started where no session D-Bus runs (the runner sets no address and keeps no
// bus socket): it starts none, neither itself nor through the libraries it uses, and says in its
// log which features need one.
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// An upper bound only: the sanitizer build of the program takes tens of seconds to start on a loaded
// machine.
constexpr int kStartMs = 60000;

// The bus programs running for this display: an autolaunched bus is started with it in its
// environment, and lives on after the program.
QStringList busProgramsOnThisDisplay() {
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "dbus-launch" && name != "dbus-daemon") continue;
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
            found << QString::fromUtf8(name) + " " + pid;
    }
    return found;
}

TEST(NoSessionBus, TheProgramStartsNoBusAndSaysWhatNeedsOne) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_FALSE(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus"));
    ScopedTempHome home;
    ASSERT_TRUE(writeFinishedOnboarding());
    qputenv("QT_LOGGING_RULES", "tolvane.platform.warning=true");
    ProgramRuns runs;
    QProcess* program = runs.start({}, QProcess::SeparateChannels);
    qunsetenv("QT_LOGGING_RULES");
    QByteArray log;
    ASSERT_TRUE(waitUntil(
        [&] {
            log += program->readAllStandardError();
            return log.contains("and none is started");
        },
        kStartMs))
        << log.toStdString();
    EXPECT_TRUE(log.contains("desktop notifications")) << log.toStdString();
    // Its first window is there: the toolkit, the platform and the features have started, and each
    // of them asked for the bus on the way (Qt's platform plugin first).
    const QString pid = QString::number(program->processId());
    ASSERT_TRUE(waitUntil([&] { return !runTool("xdotool", {"search", "--pid", pid}).isEmpty(); }, kStartMs));
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(busProgramsOnThisDisplay(), QStringList());
}

}  // namespace
