// tolvane-test: display
// Keys typed into another client's window never reach the program: the switcher's key tap (with
// Super+Tab taken over) and the drag watch of the window layouts talk to the display through an
// xtrace proxy, eleven keys are typed into xev, and the proxy's log shows no key event for them,
// while the tap still follows the modifiers.
#include "platform/KeyCodes.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbKeyTap.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>
#include <memory>

namespace {

// An xtrace proxy display in front of the test's own, logging every byte to a file.
bool connects(const QByteArray& display) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

class TraceProxy {
public:
    bool start(const QString& logPath) {
        m_log = logPath;
        for (int number = 150 + int(QCoreApplication::applicationPid() % 100); number < 400; number += 7) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
            m_process = std::make_unique<QProcess>();
            m_process->start("xtrace", {"-d", qEnvironmentVariable("DISPLAY"), "-D", QStringLiteral(":%1").arg(number),
                                        "-n", "-k", "-o", logPath});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            // The socket file appears when xtrace binds it, before it listens: ready is when a client
            // gets through to the display behind it.
            const QByteArray name = QStringLiteral(":%1").arg(number).toLatin1();
            if (waitUntil([&] { return m_process->state() == QProcess::NotRunning || (QFileInfo::exists(socket) && connects(name)); }, 5000) &&
                m_process->state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(number);
                return true;
            }
            stop(socket);
        }
        return false;
    }
    ~TraceProxy() {
        if (m_process) stop(QStringLiteral("/tmp/.X11-unix/X%1").arg(m_display.mid(1)));
    }
    QString display() const { return m_display; }
    QString log() const {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    // xtrace never removes its socket, not even on SIGTERM: the file goes once it has ended, when
    // it was xtrace that listened there (a display started beside the test may have the name).
    void stop(const QString& socket) {
        const bool ours = m_process->state() == QProcess::Running && listensAt(m_process->processId(), socket);
        m_process->kill();
        const bool ended =
            m_process->state() == QProcess::NotRunning || m_process->waitForFinished(scaledWaitMs(30000));
        if (ours && ended) QFile::remove(socket);
    }

    // The kernel's unix sockets bound to `path`, against the descriptors of the process.
    static bool listensAt(qint64 pid, const QString& path) {
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly)) return false;
        QSet<QByteArray> sockets;
        // Num RefCount Protocol Flags Type St Inode Path
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() == 8 && columns[7] == QFile::encodeName(path)) sockets << "socket:[" + columns[6] + "]";
        }
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const ssize_t length = ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target - 1);
            if (length > 0 && sockets.contains(QByteArray(target, int(length)))) return true;
        }
        return false;
    }

    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QString m_log;
};

// Connections made while it lives go to `display`.
class DisplayOverride {
public:
    explicit DisplayOverride(const QString& display) : m_saved(qgetenv("DISPLAY")) { qputenv("DISPLAY", display.toUtf8()); }
    ~DisplayOverride() { qputenv("DISPLAY", m_saved); }

private:
    QByteArray m_saved;
};

TEST(ForeignKeys, TypingIntoAnotherWindowSendsNoKeyEventToTheTapOrTheDragWatch) {
    QTemporaryDir dir;
    TraceProxy proxy;
    ASSERT_TRUE(proxy.start(dir.filePath("trace.log")));

    QMutex mutex;
    QList<quint32> held;  // each modifier change the tap reported
    XcbKeyTap tap;
    XInputPointerWatch watch;
    {
        const DisplayOverride traced(proxy.display());
        ASSERT_EQ(tap.start(KeyCodes::kKeyTab, KeyCodes::kCommand, KeyCodes::kCommand,
                            [&](const KeyTapEvent& event) {
                                QMutexLocker lock(&mutex);
                                if (event.type == KeyTapEvent::Type::Modifiers) held << event.modifiers;
                                return false;
                            },
                            {}),
                  KeyTap::Status::Running);
        ASSERT_TRUE(watch.start());
    }

    QProcess xev;
    xev.start("xev", {"-event", "keyboard", "-name", "tolvane-typing-target"});
    const QString window = runTool("xdotool", {"search", "--sync", "--name", "tolvane-typing-target"}).section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    runTool("xdotool", {"windowactivate", "--sync", window});
    QByteArray typed;
    runTool("xdotool", {"key", "--delay", "20", "h", "e", "l", "l", "o", "space", "w", "o", "r", "l", "d"});
    EXPECT_TRUE(waitUntil([&] {
        typed += xev.readAllStandardOutput();
        return typed.count("KeyRelease event") >= 11;
    }, 5000)) << typed.toStdString();

    // Shift pressed and let go: the tap hears it after everything typed before it, so the log
    // holds whatever its connection was sent for the typing; the watch's pointer query does the
    // same for its own connection.
    runTool("xdotool", {"key", "shift"});
    EXPECT_TRUE(waitUntil([&] {
        QMutexLocker lock(&mutex);
        return held.contains(KeyCodes::kShift) && held.last() == 0;
    }, 5000));
    watch.buttonsDown();
    tap.stop();
    watch.stop();

    const QString log = proxy.log();
    ASSERT_FALSE(log.isEmpty());
    static const QRegularExpression keyEvent(QStringLiteral("Event (Raw)?Key(Press|Release)|RawKey(Press|Release)"));
    QStringList keyLines;
    for (const QString& line : log.split('\n'))
        if (keyEvent.match(line).hasMatch()) keyLines << line.left(200);
    // The tap's start types nothing either: its check sends no key of its own.
    EXPECT_TRUE(keyLines.isEmpty()) << keyLines.join('\n').toStdString();

    xev.kill();
    xev.waitForFinished(scaledWaitMs(2000));
}

}  // namespace
