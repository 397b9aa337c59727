// The launch script and real launches of a project's command through the user's shell.
#include "servers/ProjectCommandLauncher.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Checks how a project's command becomes a shell script, how that script behaves in real shells,
// and how its output and end are recorded. projectIn builds a project for a folder, and launch
// turns it into a server or an error with its kind. Tests call waitForExit before they read the
// exit or compare the full output, since the command runs on its own. The script tests use the
// text of ServerControl::launchScript directly, and the last two drive the output tail and the
// lifecycle by hand.
const Tools kSystemTools = Tools::system();

Project projectIn(const QString& path) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = QFileInfo(path).fileName();
    p.path = path;
    return p;
}

bool writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct Launched {
    std::shared_ptr<OwnedServer> server;
    QString error;
    ProjectCommandLauncher::Failure failure = ProjectCommandLauncher::Failure::none;
    // Waits for the end of the process and also for the end of its output, because a process can
    // be gone before its last bytes are read. Without a server the result is empty. A timeout is
    // not reported here, so callers assert on the returned exit first.
    std::optional<ProjectCommandExit> waitForExit() {
        if (!server) return std::nullopt;
        waitUntil([&] { return !server->isRunning() && server->tail()->hasEnded(); }, 10000);
        return server->lifecycle()->completed();
    }
};

// The control ends with this function, while the server lives on through the shared pointer. An
// empty server means that the launch failed.
Launched launch(const Project& project, const QString& command) {
    ServerControl control(ProcessRunner::system(), kSystemTools);
    const auto result = ProjectCommandLauncher::launch(control, project, command);
    return {result.server, result.error, result.failure};
}

}  // namespace

TEST(LaunchScript, ExactTextQuotesThePathAndValuesAndExportsOnlyShellNames) {
    // Eight names go in and four come out: 1ST starts with a digit, MY-VAR and WITH SPACE hold
    // characters a shell name cannot have, and one is empty. Exports follow the key order of QMap:
    // A, B, _ok9, b.
    const QMap<QString, QString> variables{
        {"b", "low"},        {"B", "it's"},  {"A", ""},           {"1ST", "x"},   {"MY-VAR", "x"},
        {"WITH SPACE", "x"}, {"", "x"},      {"_ok9", "$HOME `id`"},
    };
    // Single quotes keep $HOME and `id` as plain text, and a quote inside a value is written by
    // closing, escaping and reopening. The braces around the write to descriptor 3 matter:
    // redirections apply from left to right, so errors must already go to /dev/null when >&3 fails
    // on a closed descriptor. The command keeps its own spaces.
    const QString expected =
        "cd -- '/tmp/my '\\''app'\\''' || { echo VANE_PROJECT_ACCESS_DENIED >&2; { echo >&3; } 2>/dev/null; exit 72; "
        "}\n"
        "/bin/pwd -P >/dev/null || { echo VANE_PROJECT_ACCESS_DENIED >&2; { echo >&3; } 2>/dev/null; exit 72; }\n"
        "exec 3>&-\n"
        "if [ -s \"$HOME/.nvm/nvm.sh\" ] && { [ -f .nvmrc ] || ! command -v node >/dev/null 2>&1; }; then\n"
        "  . \"$HOME/.nvm/nvm.sh\" --no-use\n"
        "  nvm use --silent >/dev/null 2>&1 || nvm use --silent default >/dev/null 2>&1\n"
        "fi\n"
        "if [ -d .venv/bin ]; then\n"
        "  export VIRTUAL_ENV=\"$PWD/.venv\"\n"
        "  export PATH=\"$VIRTUAL_ENV/bin:$PATH\"\n"
        "elif [ -d venv/bin ]; then\n"
        "  export VIRTUAL_ENV=\"$PWD/venv\"\n"
        "  export PATH=\"$VIRTUAL_ENV/bin:$PATH\"\n"
        "fi\n"
        "export A=''\n"
        "export B='it'\\''s'\n"
        "export _ok9='$HOME `id`'\n"
        "export b='low'\n"
        "  npm run dev ";
    EXPECT_EQ(ServerControl::launchScript("/tmp/my 'app'", "  npm run dev ", variables), expected);

    const QStringList lines = ServerControl::launchScript("/p", "cmd", {}).split('\n');
    // Fourteen fixed lines come first, then the exports at index 14 and the command at index 15.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[14], "");  // no variables: an empty line before the command
    EXPECT_EQ(lines[15], "cmd");
}

