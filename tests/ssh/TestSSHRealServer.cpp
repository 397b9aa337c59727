// Against a real sshd on a loopback port, started here with its own host key and configuration.
#include "core/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/Tools.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHConfigFile.h"
#include "support/FakeDesktop.h"
#include "support/FreePort.h"
#include "support/HealthStatusText.h"
#include "support/LoginName.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts a private sshd for each test and drives LiveSSHManager against it, with the real ssh and
// ssh-keygen programs. SetUp prepares the host key, the configuration and an empty list of
// accepted keys, waits until the port answers, and builds the services a test hands to its
// manager. A test then writes an ssh config, lets the manager import, probe or launch, and judges
// the outcome by the server's status, the command FakeTerminal recorded, ssh's exit status or
// sshd's own log. Manager work finishes asynchronously, so results are polled with waitUntil.
const QString kSshd = "/usr/sbin/sshd";

// Creates the parent folder first, since SetUp removes the ssh folder that tests write into.
// Opening with WriteOnly truncates, so a second call replaces the content, and the bytes are
// flushed when the local QFile is destroyed on return. A failed ASSERT here leaves only this
// helper; the caller carries on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class RealSshdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns before sshd is started. TearDown still runs after a skip, which is why
        // it looks at the process state first.
        if (!QFileInfo(kSshd).isExecutable() || Tools::system().ssh.isEmpty() || Tools::system().sshKeygen.isEmpty())
            GTEST_SKIP() << "openssh-server and openssh-client are needed";
        // sshd started as root wants its privilege separation folder, as its service unit makes it.
        if (getuid() == 0 && !QFileInfo::exists("/run/sshd")) QDir().mkpath("/run/sshd");
        const QString d = m_dir.path();
        // The empty -N passphrase keeps ssh-keygen from prompting and lets sshd load the key
        // unattended.
        const ProcessRun key = ProcessRunner::system()->run(
            Tools::system().sshKeygen, {"-q", "-t", "ed25519", "-f", d + "/host_key", "-N", ""}, 20000);
        ASSERT_TRUE(key.exited() && key.exitStatus == 0) << key.output.toStdString();
        // Nobody can log in while this is empty. sshd reads the file at each login attempt, so a
        // test can add a key later without a restart.
        writeBytes(d + "/authorized_keys", "");
        QFile::setPermissions(d + "/authorized_keys", QFile::ReadOwner | QFile::WriteOwner);
        port = freePort();
        // Each arg() fills the lowest marker left: the port takes %1, then the folder takes every
        // %2. StrictModes is off so that the temporary folder's ownership and modes don't get the
        // key file refused. With password and keyboard-interactive logins off, a public key is the
        // way in. LogLevel INFO is needed for the "Invalid user" lines that later tests search
        // for.
        writeBytes(d + "/sshd_config", QString("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host_key\n"
                                              "PidFile %2/sshd.pid\nAuthorizedKeysFile %2/authorized_keys\n"
                                              "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                              "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                              "PermitRootLogin prohibit-password\nLogLevel INFO\n")
                                              .arg(port)
                                              .arg(d)
                                              .toUtf8());
        sshd.setProcessChannelMode(QProcess::MergedChannels);
        // -D keeps sshd in the foreground, so the QProcess is the daemon itself and killing it
        // stops the listener. -e sends the log to stderr, which the merged channels make readable
        // through readAll().
        sshd.start(kSshd, {"-D", "-e", "-f", d + "/sshd_config"});
        ASSERT_TRUE(sshd.waitForStarted(scaledWaitMs(5000)));
        // A started process is not yet a listening one, so connecting is retried until the port
        // accepts.
        const bool up = waitUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(scaledWaitMs(200));
        }, 10000);
        ASSERT_TRUE(up) << sshd.readAll().toStdString();

        sshDir = QDir::homePath() + "/.ssh";
        // This folder is the same for each test, unlike m_dir, and tests wait for exactly one
        // server. A config left by an earlier test would break that count.
        QDir(sshDir).removeRecursively();
        QFile::remove(m_dir.path() + "/servers.json");
        // Only the terminal is a fake. It belongs to the fixture, so it outlives the manager each
        // test creates in its body.
        LiveSSHManager::Services s = LiveSSHManager::Services::system(&terminal);
        s.storagePath = m_dir.path() + "/servers.json";
        s.sshDirectory = sshDir;
        services = s;
    }
    void TearDown() override {
        if (sshd.state() != QProcess::NotRunning) {
            sshd.kill();
            sshd.waitForFinished(scaledWaitMs(5000));
        }
    }

    // Connect's command as the terminal runs it, with the test's file for the user's own and no key
    // to offer.
    ProcessRun runAsTheTerminal(const QStringList& command) {
        // The options go between the program and its arguments because "--" ends option parsing:
        // {ssh, "--", "ob"} becomes ssh -F ... -- ob true. BatchMode makes ssh fail instead of
        // waiting for an answer, and host keys are recorded in the temporary folder.
        return ProcessRunner::system()->run(
            command[0],
            QStringList{"-F", sshDir + "/config", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                        "UserKnownHostsFile=" + m_dir.path() + "/known_hosts"} +
                command.mid(1) + QStringList{"true"},
            20000);
    }

    // Declared first and so destroyed last, after the sshd process that uses its files.
    QTemporaryDir m_dir;
    QProcess sshd;
    quint16 port = 0;
    QString sshDir;
    FakeTerminal terminal;
    LiveSSHManager::Services services;
};

}  // namespace

