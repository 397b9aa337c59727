// The user's shell environment for project commands: reading it from the interactive login
// shell, keeping it until a start-up file changes, and the basic PATH when the shell fails.
#include "servers/LaunchGate.h"
#include "servers/ProjectCommandLauncher.h"
#include "servers/ShellEnvironment.h"
#include "support/FakeClock.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A literal with its NUL bytes.
template <std::size_t N>
QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, qsizetype(N - 1));
}

std::vector<QByteArray> entries(std::initializer_list<const char*> list) {
    std::vector<QByteArray> out;
    for (const char* e : list) out.emplace_back(e);
    return out;
}

// Processes still alive (zombies count as gone) in the session the given pid leads.
QStringList livingInSession(qint64 leader) {
    QStringList living;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 3 && fields[3].toLongLong() == leader && fields[0] != "Z") living << entry;
    }
    return living;
}

// How each shell is set up the way its users' version managers set it up: the tool folder is
// added only by what an interactive shell reads. `BODY` stands for the lines that print, count
// the start and add the folder (or hang); `AFTER` for text printed as the shell ends.
struct Shell {
    const char* name;
    QString path;
    QList<QPair<QString, QByteArray>> files;  // relative to HOME
    bool fish = false;
};

const QByteArray kShBody =
    "echo \"$$\" >> \"$HOME/startups\"\n"
    "printf 'before\\0NOISE=1\\0'\n"
    "export PATH=\"$HOME/fakenvm/bin:$PATH\"\n"
    "export MULTI='line one\nline two'\n";
const QByteArray kShHang = "echo \"$$\" >> \"$HOME/startups\"\nsleep 60\n";
const QByteArray kFishBody =
    "echo $fish_pid >> $HOME/startups\n"
    "printf 'before\\0NOISE=1\\0'\n"
    "set -gx PATH $HOME/fakenvm/bin $PATH\n"
    "set -gx MULTI 'line one\nline two'\n";
const QByteArray kFishHang = "echo $fish_pid >> $HOME/startups\nsleep 60\n";

QList<Shell> shells() {
    return {
        {"bash",
         "/bin/bash",
         {{".profile", "if [ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n"},
          // Debian's guard: a shell that is not interactive stops reading here.
          {".bashrc", "case $- in\n    *i*) ;;\n      *) return;;\nesac\nBODY"},
          {".bash_logout", "printf 'AFTER=1\\0'\n"}}},
        {"zsh", "/usr/bin/zsh", {{".zshrc", "BODY"}, {".zlogout", "printf 'AFTER=1\\0'\n"}}},
        {"fish",
         "/usr/bin/fish",
         {{".config/fish/config.fish",
           "if status is-interactive\nBODY"
           "function say_after --on-event fish_exit\n    printf 'AFTER=1\\0'\nend\nend\n"}},
         true},
        {"dash", "/bin/dash", {{".profile", "trap \"printf 'AFTER=1\\\\0'\" EXIT\nBODY"}}},
    };
}

struct ShellFixture {
    ScopedTempHome home;
    QTemporaryDir projectDir;
    Project project;

    ShellFixture() {
        project.id = QUuid::createUuid();
        project.name = "app";
        project.path = projectDir.path();
        writeFile(projectDir.filePath(".env"), "API_KEY=from-dot-env\n");
        const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        writeFile(home.home() + "/fakenvm/bin/npm",
                  "#!/bin/sh\nprintf 'fake npm %s key=%s multi=%s noise=%s after=%s' \"$*\" \"$API_KEY\" \"$MULTI\" "
                  "\"${NOISE-unset}\" \"${AFTER-unset}\"\n",
                  runnable);
        writeFile(home.home() + "/fakenvm2/bin/npm", "#!/bin/sh\nprintf 'second fake npm %s' \"$*\"\n", runnable);
    }
    void setUp(const Shell& shell, bool hang) {
        const QByteArray body = shell.fish ? (hang ? kFishHang : kFishBody) : (hang ? kShHang : kShBody);
        for (const auto& [file, text] : shell.files) writeFile(home.home() + '/' + file, QByteArray(text).replace("BODY", body));
    }
    int startups() const { return readFile(home.home() + "/startups").count('\n'); }

    struct Ran {
        QString error, note, output;
        std::optional<ProjectCommandExit> exit;
    };
    Ran launch(ShellEnvironment& environment, const QString& command) {
        ServerControl control(ProcessRunner::system(), Tools::system());
        const auto result = ProjectCommandLauncher::launchIn(environment, control, project, command);
        Ran ran{result.error, result.note, {}, {}};
        if (!result.server) return ran;
        waitUntil([&] { return !result.server->isRunning() && result.server->tail()->hasEnded(); }, 10000);
        ran.output = result.server->tail()->text();
        ran.exit = result.server->lifecycle()->completed();
        return ran;
    }
};

}  // namespace