TEST(ProjectCommandLaunch, RunsInTheProjectFolderWithItsVariablesAndRecordsTheExit) {
    QTemporaryDir parent;
    const QString folder = parent.filePath("my 'odd' app");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeText(folder + "/.env", "QUOTE=it's \"fine\" $HOME\nEMPTY=\n1BAD=no\n"));
    Project project = projectIn(folder);
    project.envVars = {{"QUOTE", "a copy taken long ago"}};  // never exported: the files are read at launch
    // ${EMPTY-unset} prints unset only when EMPTY does not exist, so an empty last field shows
    // that the empty value was exported.
    Launched run = launch(project, " printf '%s|%s|%s' \"$PWD\" \"$QUOTE\" \"${EMPTY-unset}\"; exit 3 ");
    ASSERT_TRUE(run.server) << run.error.toStdString();
    const auto exit = run.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 3);
    EXPECT_FALSE(exit->signal);
    EXPECT_GE(exit->elapsed, 0);
    EXPECT_EQ(run.server->tail()->text(),
              QDir(folder).canonicalPath() + "|it's \"fine\" $HOME|");
}

TEST(ProjectCommandLaunch, EachLaunchExportsTheEnvFilesAsTheyAreThen) {
    QTemporaryDir folder;
    const Project project = projectIn(folder.path());
    const QString command = "printf '%s' \"${API_KEY-unset}\"";
    // The steps share one folder and build on each other. In the third, .env still holds
    // new-secret, so seeing local shows that .env.local wins and that the quotes around its value
    // are stripped.
    const struct {
        const char* name;
        const char* file;
        QByteArray text;
        QString seen;
    } steps[] = {
        {"first", ".env", "API_KEY=old-secret\n", "old-secret"},
        {"edited", ".env", "API_KEY=new-secret\n", "new-secret"},
        {"overridden locally", ".env.local", "API_KEY=\"local\"\n", "local"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(writeText(folder.filePath(step.file), step.text));
        Launched run = launch(project, command);
        ASSERT_TRUE(run.server) << step.name;
        ASSERT_TRUE(run.waitForExit()) << step.name;
        EXPECT_EQ(run.server->tail()->text(), step.seen) << step.name;
    }
    QFile::remove(folder.filePath(".env.local"));
    QFile::remove(folder.filePath(".env"));
    Launched run = launch(project, command);
    ASSERT_TRUE(run.server && run.waitForExit());
    EXPECT_EQ(run.server->tail()->text(), "unset");
}

TEST(ProjectCommandLaunch, ASignalEndIsRecordedAsTheSignal) {
    QTemporaryDir folder;
    Launched run = launch(projectIn(folder.path()), "echo started; sleep 30");
    ASSERT_TRUE(run.server);
    ASSERT_TRUE(run.server->identity());  // read while it runs: a later stop can check it
    EXPECT_EQ(run.server->identity()->pid, run.server->pid());
    EXPECT_EQ(run.server->identity()->owner, ::getuid());
    // The output shows that the command itself is running, so the signal cannot land in the
    // earlier steps of the launch script.
    ASSERT_TRUE(waitUntil([&] { return run.server->tail()->text() == "started"; }));
    ::kill(run.server->pid(), SIGKILL);
    const auto exit = run.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, SIGKILL);
    EXPECT_FALSE(exit->exitCode);
}

TEST(ProjectCommandLaunch, BlankCommandAndMissingFolderStartNothing) {
    ScopedLanguage english("en");
    QTemporaryDir folder;
    Launched blank = launch(projectIn(folder.path()), " \n\t ");
    EXPECT_FALSE(blank.server);
    EXPECT_EQ(blank.error, "Unrecognized server command. Enter launch command for your stack in project settings.");
    EXPECT_EQ(blank.failure, ProjectCommandLauncher::Failure::blankCommand);

    Launched missing = launch(projectIn(folder.filePath("gone")), "echo hi");
    EXPECT_FALSE(missing.server);
    EXPECT_EQ(missing.failure, ProjectCommandLauncher::Failure::folderMissing);
    EXPECT_TRUE(missing.error.contains("No such file or directory")) << missing.error.toStdString();
}

