// tolvane-test: dbus
// The terminal, editor, browser and file-manager backends, with recording stand-ins for the
// programs they start and for the file manager on a private bus.
#include "core/LaunchFailureText.h"
#include "platform/linux/LinuxDesktopOpener.h"
#include "platform/linux/LinuxTerminal.h"
#include "support/BusTestSupport.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program that writes its working folder and arguments, one per line, to <its folder>/record.
const char* const kRecorder = "out=\"$(dirname \"$0\")/record\"\n"
                              "{ printf 'pwd=%s\\n' \"$PWD\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; }"
                              " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// An executable shell script at the path.
void writeStandIn(const QString& path, const QByteArray& body) {
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class Recorder {
public:
    explicit Recorder(const QString& name) {
        m_path = m_dir.filePath(name);
        writeStandIn(m_path, kRecorder);
    }
    QString path() const { return m_path; }
    // The recorded lines, once the program has run.
    QStringList lines() const {
        QFile f(m_dir.filePath("record"));
        if (!waitUntil([&] { return f.exists(); })) return {};
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A folder whose name needs quoting in any shell.
struct OddFolder {
    QTemporaryDir parent;
    QString path = parent.filePath("my \"odd\" 'project' $HOME");
    OddFolder() { QDir().mkpath(path); }
};

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public slots:
    void ShowFolders(const QStringList& uris, const QString&) { shown << uris; }
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

TEST(LinuxTerminal, TheFolderReachesTheEmulatorAsOneUnchangedArgument) {
    OddFolder folder;
    Recorder fake("gnome-terminal");
    LinuxTerminal terminal(fake.path());
    EXPECT_FALSE(terminal.openFolder(folder.path));
    EXPECT_EQ(fake.lines(), (QStringList{"pwd=" + folder.path, "arg=--working-directory=" + folder.path}));

    Recorder plain("xterm");
    EXPECT_FALSE(LinuxTerminal(plain.path()).openFolder(folder.path));
    EXPECT_EQ(plain.lines(), QStringList{"pwd=" + folder.path});

    ScopedLanguage english("en");
    EXPECT_EQ(launchFailureText(*LinuxTerminal("/nonexistent/terminal").openFolder(folder.path)),
              "Could not start /nonexistent/terminal.");
}

TEST(LinuxTerminal, ArgumentsByEmulator) {
    const QList<QPair<QString, QStringList>> cases{
        {"/usr/bin/gnome-terminal.wrapper", {"--working-directory=/p q"}},
        {"/usr/bin/xfce4-terminal", {"--working-directory=/p q"}},
        {"/usr/bin/konsole", {"--workdir", "/p q"}},
        {"/usr/bin/kitty", {"--directory", "/p q"}},
        {"/usr/bin/alacritty", {"--working-directory", "/p q"}},
        {"/usr/bin/xterm", {}},
    };
    for (const auto& [program, arguments] : cases)
        EXPECT_EQ(LinuxTerminal::argumentsFor(program, "/p q"), arguments) << program.toStdString();
}

TEST(LinuxTerminal, ACommandReachesTheEmulatorAsAnArgumentList) {
    const QStringList command{"/usr/bin/ssh", "-p", "2222", "--", "o'neil@h;touch x"};
    Recorder fake("xterm");
    EXPECT_FALSE(LinuxTerminal(fake.path()).runCommand(command));
    QStringList expected;
    for (const QString& a : QStringList{"-e"} + command) expected << "arg=" + a;
    EXPECT_EQ(fake.lines().mid(1), expected);

    const QList<QPair<QString, QString>> cases{
        {"/usr/bin/gnome-terminal.wrapper", "--"}, {"/usr/bin/xfce4-terminal", "-x"}, {"/usr/bin/mate-terminal", "-x"},
        {"/usr/bin/konsole", "-e"},                {"/usr/bin/alacritty", "-e"},
    };
    for (const auto& [program, flag] : cases)
        EXPECT_EQ(LinuxTerminal::commandArgumentsFor(program, command), QStringList{flag} + command) << program.toStdString();
    EXPECT_EQ(LinuxTerminal::commandArgumentsFor("/usr/bin/kitty", command), command);
}

// A terminal that ends with an error right after its start is told with its name and exit
// status; one that ends cleanly, or only after it has been open a while, is not. The test's clock
// says how long the terminal ran; the end itself is the stand-in's own exit.
TEST(LinuxTerminal, ATerminalThatClosesAtOnceWithAnErrorIsTold) {
    ScopedLanguage english("en");
    const struct {
        const char* name;
        const char* body;
        qint64 ranMs;
        const char* said;
    } cases[] = {
        {"fails at once", "exit 1", 0, "xterm closed right after it started (exit status 1)."},
        {"aborts at once", "kill -ABRT $$", 100, "xterm closed right after it started (exit status 134)."},
        {"hands the window on and ends", "exit 0", 0, ""},
        {"fails after it was open a while", "exit 1", LinuxTerminal::kEndedAtOnceMs, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("xterm");
        writeStandIn(path, QByteArray(c.body) + "\n");

        LinuxTerminal terminal(path);
        qint64 now = 1000;
        terminal.setClock([&now] { return now; });
        std::optional<std::optional<LaunchFailure>> ended;
        ASSERT_FALSE(terminal.runCommand({"/usr/bin/ssh", "--", "web"},
                                         [&ended](const std::optional<LaunchFailure>& failure) { ended = failure; }));
        now += c.ranMs;
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->has_value() ? launchFailureText(**ended) : QString(), QString(c.said));
    }
}

namespace {
// Whether the child has ended, and whether it is gone for good, asked without reaping it.
bool ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}
bool reaped(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

int openPidfds() {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target - 1) > 0)
            count += QByteArray(target).contains("pidfd");
    }
    return count;
}
}  // namespace