TEST(ShellEnvironmentOutput, TakesOnlyTheEntriesBetweenTheMarkers) {
    const QByteArray m = "tolvane-env-0123";
    const QByteArray begin = m + raw("-begin\0");
    const QByteArray end = m + raw("-end\0");
    const struct {
        const char* name;
        QByteArray output;
        std::optional<std::vector<QByteArray>> expected;
    } cases[] = {
        {"noise around, values with newlines and equals signs",
         raw("Welcome!\nX=1\0") + begin + raw("A=1\0B=two\nlines\0C=x=y\0") + end + raw("bye\0Y=2\0"),
         entries({"A=1", "B=two\nlines", "C=x=y"})},
        {"the shell's own bookkeeping and nameless entries are left out",
         begin + raw("PWD=/x\0OLDPWD=/y\0SHLVL=2\0_=/usr/bin/env\0=odd\0noequals\0PATH=/bin\0") + end,
         entries({"PATH=/bin"})},
        {"a value that looks like a marker does not end the list",
         begin + "_=" + end + "LAST=" + end + end, std::vector<QByteArray>{"LAST=" + m + "-end"}},
        {"an empty environment", begin + end, std::vector<QByteArray>{}},
        {"no end marker: cut off", begin + raw("A=1\0"), std::nullopt},
        {"no begin marker", raw("A=1\0") + end, std::nullopt},
        {"another run's markers", raw("tolvane-env-9999-begin\0A=1\0tolvane-env-9999-end\0"), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellEnvironment::parseOutput(c.output, m), c.expected) << c.name;
}

TEST(ShellEnvironmentShells, LoginShellAndTheShellThatRunsTheScript) {
    const struct {
        QString passwd, variable, chosen;
    } logins[] = {
        {"/usr/bin/zsh", "/usr/bin/fish", "/usr/bin/zsh"},
        {"/usr/sbin/nologin", "/usr/bin/fish", "/usr/bin/fish"},
        {"/bin/false", "", "/bin/sh"},
        {"/no/such/shell", "/bin/bash", "/bin/bash"},
        {"bash", "zsh", "/bin/sh"},  // not a path
        {"", "", "/bin/sh"},
    };
    for (const auto& l : logins)
        EXPECT_EQ(ShellEnvironment::loginShell(l.passwd, l.variable), l.chosen) << l.passwd.toStdString();

    const QList<QPair<QString, QString>> scripts{
        {"/bin/bash", "/bin/bash"},        {"/usr/bin/zsh", "/usr/bin/zsh"}, {"/bin/dash", "/bin/dash"},
        {"/bin/sh", "/bin/sh"},            {"/usr/bin/mksh", "/usr/bin/mksh"}, {"/usr/bin/fish", "/bin/sh"},
        {"/usr/bin/tcsh", "/bin/sh"},      {"/usr/bin/nu", "/bin/sh"},
    };
    for (const auto& [shell, runner] : scripts) EXPECT_EQ(ShellEnvironment::scriptShell(shell), runner) << shell.toStdString();
}

TEST(ShellEnvironmentTexts, TheTimeOutNamesTheLimitInBothLanguages) {
    {
        ScopedLanguage english("en");
        EXPECT_EQ(ShellEnvironment::timeoutText(10s),
                  "Your shell's start-up files did not finish in 10 s: started with the basic PATH.");
        EXPECT_EQ(ShellEnvironment::timeoutText(300ms),
                  "Your shell's start-up files did not finish in 0.3 s: started with the basic PATH.");
        EXPECT_EQ(ShellEnvironment::failureText("/usr/bin/tcsh"),
                  "Your shell (/usr/bin/tcsh) did not give its environment: started with the basic PATH.");
    }
    ScopedLanguage polish("pl");
    EXPECT_EQ(ShellEnvironment::timeoutText(10s),
              QString::fromUtf8("Pliki startowe Twojej powłoki nie zakończyły się w 10 s: uruchomiono z podstawowym PATH."));
    EXPECT_EQ(ShellEnvironment::timeoutText(1500ms),
              QString::fromUtf8("Pliki startowe Twojej powłoki nie zakończyły się w 1,5 s: uruchomiono z podstawowym PATH."));
}

TEST(ShellEnvironmentReal, TheNpmOfTheInteractiveStartupFileRunsAndIsReadAgainOnlyAfterAChange) {
    for (const Shell& shell : shells()) {
        SCOPED_TRACE(shell.name);
        ASSERT_TRUE(QFile::exists(shell.path));
        ShellFixture f;
        f.setUp(shell, false);
        ShellEnvironment environment(shell.path);

        // Printed text before and after, a value over two lines: the environment is read whole
        // and nothing else. The script runs without a prompt: the output is the command's own.
        const auto first = f.launch(environment, "npm run dev");
        ASSERT_TRUE(first.exit) << first.error.toStdString();
        EXPECT_EQ(first.exit->exitCode, 0);
        EXPECT_EQ(first.note, "");
        EXPECT_EQ(first.output, "fake npm run dev key=from-dot-env multi=line one\nline two noise=unset after=unset");
        EXPECT_EQ(f.startups(), 1);

        const auto again = f.launch(environment, "npm run build");
        EXPECT_EQ(again.output.section(" key=", 0, 0), "fake npm run build");
        EXPECT_EQ(f.startups(), 1);  // kept, not read again

        for (const auto& [file, text] : shell.files) {
            QByteArray edited = readFile(f.home.home() + '/' + file);
            if (edited.contains("fakenvm/bin")) {
                writeFile(f.home.home() + '/' + file, edited.replace("fakenvm/bin", "fakenvm2/bin"));
            }
        }
        const auto edited = f.launch(environment, "npm run dev");
        EXPECT_EQ(edited.output, "second fake npm run dev");
        EXPECT_EQ(f.startups(), 2);
    }
}

TEST(ShellEnvironmentReal, AStartupFileThatHangsGivesTheBasicPathAndTheNoteAndLeavesNothingRunning) {
    ScopedLanguage english("en");
    for (const Shell& shell : shells()) {
        SCOPED_TRACE(shell.name);
        ShellFixture f;
        f.setUp(shell, true);
        // Long enough for a shell on a loaded machine to reach its first start-up line (a
        // shell stopped before it leaves no leader to check), far below the 60 s sleep.
        ShellEnvironment environment(shell.path, 3s);

        QElapsedTimer clock;
        clock.start();
        const auto ran = f.launch(environment, "command -v npm; printf '%s' \"$PATH\" | cut -d: -f1,10");
        // Far below the 60 s the start-up file sleeps: the limit ended the wait.
        EXPECT_LT(clock.elapsed(), scaledWaitMs(30000));
        ASSERT_TRUE(ran.exit) << ran.error.toStdString();
        EXPECT_EQ(ran.note, "Your shell's start-up files did not finish in 3 s: started with the basic PATH.");
        EXPECT_FALSE(ran.output.contains("fakenvm")) << ran.output.toStdString();
        EXPECT_TRUE(ran.output.endsWith("/opt/homebrew/bin:/usr/bin")) << ran.output.toStdString();

        const QByteArray leader = readFile(f.home.home() + "/startups").trimmed();
        ASSERT_FALSE(leader.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return livingInSession(leader.toLongLong()).isEmpty(); }))
            << livingInSession(leader.toLongLong()).join(' ').toStdString();

        // The failure is kept like an answer: the next launch neither waits nor asks again.
        const auto next = f.launch(environment, "true");
        EXPECT_EQ(next.note, ran.note);
        EXPECT_EQ(f.startups(), 1);
    }
}

