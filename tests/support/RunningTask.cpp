/*
 * Starts the real program on a stored project whose lint task keeps running, and presses its Run
 * button. startWatcher calls pressRunLint, which writes the project and settings before the start,
 * opens the preferences and hands over to pressButton; startWatcher then polls the two pid files
 * the task writes. Failures come back as gtest results with a reason.
 */
#include "support/RunningTask.h"

#include "core/LocalizedText.h"
#include "core/Project.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>

// Signal 0 sends nothing and only checks that the pid can be signalled. A zombie still passes that
// check, so the state after the name's closing bracket in stat decides: 42 (sleep) Z 1 counts as
// gone.
bool processGone(qint32 pid) {
    if (::kill(pid, 0) != 0) return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

namespace {

bool writeWatcherProject(const QString& folder, bool ignoresTerm) {
    QDir().mkpath(folder);
    Project project;
    project.id = QUuid::createUuid();
    project.name = "watcher";
    project.path = folder;
    // A signal ignored by the shell stays ignored in the programs it starts, so the one trap
    // covers sleep too.
    const QString trap = ignoresTerm ? "trap '' TERM; " : "";
    // Here $! is the pid of sleep and $$ that of the shell; wait keeps the shell alive as its
    // parent.
    project.taskCommands = ProjectTaskCommands{std::nullopt, std::nullopt,
                                               trap + "sleep 600 & echo $! > child.pid; echo $$ > shell.pid; wait"};
    return writeFinishedOnboarding() &&
           writeFileAt(qEnvironmentVariable("XDG_DATA_HOME") + "/Tolvane/projects.json",
                       QJsonDocument(QJsonArray{project.toJson()}).toJson());
}

}  // namespace

::testing::AssertionResult pressButton(const QProcess& program, const QString& pl, const QString& en) {
    const int limitMs = scaledWaitMs(30000);
    QProcess press;
    press.setProcessChannelMode(QProcess::MergedChannels);
    press.start("/usr/bin/python3", {fixturePath("../support/press_button.py"), QString::number(program.processId()),
                                     QString::number(limitMs), pl, en});
    // Its own limit ends it; the wait here only covers a call still under way then.
    const bool ended = press.waitForFinished(2 * limitMs);
    const QString said = QString::fromUtf8(press.readAll()).trimmed();
    // The exit code means something only after a normal exit, so a timeout or a crash of the
    // script counts as a failure too.
    if (ended && press.exitStatus() == QProcess::NormalExit && press.exitCode() == 0)
        return ::testing::AssertionSuccess() << said.toStdString();
    return ::testing::AssertionFailure() << en.toStdString() << " was not pressed: " << said.toStdString();
}

::testing::AssertionResult startWatcher(ProgramRuns& runs, const QString& folder, bool ignoresTerm,
                                        RunningWatcher& watcher) {
    const ::testing::AssertionResult pressed = pressRunLint(runs, folder, ignoresTerm, watcher);
    if (!pressed) return pressed;
    const auto shell = [&] { return pidInFile(folder + "/shell.pid"); };
    const auto child = [&] { return pidInFile(folder + "/child.pid"); };
    // Each pid is optional, so a file the shell has created but not yet filled keeps the wait
    // going.
    if (!waitUntil([&] { return shell() && child(); }, 30000))
        return ::testing::AssertionFailure() << "the lint task did not start (" << pressed.message() << ")";
    watcher.shell = *shell();
    watcher.child = *child();
    if (processGone(watcher.shell) || processGone(watcher.child))
        return ::testing::AssertionFailure() << "the lint task ended at once";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pressRunLint(ProgramRuns& runs, const QString& folder, bool ignoresTerm,
                                        RunningWatcher& watcher) {
    if (!writeWatcherProject(folder, ignoresTerm)) return ::testing::AssertionFailure() << "the project was not stored";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");  // no screen reader needed
    // Set before the checks below, so the caller can reach the program even when a later step
    // fails; runs still owns it.
    watcher.program = runs.start({}, QProcess::ForwardedChannels, environment);
    // The page is asked for until its window shows: the signal is heard once the program listens.
    const bool shown = waitUntil([] {
        runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                                   "org.tolvane.Tolvane.Notification", "tolvane.openPreferences", "{'tab': <'Developer'>}"});
        return !visibleWindows("(Ustawienia|Settings)").isEmpty();
    }, 30000);
    if (!shown) return ::testing::AssertionFailure() << "the preferences did not open";
    const LocalizedText lint = ProjectTaskKinds::titleText(ProjectTaskKind::lint);
    return pressButton(*watcher.program, "Uruchom zadanie: " + lint.pl, "Run " + lint.en);
}

std::optional<qint32> pidInFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    // Trimming removes echo's newline; empty text fails the conversion and gives none.
    const qint32 pid = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? std::optional(pid) : std::nullopt;
}