TEST_F(RealSshdTest, ImportProbeAppendAndLoginWithAGeneratedKey) {
    // The entry mixes "Keyword=value", "Keyword value" and a quoted user, forms ssh accepts and
    // the import has to read as well.
    writeBytes(sshDir + "/config",
              QString("Host local-sshd\n\tHostName=127.0.0.1\n\tPort %1\n\tUser \"%2\"\n").arg(port).arg(loginName()).toUtf8());
    LiveSSHManager manager(services);

    // The import lists it and the probe finds it online.
    manager.syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return manager.servers().size() == 1; }));
    const SSHServer imported = manager.servers()[0];
    EXPECT_EQ(imported.name, "local-sshd");
    EXPECT_EQ(imported.port, port);
    ASSERT_TRUE(waitUntil([&] { return manager.statuses().value(imported.id).isOnline(); }, 5000))
        << healthStatusText(manager.statuses().value(imported.id));
    EXPECT_GE(manager.statuses().value(imported.id).latencyMs(), 1);

    // A key made through the program opens the door.
    std::optional<SSHKeyGeneration> generated;
    // The optional stays empty until the callback runs, which separates "not finished" from a
    // result carrying an error.
    manager.generateNewEd25519Key("tolvane test", "test@tolvane", [&](SSHKeyGeneration g) { generated = g; });
    ASSERT_TRUE(waitUntil([&] { return generated.has_value(); }, 20000));
    ASSERT_FALSE(generated->error) << generated->error->toStdString();
    QFile pub(generated->keyPath + ".pub");
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    writeBytes(m_dir.path() + "/authorized_keys", pub.readAll());

    // Added with "append to config": ssh accepts the file and logs in through the alias.
    const SSHServer added(QUuid::createUuid(), "added-sshd", "127.0.0.1", loginName(), port, generated->keyPath,
                          "Test", "", true);
    // Two levels: the outer one is empty until the callback runs, the inner one is empty on
    // success and holds the message on failure.
    std::optional<std::optional<QString>> appended;
    manager.appendToSSHConfigFile(added, [&](std::optional<QString> e) { appended = e; });
    ASSERT_TRUE(waitUntil([&] { return appended.has_value(); }, 15000));
    ASSERT_FALSE(*appended) << (*appended)->toStdString();
    manager.addServer(added);

    const QString ssh = Tools::system().ssh;
    const QString config = sshDir + "/config";
    // -G prints the settings ssh resolves for the alias without connecting. The newlines around
    // the expected text matter: without the last one, "port 2222" would also match "port 22220".
    const ProcessRun g = ProcessRunner::system()->run(ssh, {"-G", "-F", config, "added-sshd"}, 10000);
    ASSERT_TRUE(g.exited() && g.exitStatus == 0) << g.output.toStdString();
    EXPECT_TRUE(g.output.contains("\nhostname 127.0.0.1\n"));
    EXPECT_TRUE(g.output.contains(QString("\nport %1\n").arg(port)));
    // Neither address nor port is given, so both have to come from the appended entry. Status 0 is
    // that of the remote "true", which proves a command ran on the server.
    const ProcessRun login = ProcessRunner::system()->run(
        ssh,
        {"-F", config, "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
         "UserKnownHostsFile=" + m_dir.path() + "/known_hosts", "added-sshd", "true"},
        20000);
    EXPECT_TRUE(login.exited() && login.exitStatus == 0) << login.output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return manager.statuses().value(added.id).isOnline(); }, 5000));

    // The terminal runs the same login: the file gives the alias the server's values, so ssh is
    // given the alias, as above.
    manager.launchTerminal(added);
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, 10000));
    EXPECT_EQ(terminal.commands[0].mid(1), QStringList({"--", "added-sshd"}));
}

