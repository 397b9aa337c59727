#include "servers/ShellEnvironment.h"

#include "core/Localization.h"
#include "platform/ProcStat.h"
#include "platform/SpawnSetup.h"
#include "servers/LaunchGate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono;

// More than any environment; a start-up file that prints without end is cut off here.
constexpr qsizetype kOutputCap = 8 * 1024 * 1024;
// More than any process's starting environment needs to be read to find one entry.
constexpr qsizetype kEnvironmentCap = 1024 * 1024;

bool usableShell(const QString& path) {
    if (!path.startsWith('/')) return false;
    const QString name = QFileInfo(path).fileName();
    if (name == QLatin1String("nologin") || name == QLatin1String("false")) return false;
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// Reads what the pipe holds now. False at its end, or when the output has grown past the cap.
bool drain(int fd, QByteArray& output) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, qsizetype(n));
            if (output.size() > kOutputCap) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The session field of /proc/<pid>/stat; -1 when unreadable.
pid_t sessionOf(const QByteArray& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return -1;
    const auto stat = ProcStat::parse(QByteArray(buffer, qsizetype(n)));
    const auto session = stat ? stat->number(ProcStat::session) : std::nullopt;
    return session ? pid_t(*session) : -1;
}

// Kills the shell's group and whatever else is in its session (a job put in a group of its
// own). The leader is not reaped yet, so its id cannot name another session.
void killSession(pid_t leader) {
    ::kill(-leader, SIGKILL);
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (numeric && pid != leader && sessionOf(entry.toLatin1()) == leader) ::kill(pid, SIGKILL);
    }
}

// The variable every process of one read inherits, so that what the start-up files leave running
// is found even after it left the session (a daemon such as ssh-agent starts one of its own).
constexpr char kReadVariable[] = "TOLVANE_SHELL_READ";

// Kills the user's processes whose starting environment holds `entry`. The process descriptor is
// taken before the environment is read, so a pid reused meanwhile is never signalled.
void killMarked(const QByteArray& entry) {
    const QByteArray wanted = '\0' + entry + '\0';
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        if (!numeric || pid == ::getpid()) continue;
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) continue;
        const int fd = ::open(("/proc/" + name.toLatin1() + "/environ").constData(), O_RDONLY | O_CLOEXEC);
        QByteArray environment(1, '\0');
        if (fd >= 0) {
            char buffer[16384];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                environment.append(buffer, qsizetype(n));
                if (environment.size() > kEnvironmentCap) break;
            }
            ::close(fd);
        }
        if (environment.contains(wanted)) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    }
}

pid_t reap(pid_t pid, int options) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, options);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// Identity, size and time of a file, or "-" when there is none; a folder adds its entries.
void describe(const QString& path, QByteArray& into) {
    struct stat info {};
    into += QFile::encodeName(path) + '\0';
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        into += "-\n";
        return;
    }
    into += QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
            QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
            QByteArray::number(qint64(info.st_mtim.tv_nsec)) + '\n';
    if (S_ISDIR(info.st_mode)) {
        const QStringList entries = QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& entry : entries) describe(path + '/' + entry, into);
    }
}

QString secondsText(milliseconds limit, QChar decimalPoint) {
    QString text = QString::number(double(limit.count()) / 1000.0, 'g', 3);
    return text.replace('.', decimalPoint);
}

}  // namespace

ShellEnvironment::ShellEnvironment(QString shell, std::chrono::milliseconds limit, std::shared_ptr<Clock> clock)
    : m_shell(std::move(shell)), m_limit(limit), m_clock(clock ? std::move(clock) : Clock::system()) {}

void ShellEnvironment::forget() { m_forgotten = true; }

ShellEnvironment& ShellEnvironment::user() {
    // Never destroyed: a launch on the pool may still be reading when the process ends.
    static auto* shared = new ShellEnvironment;
    return *shared;
}

QString ShellEnvironment::userLoginShell() {
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    QString passwdShell;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell)
        passwdShell = QFile::decodeName(found->pw_shell);
    return loginShell(passwdShell, qEnvironmentVariable("SHELL"));
}

QString ShellEnvironment::loginShell(const QString& passwdShell, const QString& shellVariable) {
    if (usableShell(passwdShell)) return passwdShell;
    if (usableShell(shellVariable)) return shellVariable;
    return QStringLiteral("/bin/sh");
}