// However the end is waited for (a pidfd, or polling where the kernel has none), a terminal is
// reaped once it ends and its descriptor closed: one that fails at once and is told, one that was
// open a while, one whose starter went first, told to no one. The program's quit deletes the
// watch without waiting for the window, which goes on and is no longer the watch's to reap.
TEST(LinuxTerminal, AnEndedTerminalIsReapedHoweverItWasWatched) {
    ScopedLanguage english("en");
    enum class Gone { nothing, starter, application };
    const struct {
        const char* name;
        qint64 ranMs;
        Gone gone;
        std::optional<QString> said;
    } cases[] = {
        {"fails at once", 0, Gone::nothing, QString("xterm closed right after it started (exit status 1).")},
        {"fails after it was open a while", LinuxTerminal::kEndedAtOnceMs, Gone::nothing, QString()},
        {"fails after its starter is gone", 0, Gone::starter, std::nullopt},
        {"is open when the program quits", 0, Gone::application, std::nullopt},
    };
    for (const bool withoutPidfd : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withoutPidfd ? ", polled" : ", by pidfd"));
            // The stand-in says its pid, then fails once it reads a line from the fifo "go".
            QTemporaryDir dir;
            const QString path = dir.filePath("xterm");
            writeStandIn(path, "d=\"$(dirname \"$0\")\"\n"
                               "echo $$ > \"$d/pid.tmp\" && mv \"$d/pid.tmp\" \"$d/pid\"\n"
                               "read line < \"$d/go\"\n"
                               "exit 1\n");
            const QByteArray fifo = QFile::encodeName(dir.filePath("go"));
            ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
            const int pidfdsBefore = openPidfds();
            const QObjectList appChildrenBefore = QCoreApplication::instance()->children();

            auto terminal = std::make_unique<LinuxTerminal>(path);
            terminal->setWithoutPidfd(withoutPidfd);
            qint64 now = 1000;
            terminal->setClock([&now] { return now; });
            std::optional<std::optional<LaunchFailure>> told;
            const auto tell = [&told](const std::optional<LaunchFailure>& failure) { told = failure; };
            ASSERT_FALSE(terminal->runCommand({"/usr/bin/ssh", "--", "web"}, tell));
            QFile pidFile(dir.filePath("pid"));
            ASSERT_TRUE(waitUntil([&] { return pidFile.exists(); }));
            ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
            ASSERT_GT(pid, 0);
            pid_t waiting = pid;  // a case that fails early leaves no stand-in blocked for ever
            const auto release = qScopeGuard([&waiting] {
                if (waiting > 0) ::kill(waiting, SIGKILL);
            });

            now += c.ranMs;
            if (c.gone == Gone::starter) terminal.reset();
            if (c.gone == Gone::application) {  // as QCoreApplication's end deletes its children
                const QObjectList children = QCoreApplication::instance()->children();
                for (QObject* child : children)
                    if (!appChildrenBefore.contains(child)) delete child;
            }
            int go = -1;  // opens only once the stand-in reads
            ASSERT_TRUE(waitUntil([&] {
                go = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return go >= 0;
            }));
            ASSERT_EQ(::write(go, "\n", 1), 1);
            ::close(go);
            waiting = 0;

            if (c.gone == Gone::application) {
                ASSERT_TRUE(waitUntil([&] { return ended(pid); }));
                QCoreApplication::processEvents();
                EXPECT_TRUE(ended(pid)) << "reaped by a watch the quit deleted";
                EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
            } else {
                ASSERT_TRUE(waitUntil([&] { return reaped(pid); }));
            }
            EXPECT_EQ(openPidfds(), pidfdsBefore);
            if (c.said) {
                ASSERT_TRUE(told.has_value());
                EXPECT_EQ(told->has_value() ? launchFailureText(**told) : QString(), *c.said);
            } else {
                EXPECT_FALSE(told.has_value());
            }
        }
    }
}

