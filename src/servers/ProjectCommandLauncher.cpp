#include "servers/ProjectCommandLauncher.h"

#include "core/Localization.h"
#include "platform/Paths.h"
#include "platform/SpawnSetup.h"
#include "core/ProjectDetector.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Our environment with PATH led by the usual tool folders, for when the shell did not give its
// own. The project's own variables are not here: the script exports them.
std::vector<QByteArray> basicEnvironment(const QString& home) {
    std::vector<QByteArray> env;
    QByteArray inherited;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("PATH=")) inherited = entry.mid(5);
        else env.push_back(entry);
    }
    const QString path = ProjectCommandLauncher::pathPrefix(home).join(':') + ':' + QString::fromLocal8Bit(inherited);
    env.push_back("PATH=" + path.toLocal8Bit());
    return env;
}

void readUntilEnd(int fd, std::shared_ptr<ServerOutputTail> tail) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            tail->append(QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    tail->markEnded();
}

// `statusFd`: the launch script's status descriptor, non-blocking. The script wrote to it before
// it exited, so once the shell is reaped a refusal is there to read.
void waitForExit(pid_t pid, std::shared_ptr<ProjectCommandLifecycle> lifecycle, int statusFd) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    char byte = 0;
    ssize_t read;
    do {
        read = ::read(statusFd, &byte, 1);
    } while (read < 0 && errno == EINTR);
    ::close(statusFd);
    const bool refused = read == 1;
    if (waited != pid) {
        lifecycle->finish(std::nullopt, std::nullopt, refused);
        return;
    }
    if (WIFEXITED(status)) lifecycle->finish(WEXITSTATUS(status), std::nullopt, refused);
    else lifecycle->finish(std::nullopt, WTERMSIG(status), refused);
}

void closeBoth(const int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace

QStringList ProjectCommandLauncher::pathPrefix(const QString& home) {
    return {"/opt/homebrew/bin", "/usr/local/bin",           home + "/.bun/bin",   home + "/.local/bin",
            home + "/.volta/bin", home + "/go/bin",          home + "/.local/share/mise/shims",
            home + "/.asdf/shims", home + "/.cargo/bin",     "/usr/bin",
            "/bin",               "/usr/sbin",               "/sbin"};
}

QString ProjectCommandLauncher::unrecognizedCommandText() {
    return locDirect("Nie rozpoznano polecenia serwera. W ustawieniach projektu wpisz polecenie "
                     "uruchomienia dla używanego stosu.",
                     "Unrecognized server command. Enter launch command for your stack in project settings.");
}

ProjectCommandLauncher::Result ProjectCommandLauncher::launch(const ServerControl& control, const Project& project,
                                                              const QString& command, LaunchGate* gate) {
    return launchIn(ShellEnvironment::user(), control, project, command, gate);
}

ProjectCommandLauncher::Result ProjectCommandLauncher::launchIn(ShellEnvironment& shell, const ServerControl& control,
                                                                const Project& project, const QString& command,
                                                                LaunchGate* gate) {
    if (command.trimmed().isEmpty()) return {nullptr, unrecognizedCommandText(), {}, Failure::blankCommand};

    ProjectFolderAccess::Opened opened = ProjectFolderAccess::open(project);
    if (!opened.access)
        return {nullptr, opened.error, {}, opened.missing ? Failure::folderMissing : Failure::folderUnreadable};

    const QString home = Paths::homeDir();
    const ShellEnvironment::Resolved resolved = shell.resolve(home, gate);
    const Result withdrawn{nullptr, {}, {}, Failure::withdrawn};
    if (resolved.withdrawn) return withdrawn;

    const auto systemFailure = [](int error) {
        return Result{nullptr, QString::fromLocal8Bit(strerror(error)), {}, Failure::spawn};
    };
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return systemFailure(errno);
    // The status pipe's write end goes above the standard descriptors, so that handing it to the
    // child as the status descriptor is always a copy (a copy is not closed at the exec).
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        closeBoth(fds);
        return systemFailure(error);
    }
    const int statusWrite = ::fcntl(statusPipe[1], F_DUPFD_CLOEXEC, 10);
    const int statusError = errno;
    ::close(statusPipe[1]);
    statusPipe[1] = statusWrite;
    if (statusWrite < 0 || ::fcntl(statusPipe[0], F_SETFL, O_NONBLOCK) != 0) {
        const int error = statusWrite < 0 ? statusError : errno;
        closeBoth(fds);
        ::close(statusPipe[0]);
        if (statusWrite >= 0) ::close(statusWrite);
        return systemFailure(error);
    }
    auto tail = std::make_shared<ServerOutputTail>();
    auto lifecycle = std::make_shared<ProjectCommandLifecycle>();

    // The env files as they are now: an edit since the project was added counts at the next start.
    const QMap<QString, QString> variables = ProjectDetector::parseEnvFiles(project.path);
    const QByteArray script = ServerControl::launchScript(project.path, command, variables).toUtf8();
    // Not a login shell, not interactive: the environment already holds what the start-up files
    // give, and no prompt or job-control message reaches the output.
    const QByteArray program = QFile::encodeName(ShellEnvironment::scriptShell(resolved.shell));
    std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>("-c"),
                            const_cast<char*>(script.constData()), nullptr};
    std::vector<QByteArray> env = resolved.environment ? *resolved.environment : basicEnvironment(home);
    std::vector<char*> envp;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Its own process group: a signal meant for the program (Ctrl+C in its terminal) does not
    // reach the servers it started.
    SpawnSetup setup(fds[1]);
    setup.passDescriptor(statusWrite, ProjectFolderAccess::kStatusDescriptor);
    const QByteArray homeDir = QFile::encodeName(home);
    setup.changeDirectory(homeDir.constData());

    pid_t pid = 0;
    int spawnError = 0;
    const auto start = [&] {
        lifecycle->recordStart();
        spawnError =
            posix_spawn(&pid, program.constData(), setup.actions(), setup.attributes(), argv.data(), envp.data());
    };
    const bool admitted = gate ? gate->admit(start) : (start(), true);
    ::close(fds[1]);
    ::close(statusWrite);
    if (!admitted) {
        ::close(fds[0]);
        ::close(statusPipe[0]);
        tail->markEnded();
        return withdrawn;
    }
    if (spawnError != 0) {
        ::close(fds[0]);
        ::close(statusPipe[0]);
        tail->markEnded();
        return systemFailure(spawnError);
    }

    // Taken before the child can be reaped: until then its pid is certainly still its own.
    auto identity = control.childIdentity(qint32(pid));
    std::thread(readUntilEnd, fds[0], tail).detach();
    std::thread(waitForExit, pid, lifecycle, statusPipe[0]).detach();
    return {std::make_shared<OwnedServer>(qint32(pid), tail, identity, opened.access, lifecycle), {}, resolved.note};
}
