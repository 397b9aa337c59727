/*
 * Spawns a program with both output streams on one pipe, reads until the pipe ends, then reaps the
 * child and turns its wait status into a Result. The parent must close its own write end before
 * reading, or the end of the output would never come. run() puts the blocking runSync() on the
 * thread pool.
 */
#include "system/PrivilegedShell.h"

#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace PrivilegedShell {

Result runSync(const QString& path, const QStringList& arguments) {
    int pipeEnds[2];
    // Close-on-exec: no other child launched meanwhile may keep our pipe open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {-1, QString::fromLocal8Bit(std::strerror(errno))};

    const QByteArray program = QFile::encodeName(path);
    QList<QByteArray> args{program};
    for (const QString& a : arguments) args << a.toUtf8();
    // These pointers lead into the buffers of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicated descriptors lose close-on-exec, so the child keeps its output while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // posix_spawn returns the error number itself, hence strerror(failed) and not errno.
    if (failed != 0) {
        ::close(pipeEnds[0]);
        return {-1, QString::fromLocal8Bit(std::strerror(failed))};
    }

    // All output first, then the exit: a child that fills the pipe still runs to its end.
    QByteArray bytes;
    char buffer[65536];
    // Ends when the last holder of the write end closes it, including processes that inherited it
    // from the child. An interrupted read is retried; another error keeps what was read so far.
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) bytes.append(buffer, n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(pipeEnds[0]);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    // Exit code 3 gives 3 and a kill by signal 9 gives 9, the same as an exit code of 9.
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : -1;
    return {status, QString::fromUtf8(bytes)};
}

QFuture<Result> run(const QString& path, const QStringList& arguments) {
    // Captured by copy, since the task may run after the caller's strings are gone.
    return QtConcurrent::run([path, arguments] { return runSync(path, arguments); });
}

}  // namespace PrivilegedShell