namespace {

// Values a shell would take apart, expand or run: each must reach the command as it is.
const QStringList kShellBait{"o'brien@h;touch x", "$(touch y)", "`id`", "*", "a\"b\\", "", " -l", "x\ny", "%s\\n"};

// A folder holding stand-ins for a terminal and the program it runs. The terminal runs what
// follows "-e" with the fifo "keys" as its keyboard and the file "screen" as its window, then
// writes the command's status to "status"; as a terminal server's client it hands the command on
// and ends at once. The program writes its arguments to "args", says something on its error
// output, waits for a line of the fifo "go" when told to, and ends with its status.
struct HeldRun {
    QTemporaryDir dir;
    int keys = -1;
    HeldRun(int status, bool serverClient, bool waits = false) {
        const QByteArray run =
            "\"$@\" < \"$d/keys\" > \"$d/screen\" 2>&1; echo $? > \"$d/status.tmp\"; "
            "mv \"$d/status.tmp\" \"$d/status\"";
        writeStandIn(path("xterm"),
                     "d=\"$(dirname \"$0\")\"\nshift\n" + (serverClient ? "( " + run + " ) &\nexit 0\n" : run + "\n"));
        writeStandIn(path("ssh"), QByteArray("d=\"$(dirname \"$0\")\"\n"
                                             "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done > \"$d/args\"\n"
                                             "echo 'ssh: connect to host h port 2: Connection refused' >&2\n") +
                                      (waits ? "read line < \"$d/go\"\n" : "") + "exit " + QByteArray::number(status) +
                                      "\n");
        EXPECT_EQ(::mkfifo(QFile::encodeName(path("keys")).constData(), 0600), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path("go")).constData(), 0600), 0);
        // Held open for writing and reading here, so the terminal's open of its keyboard never waits.
        keys = ::open(QFile::encodeName(path("keys")).constData(), O_RDWR | O_CLOEXEC);
    }
    ~HeldRun() {
        if (keys >= 0) ::close(keys);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void pressEnter() const { EXPECT_EQ(::write(keys, "\n", 1), 1); }
};

