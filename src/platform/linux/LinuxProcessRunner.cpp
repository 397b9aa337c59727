/*
 * Starts external programs, collects what they print and how they end, and offers related signals,
 * file reads and process ids. A run hands the child the write end of a pipe, then polls the read
 * end together with the stop's eventfd and reaps the child once the output ends. A passed deadline
 * and a stop share one path: kill, bounded reaping, and a TimedOut result holding the output so
 * far. ProcessStop itself only raises a flag and wakes the poll.
 */
#include "platform/ProcessRunner.h"
#include "platform/SpawnSetup.h"
#include "platform/linux/KernelFiles.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr qsizetype kMaxOutput = 32 * 1024 * 1024;

// The environment of a tool: ours, with one fixed locale so that dates have one format while
// paths and command lines with non-ASCII letters are printed as they are, and UTC so that a
// process's start time reads the same across a daylight-saving or time-zone change.
std::vector<std::string> toolEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
            entry.rfind("LANGUAGE=", 0) == 0 || entry.rfind("TZ=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("TZ=UTC0");
    return env;
}

// Reaps a killed child without holding up the caller: a tool stuck in the kernel (a hung
// network mount) may take long to die.
void reapKilled(pid_t pid) {
    // Polls for about 200 ms (100 tries, 2 ms apart) before a detached thread takes over the wait.
    // Nonzero covers both a reaped child and a waitpid error.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

class LinuxProcessRunner final : public ProcessRunner {
public:
    ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) override {
        return runStoppable(program, args, timeoutMs, nullptr);
    }

    ProcessRun runStoppable(const QString& program, const QStringList& args, int timeoutMs,
                            const std::shared_ptr<ProcessStop>& stop) override {
        ProcessRun result;
        int fds[2];
        // Close-on-exec from the start: a program spawned meanwhile by another thread would
        // otherwise inherit the write end and hold off the end of output.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            result.error = QString::fromLocal8Bit(strerror(errno));
            return result;
        }
        const QByteArray path = program.toLocal8Bit();
        std::vector<QByteArray> argBytes;
        argBytes.push_back(path);
        for (const QString& a : args) argBytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : argBytes) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = toolEnvironment();
        std::vector<char*> envp;
        // Pointers are taken once the vector is full: a short std::string keeps its text inside
        // itself and would move with growth.
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = -1;
        // Stays ENOENT when the path is not absolute: PATH is not searched, and the caller gets
        // the error of a missing program.
        int spawnError = ENOENT;
        if (path.startsWith('/')) {
            const SpawnSetup setup(fds[1]);
            spawnError = posix_spawn(&pid, path.constData(), setup.actions(), setup.attributes(),
                                     argv.data(), envp.data());
        }
        // Our copy of the write end must go before reading; while it is open, read would never
        // report the end of output.
        close(fds[1]);
        if (spawnError != 0) {
            close(fds[0]);
            result.error = QString::fromLocal8Bit(strerror(spawnError));
            return result;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto remainingMs = [&] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // poll takes a negative timeout as no limit, so a passed deadline has to become 0.
            return std::max<long long>(0, left.count());
        };
        QByteArray bytes;
        bool timedOut = false;
        char buffer[16384];
        const auto stopped = [&] { return stop && stop->stopped(); };
        for (;;) {
            if (stopped()) {
                timedOut = true;
                break;
            }
            pollfd p[2]{{fds[0], POLLIN, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
            // Waits in slices of at most a second: 2500 ms become 1000, 1000 and 500. That way the
            // flag is noticed even when the stop has no eventfd to wake the poll.
            const int ready = poll(p, 2, int(std::min<long long>(remainingMs(), 1000)));
            if (ready < 0 && errno == EINTR) continue;
            if (p[1].revents != 0) continue;  // stopped: said above
            if (ready == 0) {
                if (remainingMs() == 0) {
                    timedOut = true;
                    break;
                }
                continue;
            }
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Past the cap the data is still read but dropped; a child facing a full pipe would
            // block and never exit.
            if (bytes.size() < kMaxOutput) bytes.append(buffer, n);
        }
        close(fds[0]);

        int status = 0;
        if (!timedOut) {
            // The output is closed; the exit follows at once unless a grandchild kept the pipe.
            for (;;) {
                const pid_t done = waitpid(pid, &status, WNOHANG);
                if (done == pid) break;
                if (done < 0 && errno != EINTR) break;
                if (remainingMs() == 0 || stopped()) {
                    timedOut = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (timedOut) {
            // The negative pid reaches the process group the child leads, with any helpers in it;
            // the second call reaches the child if there is no such group. The child is not reaped
            // yet, so its pid cannot have passed to another process.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            reapKilled(pid);
            result.outcome = ProcessRun::Outcome::TimedOut;
            result.output = QString::fromUtf8(bytes);
            return result;
        }
        result.output = QString::fromUtf8(bytes);
        if (WIFEXITED(status)) {
            result.outcome = ProcessRun::Outcome::Exited;
            result.exitStatus = WEXITSTATUS(status);
        } else {
            result.outcome = ProcessRun::Outcome::Signalled;
            result.exitStatus = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        return result;
    }

    int sendSignal(qint32 pid, int signal) override {
        if (pid <= 0) return EINVAL;  // never a process group or every process
        return ::kill(pid, signal) == 0 ? 0 : errno;
    }

    std::optional<QByteArray> readFile(const QString& path) override {
        return KernelFiles::readAll(QFile::encodeName(path).constData());
    }

    std::optional<QString> readLink(const QString& path) override {
        const QByteArray local = path.toLocal8Bit();
        std::vector<char> buffer(4096);
        for (;;) {
            const ssize_t n = ::readlink(local.constData(), buffer.data(), buffer.size());
            if (n < 0) return std::nullopt;
            // readlink cuts a long target silently, so a result that fills the buffer may be
            // incomplete: 4096 bytes lead to another try with 8192.
            if (size_t(n) < buffer.size()) return QString::fromLocal8Bit(buffer.data(), n);
            buffer.resize(buffer.size() * 2);
        }
    }

    quint32 userId() const override {
        static const quint32 uid = quint32(getuid());  // the program never changes its user
        return uid;
    }
    qint32 ownPid() const override { return qint32(getpid()); }
    void sleepMs(int ms) override { QThread::msleep(ulong(ms)); }
};

}  // namespace

ProcessStop::ProcessStop() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProcessStop::~ProcessStop() {
    if (m_fd >= 0) close(m_fd);
}

void ProcessStop::stop() {
    // Set before the write, so a run woken by the descriptor already finds the flag.
    m_stopped = true;
    const eventfd_t one = 1;
    // runStoppable never reads the counter, so it stays readable and can wake every run sharing
    // this stop.
    if (m_fd >= 0) (void)!write(m_fd, &one, sizeof one);
}

QList<qint32> ProcessRunner::processIds() {
    QList<qint32> pids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (ok && pid > 0) pids.append(pid);
    }
    return pids;
}

std::shared_ptr<ProcessRunner> ProcessRunner::system() {
    static const std::shared_ptr<ProcessRunner> runner = std::make_shared<LinuxProcessRunner>();
    return runner;
}
