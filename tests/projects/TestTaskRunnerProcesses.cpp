// The task runner with the real login shell on a fixture project: a long build, a failing test
// and a lint that never ends.
#include "core/Project.h"
#include "projects/LocalProjectTaskRunner.h"
#include "servers/ShellEnvironment.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>

#include <csignal>

namespace {

Project fixtureProject(const QString& name) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.path = fixturePath("projects/tasks");
    p.taskCommands = ProjectTaskCommands{"sh ./build.sh", "sh ./test.sh", "sh ./lint.sh"};
    return p;
}

struct RunnerOnProcesses {
    // The program's own launcher unless another is given.
    explicit RunnerOnProcesses(LocalProjectTaskRunner::Launcher launcher = {})
        : runner(std::make_shared<ServerControl>(ProcessRunner::system(), Tools::system()), std::move(launcher),
                 [] { return std::chrono::steady_clock::time_point{}; }) {}

    ScopedLanguage english{"en"};
    // The clock stands still: the shutdown's time limit (tested on fakes) never cuts a stop short
    // on a loaded machine, and the waits below bound the test instead.
    LocalProjectTaskRunner runner;
    ServerControl control{ProcessRunner::system(), Tools::system()};

    // Whatever a failed check left running is ended here.
    ~RunnerOnProcesses() {
        bool done = false;
        runner.shutdown([&](bool) { done = true; });
        waitUntil([&] { return done; }, 10000);
    }

    const ProjectTaskRun* run(const QUuid& id) const {
        for (const ProjectTaskRun& r : runner.runs())
            if (r.id == id) return &r;
        return nullptr;
    }
    QUuid start(const Project& p, ProjectTaskKind kind) {
        EXPECT_TRUE(runner.start(p, kind)) << runner.notice().value_or("").toStdString();
        return runner.runs().first().id;
    }
    bool ends(const QUuid& id) {
        return waitUntil([&] { return run(id) && !ProjectTaskPhases::isActive(run(id)->phase); }, 30000);
    }
    // The shell of a running run and every process under it, once the script has forked.
    QList<ServerControl::Identity> tree(const QUuid& id, int atLeast) {
        QList<ServerControl::Identity> found;
        waitUntil([&] {
            const qint32 pid = runnerPid(id);
            if (pid <= 0) return false;
            QString failure;
            found = control.descendants(pid, failure);
            if (const auto self = control.identity(pid)) found.prepend(*self);
            return found.size() >= atLeast;
        }, 10000);
        return found;
    }
    qint32 runnerPid(const QUuid& id) {
        // The login shell runs the command as its last: it becomes the script, our own child.
        Q_UNUSED(id);
        const qint32 self = qint32(QCoreApplication::applicationPid());
        for (const auto& [pid, ppid] : listing())
            if (ppid == self && commandLine(pid).contains("lint.sh")) return pid;
        return -1;
    }
    QList<QPair<qint32, qint32>> listing() {
        const ProcessRun ps = control.runner().run(control.tools().ps, {"-axo", "pid=,ppid="}, 5000);
        return ServerControl::parseProcessListing(ps.output);
    }
    QString commandLine(qint32 pid) { return control.commandLines({pid}).value(pid); }
};

bool gone(const ServerControl& control, const ServerControl::Identity& process) {
    const auto now = control.identity(process.pid);  // a zombie counts as gone
    return !now || *now != process;
}

}  // namespace