QStringList statusFolders() {
    return QDir(QDir::tempPath()).entryList({"tolvane-terminal-*"}, QDir::Dirs | QDir::Hidden);
}

}  // namespace

// With a hold, the command runs under a fixed script whose values are its positional parameters:
// whatever they hold they reach the command unchanged. Its own exit status is told, as soon as it
// ends, also when the terminal (a server's client) ended long before; after a held status the
// window keeps the command's words and the text and waits for Enter, then ends with that status;
// any other status closes it at once. Nothing is left in the status folder.
TEST(LinuxTerminal, AHeldCommandTellsItsOwnStatusAndWaitsForEnterAfterAFailure) {
    const struct {
        const char* name;
        int status;
        bool serverClient;
        bool held;
    } cases[] = {
        {"ssh's own failure", 255, false, true},
        {"ssh's own failure, a server's client", 255, true, true},
        {"a session that ended", 0, false, false},
        {"the remote shell's last status", 1, false, false},
        {"a session that ended, a server's client", 0, true, false},
    };
    const QStringList foldersBefore = statusFolders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldRun run(c.status, c.serverClient);
        ASSERT_GE(run.keys, 0);
        LinuxTerminal terminal(run.path("xterm"));
        std::optional<int> finished;
        std::optional<std::optional<LaunchFailure>> ended;
        const Terminal::Hold hold{{255, 130},
                                  "ssh ended with an error. Press Enter to close this window.",
                                  [&finished](int status) { finished = status; }};
        ASSERT_FALSE(terminal.runCommand(
            QStringList{run.path("ssh")} + kShellBait,
            [&ended](const std::optional<LaunchFailure>& failure) { ended = failure; }, hold));
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        EXPECT_EQ(*finished, c.status);
        QStringList expected;
        for (const QString& a : kShellBait) expected << "arg=" + a;
        EXPECT_EQ(QString::fromUtf8(run.read("args")), expected.join('\n') + '\n');
        if (c.held) {
            ASSERT_TRUE(waitUntil([&] { return run.read("screen").contains("Press Enter to close this window."); }));
            EXPECT_TRUE(run.read("screen").contains("Connection refused"));
            // Without a line read, the window cannot close.
            EXPECT_FALSE(QFile::exists(run.path("status")));
            if (!c.serverClient) {
                EXPECT_FALSE(ended.has_value());
            }
            run.pressEnter();
        }
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(run.path("status")); }));
        EXPECT_EQ(run.read("status").trimmed().toInt(), c.status);
        if (!c.held) {
            EXPECT_FALSE(run.read("screen").contains("Press Enter"));
        }
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_FALSE(ended->has_value());  // the terminal itself ended well
    }
    EXPECT_EQ(statusFolders(), foldersBefore);
}

// A terminal object gone before its command ends takes the status folder with it: the command
// still ends with its own status, writing nothing and saying nothing of the missing folder.
TEST(LinuxTerminal, ACommandThatOutlivesItsStarterLeavesNothingBehind) {
    const QStringList foldersBefore = statusFolders();
    HeldRun run(3, false, true);
    ASSERT_GE(run.keys, 0);
    auto terminal = std::make_unique<LinuxTerminal>(run.path("xterm"));
    bool finished = false;
    ASSERT_FALSE(
        terminal->runCommand({run.path("ssh")}, {}, Terminal::Hold{{255}, "held", [&](int) { finished = true; }}));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(run.path("args")); }));
    EXPECT_NE(statusFolders(), foldersBefore);
    terminal.reset();
    EXPECT_EQ(statusFolders(), foldersBefore);
    int go = -1;
    ASSERT_TRUE(waitUntil([&] {
        go = ::open(QFile::encodeName(run.path("go")).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return go >= 0;
    }));
    ASSERT_EQ(::write(go, "\n", 1), 1);
    ::close(go);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(run.path("status")); }));
    EXPECT_EQ(run.read("status").trimmed().toInt(), 3);
    EXPECT_EQ(QString::fromUtf8(run.read("screen")), "ssh: connect to host h port 2: Connection refused\n");
    EXPECT_EQ(statusFolders(), foldersBefore);
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
}