bool ShellEnvironment::readsShScripts(const QString& shell) {
    static const QStringList names{"sh", "bash", "dash", "zsh", "ksh", "ksh93", "mksh", "yash", "ash", "posh"};
    return names.contains(QFileInfo(shell).fileName());
}

QString ShellEnvironment::scriptShell(const QString& shell) {
    return readsShScripts(shell) ? shell : QStringLiteral("/bin/sh");
}

QByteArray ShellEnvironment::printCommand(const QByteArray& marker) {
    // Full paths: an interactive shell's aliases and functions cannot stand in for them. Inside
    // single quotes "\0" is two plain characters in sh and in fish; printf makes it a NUL.
    return "/usr/bin/printf '%s\\0' " + marker + "-begin; /usr/bin/env -0; /usr/bin/printf '%s\\0' " + marker + "-end";
}

std::optional<std::vector<QByteArray>> ShellEnvironment::parseOutput(const QByteArray& output,
                                                                     const QByteArray& marker) {
    const QByteArray begin = marker + "-begin" + '\0';
    const QByteArray end = '\0' + marker + "-end" + '\0';
    const qsizetype from = output.indexOf(begin);
    if (from < 0) return std::nullopt;
    const qsizetype bodyStart = from + begin.size();
    // The NUL that ends the begin marker also serves an empty environment's end marker.
    const qsizetype endAt = output.indexOf(end, bodyStart - 1);
    if (endAt < 0) return std::nullopt;
    static const QList<QByteArray> shellOwn{"PWD", "OLDPWD", "SHLVL", "_", kReadVariable};
    std::vector<QByteArray> entries;
    for (const QByteArray& entry : output.mid(bodyStart, endAt + 1 - bodyStart).split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0 || shellOwn.contains(entry.left(equals))) continue;
        entries.push_back(entry);
    }
    return entries;
}

QStringList ShellEnvironment::startupFiles(const QString& home, const QString& configHome, const QString& zdotdir) {
    const QString z = zdotdir.isEmpty() ? home : zdotdir;
    return {home + "/.profile",        home + "/.bash_profile",     home + "/.bash_login",
            home + "/.bashrc",         home + "/.bash_logout",      z + "/.zshenv",
            z + "/.zprofile",          z + "/.zshrc",               z + "/.zlogin",
            z + "/.zlogout",           home + "/.kshrc",            home + "/.mkshrc",
            home + "/.shrc",           configHome + "/fish/config.fish", configHome + "/fish/conf.d",
            configHome + "/fish/fish_variables", "/etc/profile", "/etc/profile.d",
            "/etc/environment",        "/etc/bash.bashrc",          "/etc/zsh/zshenv",
            "/etc/zsh/zprofile",       "/etc/zsh/zshrc",            "/etc/zsh/zlogin",
            "/etc/fish/config.fish",   "/etc/fish/conf.d"};
}

QString ShellEnvironment::timeoutText(std::chrono::milliseconds limit) {
    return locDirect("Pliki startowe Twojej powłoki nie zakończyły się w " + secondsText(limit, ',') +
                         " s: uruchomiono z podstawowym PATH.",
                     "Your shell's start-up files did not finish in " + secondsText(limit, '.') +
                         " s: started with the basic PATH.");
}

QString ShellEnvironment::failureText(const QString& shell) {
    return locDirect("Twoja powłoka (" + shell + ") nie podała swojego środowiska: uruchomiono z podstawowym PATH.",
                     "Your shell (" + shell + ") did not give its environment: started with the basic PATH.");
}

QByteArray ShellEnvironment::cacheKey(const QString& shell, const QString& home) {
    QByteArray key = QFile::encodeName(shell) + '\0' + QFile::encodeName(home) + '\0';
    // The shell starts from the program's environment: a change there counts too.
    QCryptographicHash inherited(QCryptographicHash::Sha256);
    for (char** e = environ; e && *e; ++e) inherited.addData(QByteArrayView(*e, qsizetype(strlen(*e)) + 1));
    key += inherited.result() + '\0';
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
    for (const QString& file : startupFiles(home, configHome, qEnvironmentVariable("ZDOTDIR"))) describe(file, key);
    return key;
}