// The script tells a refused folder on the status descriptor (here a file) and closes that
// descriptor before anything of the project runs.
TEST(ProjectCommandLaunch, AFolderTheShellCannotEnterIsToldOnTheStatusDescriptor) {
    QTemporaryDir folder;
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/dash"}) {
        for (const bool gone : {true, false}) {
            const QString status = folder.filePath("status");
            QFile::remove(status);
            const QString script = ServerControl::launchScript(
                gone ? folder.filePath("gone") : folder.path(),
                "if [ -e /proc/$$/fd/3 ]; then echo fd3 open; else echo fd3 closed; fi", {});
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            // The outer shell gets its own path as $0, the status file as $1 and the script as $2.
            // It opens descriptor 3 on the file, then replaces itself with the same shell running
            // the script, which inherits the open descriptor.
            process.start(shell, {"-c", "exec 3>\"$1\"; exec \"$0\" -c \"$2\"", shell, status, script});
            ASSERT_TRUE(process.waitForFinished(scaledWaitMs(10000))) << shell;
            const QString output = QString::fromUtf8(process.readAll());
            EXPECT_EQ(process.exitCode(), gone ? 72 : 0) << shell << ": " << output.toStdString();
            // A refusal writes one newline to descriptor 3, so the file holds one byte; a script
            // that gets in leaves it empty.
            EXPECT_EQ(QFileInfo(status).size() > 0, gone) << shell;
            EXPECT_EQ(output.contains("VANE_PROJECT_ACCESS_DENIED"), gone) << shell;
            EXPECT_EQ(output.trimmed().endsWith("fd3 closed"), !gone) << shell << ": " << output.toStdString();
            EXPECT_FALSE(output.contains("fd3 open")) << shell;
        }
        // Run without the descriptor (by hand), the script still refuses, and quietly.
        QProcess bare;
        bare.setProcessChannelMode(QProcess::MergedChannels);
        bare.start(shell, {"-c", ServerControl::launchScript(folder.filePath("gone"), "echo ran", {})});
        ASSERT_TRUE(bare.waitForFinished(scaledWaitMs(10000))) << shell;
        EXPECT_EQ(bare.exitCode(), 72) << shell;
        const QString output = QString::fromUtf8(bare.readAll());
        EXPECT_FALSE(output.contains("ran")) << shell;
        EXPECT_FALSE(output.contains("not found")) << shell << ": " << output.toStdString();
        EXPECT_FALSE(output.contains("Bad file")) << shell << ": " << output.toStdString();
    }
}

// A real launch through bash: only the launch script's refusal marks the exit; a command that
// prints the marker, exits 72 or writes to the status descriptor is a command that failed.
TEST(ProjectCommandLaunch, OnlyTheLaunchScriptReportsARefusedFolder) {
    const struct {
        const char* name;
        bool refuse;  // the shell's cd fails, as for a folder it may not enter
        const char* command;
        // The expected folderRefused. The exit code is 72 in all three cases, so it cannot decide
        // this alone.
        bool refused;
    } cases[] = {
        {"the shell cannot enter the folder", true, "echo ran", true},
        {"the command prints the marker", false, "echo VANE_PROJECT_ACCESS_DENIED >&2; exit 72", false},
        {"the command writes to the status descriptor", false, "echo x >&3; exit 72", false},
    };
    for (const auto& c : cases) {
        ScopedTempHome home;
        QTemporaryDir folder;
        // A shell function named cd is found before the builtin, so the script takes its refusal
        // branch although the folder exists.
        if (c.refuse) {
            // bash reads BASH_ENV before the script; the login shell's environment carries it there.
            ASSERT_TRUE(writeText(home.home() + "/refuse.sh", "cd() { return 1; }\n"));
            ASSERT_TRUE(writeText(home.home() + "/.bash_profile", "export BASH_ENV=\"$HOME/refuse.sh\"\n"));
        }
        ShellEnvironment shell("/bin/bash");
        ServerControl control(ProcessRunner::system(), kSystemTools);
        const auto result = ProjectCommandLauncher::launchIn(shell, control, projectIn(folder.path()), c.command);
        ASSERT_TRUE(result.server) << c.name << ": " << result.error.toStdString();
        Launched launched{result.server, {}, result.failure};
        const auto exit = launched.waitForExit();
        ASSERT_TRUE(exit) << c.name;
        // In the third case the write fails, since the script closed descriptor 3 before the
        // command ran, but the command still goes on to exit 72.
        EXPECT_EQ(exit->exitCode, 72) << c.name;
        const QString output = result.server->tail()->text();
        EXPECT_EQ(exit->folderRefused, c.refused) << c.name << ": " << output.toStdString();
        EXPECT_FALSE(output.contains("ran")) << c.name;
    }
}

