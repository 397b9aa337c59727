#include "platform/linux/LinuxTerminal.h"

#include "platform/SpawnSetup.h"
#include "platform/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

LinuxTerminal::LinuxTerminal(QString program, QObject* parent)
    : Terminal(parent), m_program(program.isEmpty() ? desktopTerminal() : std::move(program)),
      m_nowMs([] {
          static QElapsedTimer since = [] {
              QElapsedTimer t;
              t.start();
              return t;
          }();
          return since.elapsed();
      }) {}

QString LinuxTerminal::desktopTerminal() {
    static const QStringList names{"x-terminal-emulator", "gnome-terminal", "konsole",  "xfce4-terminal",
                                   "mate-terminal",       "lxterminal",     "kitty",    "alacritty",
                                   "xterm"};
    QStringList candidates;
    for (const QString& name : names)
        for (const QString& folder : {QStringLiteral("/usr/bin/"), QStringLiteral("/usr/local/bin/"), QStringLiteral("/bin/")})
            candidates << folder + name;
    return Tools::firstExecutable(candidates);
}

namespace {
// x-terminal-emulator is a link to the real one; its name decides how it takes its arguments.
QString realName(const QString& program) {
    const QString real = QFileInfo(program).canonicalFilePath();
    return QFileInfo(real.isEmpty() ? program : real).fileName();
}
}  // namespace

QStringList LinuxTerminal::argumentsFor(const QString& program, const QString& folder) {
    const QString name = realName(program);
    if (name.startsWith(QLatin1String("gnome-terminal")) || name.startsWith(QLatin1String("xfce4-terminal")) ||
        name.startsWith(QLatin1String("mate-terminal")) || name.startsWith(QLatin1String("lxterminal")))
        return {"--working-directory=" + folder};
    if (name.startsWith(QLatin1String("konsole"))) return {"--workdir", folder};
    if (name.startsWith(QLatin1String("kitty"))) return {"--directory", folder};
    if (name.startsWith(QLatin1String("alacritty"))) return {"--working-directory", folder};
    return {};  // the working directory alone (xterm and the rest)
}

std::optional<LaunchFailure> LinuxTerminal::openFolder(const QString& folder) {
    if (m_program.isEmpty())
        return LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    if (!QProcess::startDetached(m_program, argumentsFor(m_program, folder), folder))
        return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    return std::nullopt;
}

namespace {
// Waits for one started terminal on the GUI thread without blocking it: the pidfd turns readable
// once the terminal has ended, and only then is it reaped (WNOHANG). Without a pidfd (a kernel
// before 5.3, no descriptor left) the end is polled with WNOHANG instead: often while an error
// still counts as at once, then once a second, so a window left open costs one timer. The
// application owns it, not the terminal object, so the child is reaped even when that object went
// first; at quit it is deleted unreaped, waiting for nothing: the window, in a session of its own,
// goes on and is adopted by init.
class ChildReaper : public QObject {
public:
    ChildReaper(pid_t pid, bool usePidfd, std::function<void(int exitStatus)> ended, QObject* parent)
        : QObject(parent), m_pid(pid), m_ended(std::move(ended)) {
        if (usePidfd) m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd < 0) {
            pollLater();
            return;
        }
        m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            // Readable yet not waitable should not happen; polling still ends it.
            if (!reap()) {
                stopWatching();
                pollLater();
            }
        });
    }
    ~ChildReaper() override { stopWatching(); }

private:
    static constexpr int kQuickPollMs = 100;
    static constexpr int kQuickPolls = int(LinuxTerminal::kEndedAtOnceMs / kQuickPollMs);
    static constexpr int kSlowPollMs = 1000;

    void stopWatching() {
        if (m_notifier) m_notifier->setEnabled(false);
        if (m_pidfd >= 0) ::close(m_pidfd);
        m_pidfd = -1;
    }
    void pollLater() {
        QTimer::singleShot(m_polls++ < kQuickPolls ? kQuickPollMs : kSlowPollMs, this, [this] {
            if (!reap()) pollLater();
        });
    }
    // False while the child still runs.
    bool reap() {
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(m_pid, &status, WNOHANG)) < 0 && errno == EINTR) {}
        if (done == 0) return false;
        // Anything else ends the wait: reaped here, or by no one when SIGCHLD is ignored.
        const int exitStatus = done != m_pid           ? 0
                               : WIFEXITED(status)   ? WEXITSTATUS(status)
                               : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                     : 0;
        stopWatching();
        const auto ended = std::move(m_ended);
        deleteLater();
        if (ended) ended(exitStatus);
        return true;
    }

    const pid_t m_pid;
    std::function<void(int)> m_ended;
    int m_pidfd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_polls = 0;
};
}  // namespace

QStringList LinuxTerminal::commandArgumentsFor(const QString& program, const QStringList& command) {
    const QString name = realName(program);
    // Each of these takes the rest of its arguments as the program and its arguments; the
    // emulators' "-e" of a single string would go through a shell-like split instead.
    if (name.startsWith(QLatin1String("gnome-terminal"))) return QStringList{"--"} + command;
    if (name.startsWith(QLatin1String("xfce4-terminal")) || name.startsWith(QLatin1String("mate-terminal")))
        return QStringList{"-x"} + command;
    if (name.startsWith(QLatin1String("kitty"))) return command;
    return QStringList{"-e"} + command;  // the x-terminal-emulator convention (xterm, konsole, alacritty, ...)
}

