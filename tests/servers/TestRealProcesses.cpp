// Real listeners in temporary project folders, scanned and stopped through the program.
#include "servers/ProcessManager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// A small HTTP listener on a free port; prints "<pid> <port>" once it listens.
const char* const kServer = R"(use strict; use IO::Socket::IP;
$| = 1;
$SIG{TERM} = 'IGNORE' if ($ARGV[0] // '') eq 'ignore-term';
my $s = IO::Socket::IP->new(LocalHost => '127.0.0.1', LocalPort => 0, Listen => 5, ReuseAddr => 1) or die "listen: $!";
print "$$ ", $s->sockport, "\n";
while (my $c = $s->accept) { print $c "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"; close $c; }
)";

// A development launcher that keeps running while its server runs.
const char* const kLauncher = R"($| = 1;
my $pid = fork(); die "fork: $!" unless defined $pid;
if ($pid == 0) { exec('./node', 'serve.pl', @ARGV) or die "exec: $!"; }
waitpid($pid, 0);
)";

bool writeFile(const QString& path, const char* text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) > 0;
}

bool processGone(qint32 pid) {
    if (::kill(pid, 0) != 0) return true;
    // An exited child of ours that nobody has waited for yet.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

bool portFree(int port) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(port));
    return !socket.waitForConnected(scaledWaitMs(1000));
}

// ss -ltnp: the pid listening on the port, as the kernel's socket table tells it.
qint32 ssListener(int port) {
    QProcess ss;
    ss.start("/usr/bin/ss", {"-ltnpH"});
    ss.waitForFinished(scaledWaitMs(5000));
    const QRegularExpression line(QString(":%1\\s.*pid=(\\d+)").arg(port));
    for (const QString& l : QString::fromUtf8(ss.readAllStandardOutput()).split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return 0;
}

// A project folder with a launcher named like a development server tool ("vite") and a
// listener named "node", both the system's perl under another name.
class ProjectFolder {
public:
    ProjectFolder() {
        m_dir.setAutoRemove(true);
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        valid = QFile::link("/usr/bin/perl", path() + "/vite") && QFile::link("/usr/bin/perl", path() + "/node") &&
                writeFile(path() + "/serve.pl", kServer) && writeFile(path() + "/launch.pl", kLauncher);
    }
    ~ProjectFolder() {
        for (qint32 pid : m_started) ::kill(pid, SIGKILL);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(scaledWaitMs(2000));
        }
    }
    QString path() const { return QDir(m_dir.path()).canonicalPath(); }

    // Starts program+args in the folder and waits for the listener's "<pid> <port>".
    bool start(const QString& program, const QStringList& args) {
        m_process.setWorkingDirectory(path());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, args);
        if (!m_process.waitForStarted(scaledWaitMs(5000))) return false;
        m_started.append(qint32(m_process.processId()));
        if (!waitUntil([&] { return m_process.canReadLine(); }, 10000)) return false;
        const QStringList parts = QString::fromUtf8(m_process.readLine()).split(' ');
        listener = parts.value(0).toInt();
        port = parts.value(1).trimmed().toInt();
        m_started.append(listener);
        return listener > 0 && port > 0;
    }
    // sh -c "vite launch.pl; true" → vite → node serve.pl
    bool startChain(bool listenerIgnoresTerm) {
        const QString command = QString("%1/vite %1/launch.pl%2; true")
                                    .arg(path(), listenerIgnoresTerm ? " ignore-term" : "");
        return start("/bin/sh", {"-c", command});
    }
    qint32 rootPid() const { return m_started.value(0); }

    bool valid = false;
    qint32 listener = 0;
    int port = 0;

private:
    QTemporaryDir m_dir{QDir::tempPath() + QString::fromUtf8("/projekt-źródła-XXXXXX")};
    QProcess m_process;
    QList<qint32> m_started;
};

const ActivePortProcess* findRow(const ProcessManager& manager, int port) {
    for (const auto& row : manager.devProcesses())
        if (row.port == port) return &row;
    return nullptr;
}

bool scanOnce(ProcessManager& manager) {
    manager.scanActivePorts();
    return waitUntil([&] { return !manager.isScanning(); }, 15000);
}

QString stopAndWait(ProcessManager& manager, const ActivePortProcess& row) {
    bool done = false;
    manager.stopProcess(row, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
    return manager.processMessages().value(row.pid);
}

// Runs every tool as another user, as the program would run under that account.
class AsUserRunner : public ProcessRunner {
public:
    AsUserRunner(quint32 uid) : m_uid(uid) {}
    ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) override {
        const QString id = QString::number(m_uid);
        return m_inner->run("/usr/bin/setpriv",
                            QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program} + args,
                            timeoutMs);
    }
    int sendSignal(qint32 pid, int signal) override {
        signalled.append(pid);
        return m_inner->sendSignal(pid, signal);
    }
    // Process files read with that user's rights.
    std::optional<QByteArray> readFile(const QString& path) override {
        const ProcessRun cat = run("/bin/cat", {path}, 3000);
        if (!cat.exited() || cat.exitStatus != 0) return std::nullopt;
        return cat.output.toUtf8();
    }
    std::optional<QString> readLink(const QString& path) override {
        const ProcessRun link = run("/usr/bin/readlink", {path}, 3000);
        if (!link.exited() || link.exitStatus != 0) return std::nullopt;
        return link.output.chopped(1);
    }
    quint32 userId() const override { return m_uid; }
    qint32 ownPid() const override { return m_inner->ownPid(); }
    void sleepMs(int ms) override { m_inner->sleepMs(ms); }

    QList<qint32> signalled;

private:
    std::shared_ptr<ProcessRunner> m_inner = ProcessRunner::system();
    quint32 m_uid;
};

}  // namespace