TEST(ServerOutputTail, KeepsTheLast16KiBAndRepairsACutCharacter) {
    ServerOutputTail tail;
    // 20000 bytes go in and the last 16384 stay: 16381 times a, two bytes of "ł" and z, which
    // makes 16383 characters.
    tail.append(QByteArray(20000 - 3, 'a') + "\xC5\x82" + "z");  // "ł" then "z" at the very end
    EXPECT_TRUE(tail.isTruncated());
    EXPECT_EQ(tail.text().size(), 16384 - 1);  // two bytes of "ł" are one character
    EXPECT_TRUE(tail.text().endsWith(QString::fromUtf8("ałz")));

    ServerOutputTail halves;
    // 2 + 16382 bytes fill the limit exactly, so nothing is dropped yet. One more byte pushes out
    // the first half of "ł", and the stray second half must decode as the replacement character
    // U+FFFD.
    halves.append("\xC5\x82" + QByteArray(16382, 'x'));
    EXPECT_FALSE(halves.isTruncated());
    halves.append("y");
    EXPECT_TRUE(halves.text().startsWith(QChar(0xFFFD)));

    EXPECT_FALSE(tail.hasEnded());
    EXPECT_FALSE(tail.waitForEnd(std::chrono::milliseconds(0)));
    tail.markEnded();
    tail.markEnded();
    EXPECT_TRUE(tail.waitForEnd(std::chrono::milliseconds(0)));
}

TEST(ProjectCommandLifecycle, TheExitIsRecordedOnceAndReachesTheReceiverOnce) {
    using namespace std::chrono;
    // The lifecycle reads the time through the lambda, so changing now moves its clock without
    // real waiting.
    steady_clock::time_point now{};
    ProjectCommandLifecycle lifecycle([&] { return now; });
    int calls = 0;
    std::optional<ProjectCommandExit> received;
    lifecycle.attach([&](const ProjectCommandExit& e) {
        ++calls;
        received = e;
    });
    lifecycle.recordStart();
    now += milliseconds(2500);
    lifecycle.finish(3, std::nullopt);
    // A second end, here by signal 9, must neither replace the stored exit nor call the receiver
    // again.
    lifecycle.finish(std::nullopt, 9);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->exitCode, 3);
    EXPECT_DOUBLE_EQ(received->elapsed, 2.5);

    int late = 0;
    // A receiver attached after the end is called at once with the stored exit, so a very short
    // command is not missed.
    lifecycle.attach([&](const ProjectCommandExit& e) {
        ++late;
        EXPECT_EQ(e, *received);
    });
    EXPECT_EQ(late, 1);

    ProjectCommandLifecycle unstarted([&] { return now; });
    unstarted.finish(0, std::nullopt);
    EXPECT_DOUBLE_EQ(unstarted.completed()->elapsed, 0);
    ProjectCommandLifecycle backwards([&] { return now; });
    backwards.recordStart();
    // The clock goes back 5 seconds after the start; the difference of -5 must be reported as 0.
    now -= seconds(5);
    backwards.finish(0, std::nullopt);
    EXPECT_DOUBLE_EQ(backwards.completed()->elapsed, 0);
}