TEST_F(RealSshdTest, AListenerThatNeverAcceptsTimesOut) {
    // A backlog of zero that is already full: the kernel drops the probe's handshake.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel picks a free one, and getsockname reads
    // it back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 stuckPort = ntohs(address.sin_port);
    // These connections are never accepted, so they occupy the queue. They have to stay alive
    // until the probe is over, hence the deletion at the end.
    QList<QTcpSocket*> fillers;
    for (int i = 0; i < 3; ++i) {
        auto* filler = new QTcpSocket;
        filler->connectToHost(QHostAddress::LocalHost, stuckPort);
        fillers << filler;
    }
    // The condition never holds, so this spends the whole wait, giving the fillers' connects time
    // to reach the kernel before the probe starts.
    waitUntil([] { return false; }, 300);

    LiveSSHManager manager(services);
    const SSHServer stuck(QUuid::createUuid(), "stuck", "127.0.0.1", "root", stuckPort, "", "Dev", "", false);
    QElapsedTimer elapsed;
    elapsed.start();
    manager.checkHealth(stuck);
    ASSERT_TRUE(waitUntil([&] { return manager.statuses().value(stuck.id).kind() == ServerHealthStatus::Kind::offline; },
                          8000));
    // The exact message matters: a refused connection would be offline too, but not by timeout.
    EXPECT_EQ(manager.statuses().value(stuck.id), ServerHealthStatus::offline("Przekroczono limit czasu (timeout)"));
    // A probe that gave up early would fail here; the 100 ms leave room for timer inaccuracy.
    EXPECT_GE(elapsed.elapsed(), LiveSSHManager::kProbeTimeoutMs - 100);
    qDeleteAll(fillers);
    ::close(fd);
}

// Users ssh takes (a Windows domain's, a machine account's, one with a space) reach the server as
// themselves, from the file through the alias and on the command line alike: sshd names each.
TEST_F(RealSshdTest, UsersSshTakesReachTheServerAsThemselves) {
    writeBytes(sshDir + "/config", QString("Host winbox\n\tHostName 127.0.0.1\n\tPort %1\n\tUser CORP\\alice\n")
                                       .arg(port)
                                       .toUtf8());
    LiveSSHManager manager(services);
    manager.syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return manager.servers().size() == 1; }));
    const SSHServer winbox = manager.servers()[0];
    ASSERT_EQ(winbox.user, "CORP\\alice");
    // The copies keep the imported name, address and port and differ only in user, so the config
    // file's User no longer matches theirs.
    SSHServer machine = winbox, spaced = winbox;
    machine.user = "machine$";
    spaced.user = "tsh12b x";
    for (const SSHServer& server : {winbox, machine, spaced}) {
        SCOPED_TRACE(server.user.toStdString());
        // Emptied each round, so that a size of 1 means this server's launch.
        terminal.commands.clear();
        manager.launchTerminal(server);
        ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, 10000));
        const ProcessRun login = runAsTheTerminal(terminal.commands[0]);
        // ssh returns 255 for its own failures, and a refused login is expected here. The name
        // sshd logged is what shows the user arrived intact.
        EXPECT_TRUE(login.exited() && login.exitStatus == 255) << login.output.toStdString();
        // sshd writes a backslash of a name as two.
        const QString logged = QString(server.user).replace("\\", "\\\\");
        // readAll() hands over each piece of output once, so the pieces are collected until the
        // line is whole. The " from" after the name catches one cut short: "tsh12b" alone would
        // not match "tsh12b x from".
        QByteArray said;
        EXPECT_TRUE(waitUntil([&] {
            said += sshd.readAll();
            return said.contains(("Invalid user " + logged + " from 127.0.0.1").toUtf8());
        }, 10000)) << said.toStdString();
    }
}

// A user ssh refuses on its command line but reads from the file ("o'brien") never blocks an edit
// of the server (its notes), and Connect afterwards still goes through the alias and reaches the
// server as that user.
TEST_F(RealSshdTest, AUserOnlyTheFileGivesSurvivesAnEditAndLogsIn) {
    writeBytes(sshDir + "/config",
               QString("Host ob\n\tHostName 127.0.0.1\n\tPort %1\n\tUser \"o'brien\"\n").arg(port).toUtf8());
    LiveSSHManager manager(services);
    manager.syncFromSSHConfig();
    // Waiting for the import to end as well keeps it from overlapping with the edit below.
    ASSERT_TRUE(waitUntil([&] { return manager.servers().size() == 1 && !manager.isImporting(); }));
    SSHServer edited = manager.servers()[0];
    ASSERT_EQ(edited.user, "o'brien");
    edited.notes = "a note";
    ASSERT_FALSE(SSHConfigFile::storageError(edited)) << SSHConfigFile::storageError(edited)->toStdString();
    manager.updateServer(edited);
    // Checked without waiting: the edit has to be visible as soon as updateServer returns.
    ASSERT_EQ(manager.servers()[0].notes, "a note");

    manager.launchTerminal(manager.servers()[0]);
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, 10000));
    // No user appears among the arguments, so "o'brien" can reach sshd only through the alias's
    // entry in the file.
    EXPECT_EQ(terminal.commands[0].mid(1), QStringList({"--", "ob"}));
    const ProcessRun login = runAsTheTerminal(terminal.commands[0]);
    EXPECT_TRUE(login.exited() && login.exitStatus == 255) << login.output.toStdString();
    QByteArray said;
    EXPECT_TRUE(waitUntil(
        [&] {
            said += sshd.readAll();
            return said.contains("Invalid user o'brien from 127.0.0.1");
        },
        10000))
        << said.toStdString();
}
