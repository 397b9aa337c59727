// tolvane-test: display
// Connect in the system's terminal as the package installs it (x-terminal-emulator, xterm), with
// the real ssh: xterm ends with status 0 whatever its command did, so ssh's failure was gone with
// the window before anyone read it.
#include "core/Localization.h"
#include "platform/Tools.h"
#include "platform/linux/LinuxTerminal.h"
#include "ssh/LiveSSHManager.h"
#include "support/FreePort.h"
#include "support/LoginName.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kXdotool = "/usr/bin/xdotool";

// The system's terminal when it is xterm (the emulator the package recommends), else xterm itself.
QString xtermTerminal() {
    const QString name = QFileInfo(QFileInfo("/usr/bin/x-terminal-emulator").canonicalFilePath()).fileName();
    if (QStringList{"xterm", "uxterm", "lxterm"}.contains(name)) return "/usr/bin/x-terminal-emulator";
    return QFileInfo("/usr/bin/xterm").isExecutable() ? "/usr/bin/xterm" : QString();
}

QStringList xtermWindows() {
    return runTool(kXdotool, {"search", "--onlyvisible", "--class", "XTerm"}).split('\n', Qt::SkipEmptyParts);
}

// xterm writes what its window shows to a log file when its resources say so: the test's own
// resources, read through XENVIRONMENT by the terminal the program starts.
class ScreenLog {
public:
    ScreenLog() {
        QFile resources(m_dir.filePath("resources"));
        EXPECT_TRUE(resources.open(QIODevice::WriteOnly));
        resources.write("*logging: true\n*logFile: " + QFile::encodeName(path()) + "\n");
        resources.close();
        m_before = qgetenv("XENVIRONMENT");
        qputenv("XENVIRONMENT", QFile::encodeName(m_dir.filePath("resources")));
    }
    ~ScreenLog() {
        if (m_before.isEmpty()) qunsetenv("XENVIRONMENT");
        else qputenv("XENVIRONMENT", m_before);
    }
    QString path() const { return m_dir.filePath("screen"); }
    QByteArray text() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};

}  // namespace

// Connect to a closed loopback port: ssh fails at once. The window stays open with ssh's own words
// and the line that says how to close it, the row is told, and Enter closes the window.
TEST(SSHTerminalWindow, AFailedConnectStaysOpenWithSshsWordsUntilEnter) {
    const QString program = xtermTerminal();
    if (program.isEmpty() || Tools::system().ssh.isEmpty() || !QFileInfo(kXdotool).isExecutable())
        GTEST_SKIP() << "xterm, ssh and xdotool are needed";
    const ScopedLanguage english("en");
    const ScreenLog screen;
    QTemporaryDir dir;
    LinuxTerminal terminal(program);
    LiveSSHManager::Services services = LiveSSHManager::Services::system(&terminal);
    services.storagePath = dir.filePath("servers.json");
    services.sshDirectory = dir.filePath(".ssh");
    LiveSSHManager manager(services);
    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }, 10000));
    const auto closeLeftWindows = qScopeGuard([] {
        for (const QString& id : xtermWindows()) runTool(kXdotool, {"windowkill", id});
    });

    const SSHServer closed(QUuid::createUuid(), "closed", "127.0.0.1", loginName(), freePort(), "", "Dev", "", false);
    QSignalSpy told(&manager, &SSHManager::terminalLaunchFailed);
    manager.launchTerminal(closed);
    ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }, 20000));
    EXPECT_EQ(told[0][0].toUuid(), closed.id);
    EXPECT_EQ(told[0][1].toString(), SSHManager::sshFailedText("closed"));

    // ssh has ended; its window is still there, with its words and the line.
    QStringList windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = xtermWindows();
        return windows.size() == 1;
    }));
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray shown = screen.text();
        return shown.contains("Connection refused") && shown.contains(SSHManager::sshFailedHeldText().toUtf8());
    })) << screen.text().toStdString();
    EXPECT_EQ(xtermWindows(), windows);

    // Enter, typed into it, closes it.
    runTool(kXdotool, {"windowactivate", "--sync", windows[0]});
    runTool(kXdotool, {"key", "--clearmodifiers", "Return"});
    EXPECT_TRUE(waitUntil([&] { return xtermWindows().isEmpty(); }, 10000));
    EXPECT_EQ(told.size(), 1);
}

// A session that ends well, or with the remote shell's last status, closes its window at once, as
// before: nothing waits for a key.
TEST(SSHTerminalWindow, ASessionThatEndsClosesAtOnce) {
    const QString program = xtermTerminal();
    if (program.isEmpty()) GTEST_SKIP() << "xterm is needed";
    const ScreenLog screen;
    for (const char* status : {"0", "1"}) {
        SCOPED_TRACE(status);
        LinuxTerminal terminal(program);
        std::optional<int> finished;
        std::optional<std::optional<LaunchFailure>> ended;
        const Terminal::Hold hold{{SSHManager::kSshFailedStatus}, "held", [&](int s) { finished = s; }};
        ASSERT_FALSE(terminal.runCommand(
            {"/bin/sh", "-c", QString("exit ") + status},
            [&](const std::optional<LaunchFailure>& failure) { ended = failure; }, hold));
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 20000));
        EXPECT_FALSE(ended->has_value());
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        EXPECT_EQ(*finished, QByteArray(status).toInt());
        EXPECT_FALSE(screen.text().contains("held"));
    }
}