// A terminal that fails at once never ran the command: its status folder goes with it.
TEST(LinuxTerminal, ATerminalThatFailsAtOnceLeavesNoStatusFolder) {
    const QStringList foldersBefore = statusFolders();
    QTemporaryDir dir;
    writeStandIn(dir.filePath("xterm"), "exit 1\n");
    LinuxTerminal terminal(dir.filePath("xterm"));
    terminal.setClock([] { return qint64(1000); });
    bool finished = false;
    std::optional<std::optional<LaunchFailure>> ended;
    ASSERT_FALSE(terminal.runCommand(
        {"/usr/bin/ssh", "--", "web"}, [&ended](const std::optional<LaunchFailure>& failure) { ended = failure; },
        Terminal::Hold{{255}, "held", [&finished](int) { finished = true; }}));
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(ended->has_value());
    EXPECT_EQ(statusFolders(), foldersBefore);
    EXPECT_FALSE(finished);
}

TEST(LinuxDesktopOpener, EditorsGetTheFolderAsOneArgument) {
    ScopedLanguage english("en");
    OddFolder folder;
    Recorder editor("code");
    LinuxDesktopOpener opener("/nonexistent/gio");
    EXPECT_FALSE(opener.openFolderWithApplication(editor.path(), folder.path));
    EXPECT_EQ(editor.lines(), (QStringList{"pwd=" + folder.path, "arg=" + folder.path}));

    EXPECT_EQ(launchFailureText(*opener.openFolderWithApplication("/nonexistent/editor", folder.path)),
              "Application /nonexistent/editor does not exist.");
    QTemporaryDir plain;
    QFile text(plain.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    EXPECT_EQ(launchFailureText(*opener.openFolderWithApplication(text.fileName(), folder.path)),
              text.fileName() + " is not a program.");

    // A desktop entry is started through gio's launcher with the folder as its file argument.
    Recorder gio("gio");
    const QString entry = plain.filePath("editor.desktop");
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=true %F\n");
    desktop.close();
    EXPECT_FALSE(LinuxDesktopOpener(gio.path()).openFolderWithApplication(entry, folder.path));
    const QStringList lines = gio.lines();
    EXPECT_EQ(lines.mid(1), (QStringList{"arg=launch", "arg=" + entry, "arg=" + folder.path}));
}

TEST(LinuxDesktopOpener, AnEntryGioCannotStartIsReportedWithItsStatusOrTimeLimit) {
    ScopedLanguage english("en");
    OddFolder folder;
    QTemporaryDir tools;
    auto script = [&](const QString& name, const QByteArray& body) {
        const QString path = tools.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // The failing launcher ends on its own, however slowly a loaded machine starts it: only the
    // hanging one meets its limit.
    const struct {
        const char* name;
        QByteArray body;
        int limitMs;
        QString text;
    } cases[] = {
        {"fails", "echo 'gio: Failed to execute child process' >&2; exit 2", scaledWaitMs(60000),
         "gio launch could not start editor.desktop (exit status 2)."},
        {"hangs", "exec sleep 30", 300, "gio launch did not finish starting editor.desktop in time."},
    };
    for (const auto& c : cases) {
        LinuxDesktopOpener opener(script(QString("gio-") + c.name, c.body));
        opener.setLaunchLimitMs(c.limitMs);
        QList<QStringList> failures;
        QObject::connect(&opener, &DesktopOpener::launchFailed,
                         [&](const QString& application, const QString& argument, const LaunchFailure& failure) {
                             failures << QStringList{application, argument, launchFailureText(failure)};
                         });
        const QString entry = tools.filePath("editor.desktop");
        QFile desktop(entry);
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=/nonexistent/editor %F\n");
        desktop.close();
        EXPECT_FALSE(opener.openFolderWithApplication(entry, folder.path)) << c.name;  // nothing known yet
        ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 60000)) << c.name;
        EXPECT_EQ(failures, (QList<QStringList>{{entry, folder.path, c.text}})) << c.name;
    }
}