ShellEnvironment::Resolved ShellEnvironment::resolve(const QString& home, const LaunchGate* gate) {
    const QString shell = m_shell.isEmpty() ? userLoginShell() : m_shell;
    Resolved withdrawn{shell, std::nullopt, {}, true};
    std::unique_lock lock(m_lock, std::defer_lock);
    while (!lock.try_lock_for(milliseconds(50)))
        if (gate && gate->isWithdrawn()) return withdrawn;
    if (gate && gate->isWithdrawn()) return withdrawn;
    // A file the start-up files source (~/.cargo/env, nvm's script, dash's $ENV) may have changed
    // unseen: an answer is kept for a bounded time only.
    const qint64 now = m_clock->nowMs();
    const bool stale = now - m_readAtMs >= duration_cast<milliseconds>(kMaxAge).count();
    const bool forgotten = m_forgotten.exchange(false);
    if (!m_key || stale || forgotten || *m_key != cacheKey(shell, home)) {
        Run fresh = run(shell, home, gate);
        if (fresh.failure == Failure::withdrawn) {
            m_key.reset();  // read again by the next launch
            return withdrawn;
        }
        m_cached = std::move(fresh);
        m_readAtMs = m_clock->nowMs();
        // Taken afterwards: what the shell itself wrote while starting is no change next time.
        m_key = cacheKey(shell, home);
    }
    Resolved resolved{shell, m_cached.environment, {}};
    if (m_cached.failure == Failure::timedOut) resolved.note = timeoutText(m_limit);
    else if (m_cached.failure == Failure::failed) resolved.note = failureText(shell);
    return resolved;
}

ShellEnvironment::Run ShellEnvironment::run(const QString& shell, const QString& home, const LaunchGate* gate) const {
    const Run failed{std::nullopt, Failure::failed};
    const QByteArray marker = "tolvane-env-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray command = printCommand(marker);
    const QByteArray program = QFile::encodeName(shell);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return failed;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

    // No terminal and nothing to read: an interactive shell can neither take a tty nor wait
    // for input. Its complaints about job control go nowhere.
    SpawnSetup setup(fds[1]);
    setup.newSession();
    setup.discardErrors();
    const QByteArray homeDir = QFile::encodeName(home);
    setup.changeDirectory(homeDir.constData());
    std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>("-l"),
                            const_cast<char*>("-i"), const_cast<char*>("-c"), const_cast<char*>(command.constData()),
                            nullptr};
    const QByteArray readEntry = QByteArray(kReadVariable) + '=' + marker;
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kReadVariable, sizeof kReadVariable - 1) != 0 || (*e)[sizeof kReadVariable - 1] != '=')
            envp.push_back(*e);
    envp.push_back(const_cast<char*>(readEntry.constData()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program.constData(), setup.actions(), setup.attributes(), argv.data(),
                                       envp.data());
    ::close(fds[1]);
    if (spawnError != 0) {
        ::close(fds[0]);
        return failed;
    }

    // The shell's end wakes the wait even when something it started keeps the pipe open.
    const int exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = steady_clock::now() + m_limit;
    QByteArray output;
    bool reading = true;
    bool exited = false;
    bool overflowed = false;
    bool withdrawn = false;
    for (;;) {
        // Left unreaped until the end: its session and group keep their id while it is a zombie.
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            exited = true;
            break;
        }
        if (gate && gate->isWithdrawn()) {
            withdrawn = true;
            break;
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) break;
        pollfd watched[3];
        nfds_t count = 0;
        if (reading) watched[count++] = {fds[0], POLLIN, 0};
        if (exitFd >= 0) watched[count++] = {exitFd, POLLIN, 0};
        if (gate && gate->descriptor() >= 0) watched[count++] = {gate->descriptor(), POLLIN, 0};
        // Without a process descriptor the exit is looked for every 50 ms.
        ::poll(watched, count, int(exitFd >= 0 ? left : std::min<long long>(left, 50)));
        if (reading && !drain(fds[0], output)) {
            reading = false;
            if (output.size() > kOutputCap) {
                overflowed = true;
                break;
            }
        }
    }
    if (exited && reading) drain(fds[0], output);  // what it printed last
    // What the start-up files started (`sleep 300 &`, an ssh-agent) ends with the read: twice,
    // for a process that was forking while the first round went by.
    for (int round = 0; round < 2; ++round) {
        killSession(pid);
        killMarked(readEntry);
    }
    reap(pid, 0);
    if (exitFd >= 0) ::close(exitFd);
    ::close(fds[0]);
    if (withdrawn) return {std::nullopt, Failure::withdrawn};
    if (overflowed) return failed;
    if (!exited) return {std::nullopt, Failure::timedOut};
    auto environment = parseOutput(output, marker);
    if (!environment) return failed;
    return {std::move(environment), Failure::none};
}