TEST(TaskRunnerProcesses, BuildTestAndLintEndAsTheirCommandsDo) {
    RunnerOnProcesses f;
    ASSERT_TRUE(QFile::exists(ShellEnvironment::userLoginShell()));
    const Project p = fixtureProject("tasks");
    ASSERT_TRUE(p.taskCommands && p.taskCommands->build && p.taskCommands->lint);

    const QUuid build = f.start(p, ProjectTaskKind::build);
    ASSERT_TRUE(f.ends(build));
    const ProjectTaskRun* b = f.run(build);
    EXPECT_EQ(b->phase, ProjectTaskPhase::succeeded) << b->log.right(300).toStdString();
    EXPECT_EQ(b->exitCode, 0);
    EXPECT_TRUE(b->logTruncated);
    EXPECT_TRUE(b->logStreamClosed);
    EXPECT_LE(b->log.toUtf8().size(), 16384);
    EXPECT_GT(b->log.toUtf8().size(), 16000);
    EXPECT_TRUE(b->log.endsWith("build finished"));
    EXPECT_FALSE(b->log.contains("compiling module 0 "));
    EXPECT_TRUE(b->duration().has_value());

    const QUuid test = f.start(p, ProjectTaskKind::test);
    ASSERT_TRUE(f.ends(test));
    EXPECT_EQ(f.run(test)->phase, ProjectTaskPhase::failed);
    EXPECT_EQ(f.run(test)->exitCode, 3);
    EXPECT_EQ(f.run(test)->outcome(), "Exit code: 3");
    EXPECT_EQ(f.run(test)->log, "2 passed, 1 failed");

    const QUuid lint = f.start(p, ProjectTaskKind::lint);
    ASSERT_TRUE(waitUntil([&] { return f.run(lint)->phase == ProjectTaskPhase::running; }, 10000));
    // The script, its background sleep and the loop's sleep.
    const auto tree = f.tree(lint, 3);
    ASSERT_GE(tree.size(), 3);
    f.runner.cancel(lint);
    ASSERT_TRUE(f.ends(lint));
    EXPECT_EQ(f.run(lint)->phase, ProjectTaskPhase::cancelled);
    EXPECT_EQ(f.run(lint)->signal, SIGTERM);
    // The shell is signalled first and its exit ends the run; the stop signals the rest of the
    // tree after it, in the background, so each is waited for.
    for (const auto& process : tree)
        EXPECT_TRUE(waitUntil([&] { return gone(f.control, process); }, 10000)) << "pid " << process.pid << " is left";

    // The history keeps all three, newest first.
    ASSERT_EQ(f.runner.runs().size(), 3);
    EXPECT_EQ(f.runner.runs()[0].id, lint);
    EXPECT_EQ(f.runner.runs()[2].id, build);
}

TEST(TaskRunnerProcesses, AtMostThreeRunAtOnceAndShutdownEndsThemAll) {
    RunnerOnProcesses f;
    QList<QUuid> lints;
    for (const QString& name : QStringList{"one", "two", "three"})
        lints << f.start(fixtureProject(name), ProjectTaskKind::lint);
    EXPECT_FALSE(f.runner.start(fixtureProject("four"), ProjectTaskKind::lint));
    EXPECT_EQ(f.runner.notice(), "Three tasks are already running. Wait for completion or cancel one.");
    ASSERT_TRUE(waitUntil([&] {
        for (const QUuid& id : lints)
            if (f.run(id)->phase != ProjectTaskPhase::running) return false;
        return true;
    }, 10000));
    // Each script with its sleeps; other runs on the machine may run scripts of the same name, so
    // only these processes are looked for afterwards.
    QList<ServerControl::Identity> scripts;
    const qint32 self = qint32(QCoreApplication::applicationPid());
    EXPECT_TRUE(waitUntil([&] {
        scripts.clear();
        for (const auto& [pid, ppid] : f.listing()) {
            if (ppid != self || !f.commandLine(pid).contains("lint.sh")) continue;
            QString failure;
            if (const auto script = f.control.identity(pid)) scripts << *script;
            scripts << f.control.descendants(pid, failure);
        }
        return scripts.size() >= 3 * 3;
    }, 10000)) << scripts.size() << " processes";

    std::optional<bool> done;
    f.runner.shutdown([&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 10000));
    EXPECT_EQ(done, true);
    for (const QUuid& id : lints) EXPECT_EQ(f.run(id)->phase, ProjectTaskPhase::cancelled) << f.run(id)->note.value_or("").toStdString();
    // Nothing of the scripts is left.
    for (const auto& process : scripts)
        EXPECT_TRUE(waitUntil([&] { return gone(f.control, process); })) << "pid " << process.pid << " is left";
}