TEST(LinuxDesktopOpener, ANamedBrowserIsUsedOnlyWhenInstalled) {
    Recorder gio("gio");
    LinuxDesktopOpener opener(gio.path());
    const QUrl url("http://localhost:3000");
    EXPECT_FALSE(opener.openUrlWithApplication({"no-such-browser.desktop"}, url));

    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + "/fake-browser.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=true %u\n");
    entry.close();
    EXPECT_TRUE(opener.openUrlWithApplication({"no-such-browser.desktop", "fake-browser.desktop"}, url));
    EXPECT_EQ(gio.lines().mid(1), (QStringList{"arg=launch", "arg=" + entry.fileName(), "arg=" + url.toString()}));
}

TEST(LinuxDesktopOpener, APickedEntryRunsItsOwnLineWithEachTargetWhole) {
    ScopedLanguage english("en");
    OddFolder folder;
    Recorder browser("browser");
    QTemporaryDir entries;
    auto entry = [&](const QString& name, const QByteArray& body) {
        const QString path = entries.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Browser\nIcon=web\n" + body);
        return path;
    };
    const QString address = "http://localhost:3000/?a=1&b=$HOME;`id`";
    LinuxDesktopOpener opener("/nonexistent/gio");
    EXPECT_FALSE(opener.launchEntry(entry("browser.desktop", "Exec=\"" + browser.path().toUtf8() + "\" --new %i %U\n"),
                                    {folder.path, address}, folder.path));
    EXPECT_EQ(browser.lines(), (QStringList{"pwd=" + folder.path, "arg=--new", "arg=--icon", "arg=web",
                                            "arg=" + folder.path, "arg=" + address}));

    const struct {
        const char* name;
        QString entry;
        QString text;
    } refused[] = {
        {"not installed", "no-such-browser.desktop", "Application no-such-browser.desktop does not exist."},
        {"TryExec missing", entry("gone.desktop", "TryExec=/nonexistent/browser\nExec=true %u\n"),
         "Application Browser does not exist."},
        {"program missing", entry("lost.desktop", "Exec=/nonexistent/browser %u\n"),
         "Application /nonexistent/browser does not exist."},
    };
    for (const auto& c : refused) {
        const auto failure = opener.launchEntry(c.entry, {address});
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(launchFailureText(*failure), c.text) << c.name;
    }
    // A line the format does not allow is never run in part.
    const QString odd = entry("odd.desktop", "Exec=true %x\n");
    const auto failure = opener.launchEntry(odd, {address});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, LaunchFailure::Reason::notAProgram);
}

TEST(LinuxDesktopOpener, TheFileManagerShowsTheFolderElseTheSystemOpenerDoes) {
    OddFolder folder;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    LinuxDesktopOpener opener("/nonexistent/gio");

    opener.showFolder(folder.path);  // no file manager on the bus
    EXPECT_TRUE(waitUntil([&] { return !catcher.opened.isEmpty(); }));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path)});

    FileManager manager;
    ScopedBusService service("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", &manager);
    ASSERT_TRUE(service.isRegistered());
    opener.showFolder(folder.path);
    EXPECT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QList<QStringList>{{QUrl::fromLocalFile(folder.path).toString(QUrl::FullyEncoded)}});
    EXPECT_EQ(catcher.opened.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
}

#include "TestLinuxDesktop.moc"