TEST(ShellEnvironmentReal, AShellThatGivesNoEnvironmentGetsTheBasicPathAndSaysSo) {
    ScopedLanguage english("en");
    ShellFixture f;
    // A start-up file that ends the shell before the command: nothing is printed.
    writeFile(f.home.home() + "/.profile", "exit 0\n");
    ShellEnvironment environment("/bin/bash");
    const auto ran = f.launch(environment, "printf '%s' \"$PATH\" | cut -d: -f1");
    ASSERT_TRUE(ran.exit);
    EXPECT_EQ(ran.note, "Your shell (/bin/bash) did not give its environment: started with the basic PATH.");
    EXPECT_EQ(ran.output, "/opt/homebrew/bin");
}

namespace {
// Alive and not a zombie.
bool runningPid(const QByteArray& pid) {
    const QByteArray stat = readFile("/proc/" + pid + "/stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
    return !stat.isEmpty() && fields.value(0) != "Z";
}
}  // namespace

// What the start-up files start in the background ends with the read: a job of the shell, one
// that left for a session of its own (what ssh-agent does) and one started by such a one.
TEST(ShellEnvironmentReal, WhatTheStartupFilesStartedEndsWithTheRead) {
    for (const char* shell : {"/bin/dash", "/bin/bash"}) {
        SCOPED_TRACE(shell);
        ShellFixture f;
        writeFile(f.home.home() + "/.profile",
                  "sleep 300 & echo $! >> \"$HOME/started\"\n"
                  "setsid sleep 300 & echo $! >> \"$HOME/started\"\n"
                  "setsid sh -c 'sleep 300 & echo $! >> \"$HOME/started\"; wait' &\n"
                  "while [ \"$(wc -l < \"$HOME/started\")\" -lt 3 ]; do sleep 0.05; done\n"
                  "export FROM_PROFILE=1\n");
        ShellEnvironment environment(shell);
        const auto resolved = environment.resolve(f.home.home());
        ASSERT_TRUE(resolved.environment);
        EXPECT_NE(std::find(resolved.environment->begin(), resolved.environment->end(), "FROM_PROFILE=1"),
                  resolved.environment->end());
        for (const QByteArray& entry : *resolved.environment) EXPECT_FALSE(entry.startsWith("TOLVANE_SHELL_READ="));
        const QList<QByteArray> started = readFile(f.home.home() + "/started").trimmed().split('\n');
        ASSERT_EQ(started.size(), 3);
        for (const QByteArray& pid : started)
            EXPECT_TRUE(waitUntil([&] { return !runningPid(pid); })) << pid.toStdString() << " still runs";
    }
}

// A launch withdrawn while the start-up files hang ends the read at once, leaving nothing of it
// running, and keeps nothing: the next read asks the shell again. A second launch waiting for
// that read gives up on its own withdrawal while the read goes on.
TEST(ShellEnvironmentReal, AWithdrawnLaunchEndsTheReadAndKeepsNothing) {
    ShellFixture f;
    writeFile(f.home.home() + "/hang", "");
    writeFile(f.home.home() + "/.profile",
              "echo \"$$\" >> \"$HOME/startups\"\n"
              "if [ -e \"$HOME/hang\" ]; then sleep 600; fi\n"
              "export FROM_PROFILE=1\n");
    ShellEnvironment environment("/bin/dash", std::chrono::minutes(30));  // only a withdrawal ends the wait
    LaunchGate reading, waiting;
    std::optional<ShellEnvironment::Resolved> first, second;
    std::atomic<bool> firstDone{false}, secondDone{false};
    std::thread one([&] {
        first = environment.resolve(f.home.home(), &reading);
        firstDone = true;
    });
    std::thread two;
    const auto join = qScopeGuard([&] {
        reading.withdraw();
        waiting.withdraw();
        one.join();
        if (two.joinable()) two.join();
    });
    ASSERT_TRUE(waitUntil([&] { return f.startups() == 1; }, 30000));
    two = std::thread([&] {
        second = environment.resolve(f.home.home(), &waiting);
        secondDone = true;
    });
    waiting.withdraw();
    ASSERT_TRUE(waitUntil([&] { return secondDone.load(); }, 30000));
    EXPECT_TRUE(second->withdrawn);
    EXPECT_FALSE(second->environment);
    EXPECT_FALSE(firstDone.load()) << "the first read did not wait for its shell";

    reading.withdraw();
    ASSERT_TRUE(waitUntil([&] { return firstDone.load(); }, 30000));
    EXPECT_TRUE(first->withdrawn);
    EXPECT_FALSE(first->environment);
    const qint64 leader = readFile(f.home.home() + "/startups").trimmed().toLongLong();
    EXPECT_TRUE(waitUntil([&] { return livingInSession(leader).isEmpty(); }))
        << livingInSession(leader).join(' ').toStdString();

    QFile::remove(f.home.home() + "/hang");
    const ShellEnvironment::Resolved again = environment.resolve(f.home.home());
    EXPECT_FALSE(again.withdrawn);
    ASSERT_TRUE(again.environment);
    EXPECT_NE(std::find(again.environment->begin(), again.environment->end(), "FROM_PROFILE=1"),
              again.environment->end());
    EXPECT_EQ(f.startups(), 2);
}

// A file the start-up files source may change unseen: the answer is read again after its age
// runs out, and at once when the user asks.
TEST(ShellEnvironmentReal, ReadAgainAfterItsAgeOrWhenAsked) {
    ShellFixture f;
    f.setUp(shells()[3], false);  // dash
    auto clock = std::make_shared<FakeClock>();
    ShellEnvironment environment("/bin/dash", ShellEnvironment::kDefaultLimit, clock);
    const qint64 age = std::chrono::milliseconds(ShellEnvironment::kMaxAge).count();
    environment.resolve(f.home.home());
    clock->advance(age - 1000);
    environment.resolve(f.home.home());
    EXPECT_EQ(f.startups(), 1);
    clock->advance(1000);
    environment.resolve(f.home.home());
    EXPECT_EQ(f.startups(), 2);
    environment.resolve(f.home.home());
    EXPECT_EQ(f.startups(), 2);
    environment.forget();
    environment.resolve(f.home.home());
    EXPECT_EQ(f.startups(), 3);
}