// "$@" is the command; its status names an empty file in the folder "$1" (created only while the
// folder exists: the program removes it when it no longer waits; `true`, since a failed
// redirection of the special built-in `:` would end the script); a status of "$2" holds the
// window, "$3" on its last line, until a line is read; the script ends with the command's status.
const char LinuxTerminal::kHoldScript[] =
    "d=$1 h=$2 t=$3\n"
    "shift 3\n"
    "\"$@\"\n"
    "s=$?\n"
    "[ -z \"$d\" ] || { true >\"$d/$s\"; } 2>/dev/null\n"
    "case \" $h \" in *\" $s \"*) printf '\\n%s\\n' \"$t\"; read -r k ;; esac\n"
    "exit \"$s\"\n";

QStringList LinuxTerminal::heldCommand(const QStringList& command, const Hold& hold, const QString& statusFolder) {
    QStringList statuses;
    for (const int status : hold.statuses) statuses << QString::number(status);
    return QStringList{QStringLiteral("/bin/sh"),
                       QStringLiteral("-c"),
                       QString::fromLatin1(kHoldScript),
                       QStringLiteral("tolvane"),
                       statusFolder,
                       statuses.join(' '),
                       hold.text} +
           command;
}

namespace {

// The folder goes with the one status file the script wrote; anything else in it keeps it whole.
void removeStatusFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        bool number = false;
        name.toInt(&number);
        const QFileInfo info(dir.filePath(name));
        if (!number || info.isSymLink() || !info.isFile() || !dir.remove(name)) return;
    }
    dir.rmdir(folder);
}

}  // namespace

LinuxTerminal::~LinuxTerminal() {
    // A command still running finds no folder and leaves no file behind.
    for (auto it = m_finished.cbegin(); it != m_finished.cend(); ++it) removeStatusFolder(it.key());
}

bool LinuxTerminal::collectStatus(const QString& folder) {
    const auto found = m_finished.constFind(folder);
    if (found == m_finished.cend()) return true;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    bool ok = false;
    const int status = names.size() == 1 ? names.first().toInt(&ok) : 0;
    if (!ok) return false;
    const std::function<void(int)> finished = *found;
    forgetStatus(folder);
    if (finished) finished(status);
    return true;
}

void LinuxTerminal::forgetStatus(const QString& folder) {
    if (!m_finished.remove(folder)) return;
    m_statusWatch->removePath(folder);
    removeStatusFolder(folder);
}

std::optional<LaunchFailure> LinuxTerminal::runCommand(const QStringList& command, Ended ended, const Hold& hold) {
    if (m_program.isEmpty()) return LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    if (command.isEmpty()) return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    QString statusFolder;
    if (hold.finished) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tolvane-terminal-XXXXXX"));
        if (!::mkdtemp(pattern.data())) return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
        statusFolder = QFile::decodeName(pattern);
    }
    const bool held = hold.finished || !hold.statuses.isEmpty();
    QList<QByteArray> encoded{QFile::encodeName(m_program)};
    for (const QString& argument :
         commandArgumentsFor(m_program, held ? heldCommand(command, hold, statusFolder) : command))
        encoded << argument.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    pid_t pid = 0;
    int spawnError = 0;
    {
        // A session of its own, as a detached start gives: the window outlives the program.
        SpawnSetup setup(devNull);
        setup.newSession();
        spawnError = posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    }
    ::close(devNull);
    if (spawnError != 0) {
        if (!statusFolder.isEmpty()) QDir(statusFolder).removeRecursively();
        return LaunchFailure{LaunchFailure::Reason::cannotStart, m_program};
    }
    if (!statusFolder.isEmpty()) {
        if (!m_statusWatch) {
            m_statusWatch = new QFileSystemWatcher(this);
            connect(m_statusWatch, &QFileSystemWatcher::directoryChanged, this,
                    [this](const QString& folder) { collectStatus(folder); });
        }
        m_finished.insert(statusFolder, hold.finished);
        m_statusWatch->addPath(statusFolder);
        collectStatus(statusFolder);  // a command that ended before the watch began
    }

    QPointer<LinuxTerminal> self(this);
    const qint64 startedMs = m_nowMs();
    const QString name = realName(m_program);
    new ChildReaper(
        pid, !m_withoutPidfd,
        [self, startedMs, name, statusFolder, ended = std::move(ended)](int exitStatus) {
            if (!self) return;
            // A terminal that runs the command itself ends after it: its status is there by now. A
            // server's client ends at once, and the folder stays watched.
            if (!statusFolder.isEmpty()) self->collectStatus(statusFolder);
            std::optional<LaunchFailure> failure;
            if (exitStatus != 0 && self->m_nowMs() - startedMs < kEndedAtOnceMs) {
                failure = LaunchFailure{LaunchFailure::Reason::endedAtOnce, name, exitStatus};
                // It never ran the command: nothing will come.
                if (!statusFolder.isEmpty()) self->forgetStatus(statusFolder);
            }
            if (ended) ended(failure);
        },
        QCoreApplication::instance());
    return std::nullopt;
}