TEST(RealListener, ScanFindsItAndStopEndsTheWholeTree) {
    for (bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "listener ignores TERM" : "plain");
        ProjectFolder project;
        ASSERT_TRUE(project.valid);
        ASSERT_TRUE(project.startChain(ignoresTerm));

        ProcessManager manager;
        ASSERT_TRUE(scanOnce(manager));
        EXPECT_FALSE(manager.scanError()) << manager.scanError().value_or("").toStdString();
        const ActivePortProcess* row = findRow(manager, project.port);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->pid, project.listener);
        EXPECT_EQ(ssListener(project.port), project.listener);
        EXPECT_EQ(row->command, "node");
        EXPECT_TRUE(row->fullCommand.startsWith("./node serve.pl")) << row->fullCommand.toStdString();
        EXPECT_EQ(row->cwd, project.path());
        const passwd* me = getpwuid(getuid());
        EXPECT_EQ(row->user, me ? QString::fromLocal8Bit(me->pw_name) : QString::number(getuid()));
        EXPECT_EQ(row->ipType, "IPv4");
        const auto identity = manager.control()->identity(project.listener);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->owner, quint32(getuid()));

        // The launcher above the listener is the shell that started the chain.
        QString failure;
        const auto targets = manager.control()->projectTargets(project.listener, project.path(), failure);
        EXPECT_EQ(failure, QString());
        ASSERT_EQ(targets.size(), 3);
        EXPECT_EQ(targets[0].pid, project.rootPid());
        EXPECT_EQ(targets[1].pid, project.listener);  // later generations first

        const ActivePortProcess listed = *row;
        EXPECT_EQ(stopAndWait(manager, listed), QString("Zatrzymano."));
        for (const auto& t : targets) EXPECT_TRUE(waitUntil([&] { return processGone(t.pid); })) << t.pid;
        EXPECT_TRUE(portFree(project.port));
        EXPECT_FALSE(manager.control()->listeners(project.port).taken());
    }
}

TEST(RealListener, AnotherUsersListenerIsNeverSignalledNorFree) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run processes as two other users";
    if (!QFile::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is missing";
    ProjectFolder project;
    ASSERT_TRUE(project.valid);
    ASSERT_TRUE(project.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                   project.path() + "/node", project.path() + "/serve.pl"}));

    // Seen by an administrator: listed, and a stop names the owner instead of asking for a refresh.
    {
        ProcessManager manager;
        ASSERT_TRUE(scanOnce(manager));
        const ActivePortProcess* row = findRow(manager, project.port);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->user, "nobody");
        EXPECT_EQ(stopAndWait(manager, *row),
                  QString("Proces należy do innego użytkownika (uid 65534). Nie został zatrzymany."));
        EXPECT_FALSE(processGone(project.listener));
    }
    // Seen by another ordinary user: not listed, its folder unknown, the port still taken, a stop
    // refused without a signal.
    {
        auto runner = std::make_shared<AsUserRunner>(65533);
        ProcessManager manager(runner, Tools::system());
        ASSERT_TRUE(scanOnce(manager));
        EXPECT_FALSE(manager.scanError()) << manager.scanError().value_or("").toStdString();
        EXPECT_EQ(findRow(manager, project.port), nullptr);
        const auto& control = *manager.control();
        EXPECT_FALSE(control.cwd(project.listener));
        const auto port = control.listeners(project.port);
        EXPECT_FALSE(port.error);
        EXPECT_TRUE(port.pids.isEmpty());
        EXPECT_TRUE(port.taken());
        const auto identity = control.identity(project.listener);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->owner, 65534u);
        EXPECT_EQ(control.stop({*identity}),
                  QString("Część procesów należy do innego użytkownika. Nie zostały zatrzymane."));
        EXPECT_TRUE(runner->signalled.isEmpty());
        EXPECT_FALSE(processGone(project.listener));
    }
}

TEST(RealListener, HungToolIsKilledAtItsTimeLimit) {
    // A tool that hangs with its output open, one that closed its output first, and one whose
    // own child keeps the output open: each is killed with everything it started.
    for (const char* script : {"echo $$; exec sleep 30", "echo $$; exec >/dev/null 2>&1; exec sleep 30",
                               "sleep 30 & echo $!; wait"}) {
        const ProcessRun hung = ProcessRunner::system()->run("/bin/sh", {"-c", script}, 300);
        EXPECT_EQ(hung.outcome, ProcessRun::Outcome::TimedOut) << script;
        const qint32 pid = hung.output.trimmed().toInt();
        ASSERT_GT(pid, 1) << script;
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << script;
    }
    ProcessRun run;
    run = ProcessRunner::system()->run("/bin/sh", {"-c", "printf 'a\\377b'; echo err >&2; exit 3"}, 5000);
    EXPECT_EQ(run.outcome, ProcessRun::Outcome::Exited);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.output, QString::fromUtf8("a\uFFFDberr\n"));
    run = ProcessRunner::system()->run("/nonexistent/lsof", {}, 5000);
    EXPECT_EQ(run.outcome, ProcessRun::Outcome::FailedToStart);
    EXPECT_FALSE(run.error.isEmpty());
    // The locale and time zone of every tool are fixed, whatever the program's own.
    qputenv("TZ", "Europe/Warsaw");
    run = ProcessRunner::system()->run("/usr/bin/env", {}, 5000);
    qunsetenv("TZ");
    EXPECT_TRUE(run.output.contains("LC_ALL=C.UTF-8\n"));
    EXPECT_TRUE(run.output.contains("TZ=UTC0\n"));
    EXPECT_FALSE(run.output.contains("Europe/Warsaw"));
}