// The end that has no event loop left (the toolkit's exit() when the display is lost): every tree
// is gone when stopAllNow() returns, one that ignores SIGTERM too, and nothing starts afterwards.
TEST(TaskRunnerProcesses, StopAllNowLeavesNoProcessOfAnyRunWithoutTheEventLoop) {
    RunnerOnProcesses f;
    Project stubborn = fixtureProject("stubborn");
    stubborn.taskCommands->lint = "trap '' TERM; sh ./lint.sh";
    const QList<QUuid> lints{f.start(fixtureProject("plain"), ProjectTaskKind::lint),
                             f.start(stubborn, ProjectTaskKind::lint)};
    ASSERT_TRUE(waitUntil([&] {
        for (const QUuid& id : lints)
            if (f.run(id)->phase != ProjectTaskPhase::running) return false;
        return true;
    }, 10000));
    QList<ServerControl::Identity> processes;
    const qint32 self = qint32(QCoreApplication::applicationPid());
    EXPECT_TRUE(waitUntil([&] {
        processes.clear();
        for (const auto& [pid, ppid] : f.listing()) {
            if (ppid != self || !f.commandLine(pid).contains("lint.sh")) continue;
            QString failure;
            if (const auto script = f.control.identity(pid)) processes << *script;
            processes << f.control.descendants(pid, failure);
        }
        return processes.size() >= 2 * 3;
    }, 10000)) << processes.size() << " processes";

    f.runner.stopAllNow();
    for (const auto& process : processes) EXPECT_TRUE(gone(f.control, process)) << "pid " << process.pid << " is left";
    EXPECT_FALSE(f.runner.start(fixtureProject("later"), ProjectTaskKind::lint));
}

// A login shell whose start-up files never finish (a set-up that hangs): an end drops a launch still
// waiting for the environment at once, without the time limit, the quit as well as the end
// without the event loop. The shell read and what it started end with it, and the task never
// starts afterwards.
TEST(TaskRunnerProcesses, AnEndDropsALaunchStillWaitingForTheShellEnvironment) {
    const QString home = QDir::homePath();
    const QStringList startupFiles{home + "/.bash_profile", home + "/.profile", home + "/.zprofile"};
    const auto removeStartupFiles = qScopeGuard([&] {
        for (const QString& file : startupFiles) QFile::remove(file);
    });
    for (const QString& name : startupFiles) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("echo $$ > \"$HOME/read-shell.pid\"; sleep 600 & echo $! > \"$HOME/read-child.pid\"; wait\n");
    }
    const auto pidIn = [&](const QString& name) {
        QFile file(home + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed().toInt() : 0;
    };
    const auto over = [](qint32 pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        return ::kill(pid, 0) != 0 || (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "));
    };
    // A limit longer than any test: only the end may cut the read short.
    ShellEnvironment environment({}, std::chrono::minutes(30));
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "the quit" : "the end without the event loop");
        QFile::remove(home + "/read-shell.pid");
        QFile::remove(home + "/read-child.pid");
        RunnerOnProcesses f(
            [&environment](const ServerControl& c, const Project& p, const QString& command, LaunchGate& gate) {
                return ProjectCommandLauncher::launchIn(environment, c, p, command, &gate);
            });
        const QUuid id = f.start(fixtureProject("watcher"), ProjectTaskKind::lint);
        ASSERT_TRUE(waitUntil([&] { return pidIn("read-shell.pid") > 0 && pidIn("read-child.pid") > 0; }, 30000));
        const qint32 shell = pidIn("read-shell.pid");
        const qint32 child = pidIn("read-child.pid");
        if (quit) {
            std::optional<bool> done;
            f.runner.shutdown([&](bool ok) { done = ok; });
            EXPECT_EQ(done, std::optional<bool>(true)) << "the quit waits for a launch that started nothing";
            EXPECT_EQ(f.run(id)->phase, ProjectTaskPhase::cancelled);
            EXPECT_TRUE(waitUntil([&] { return over(shell) && over(child); }, 30000));
        } else {
            f.runner.stopAllNow();
            EXPECT_TRUE(over(shell)) << "the shell reading the environment is left";
            EXPECT_TRUE(over(child)) << "what its start-up files started is left";
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();  // what the launch handed back
        EXPECT_EQ(f.runnerPid(id), -1) << "the task started after all";
        if (quit) EXPECT_EQ(f.run(id)->phase, ProjectTaskPhase::cancelled);
        for (const qint32 pid : {shell, child})
            if (!over(pid)) ::kill(pid, SIGKILL);
    }
}
