#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

// The result of running one tool to its end.
struct ProcessRun {
    enum class Outcome { Exited, Signalled, FailedToStart, TimedOut };
    Outcome outcome = Outcome::FailedToStart;
    int exitStatus = -1;  // exit code for Exited, signal number for Signalled
    QString output;       // standard output and error together, UTF-8 with invalid bytes repaired
    QString error;        // why the tool could not be started

    bool exited() const { return outcome == Outcome::Exited; }
};

// Ends runs from another thread: a run given it is killed (with its process group) as soon as
// stop() is called, or at once when it starts after that; it then reports TimedOut.
class ProcessStop {
public:
    ProcessStop();
    ~ProcessStop();
    ProcessStop(const ProcessStop&) = delete;
    ProcessStop& operator=(const ProcessStop&) = delete;
    void stop();
    bool stopped() const { return m_stopped.load(); }
    // Readable once stopped (an eventfd), for a run's poll; -1 when none could be made.
    int fd() const { return m_fd; }

private:
    std::atomic<bool> m_stopped{false};
    int m_fd = -1;
};

// Runs system tools and signals processes. Every member may be called from any thread; callers
// use it from background tasks only, because runs and sleeps block.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs an executable given by absolute path with an argument list: standard input from the
    // null device, output and error on one pipe, the C.UTF-8 locale and UTC. A run that is not
    // finished after timeoutMs is killed (with its process group) and reported as TimedOut.
    virtual ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) = 0;
    // The same, killed also when `stop` is stopped (a tool that may wait for ever, left behind by
    // a quit otherwise). A runner that cannot stop a run runs it to its end or its time.
    virtual ProcessRun runStoppable(const QString& program, const QStringList& args, int timeoutMs,
                                    const std::shared_ptr<ProcessStop>& stop) {
        (void)stop;
        return run(program, args, timeoutMs);
    }

    // kill(2); returns 0 or the errno value.
    virtual int sendSignal(qint32 pid, int signal) = 0;

    // A small kernel file such as /proc/net/tcp; absent when it cannot be read.
    virtual std::optional<QByteArray> readFile(const QString& path) = 0;
    // The target of a symbolic link such as /proc/<pid>/cwd, as the kernel gives it; absent when
    // it cannot be read (another user's process).
    virtual std::optional<QString> readLink(const QString& path) = 0;

    // The ids of the running processes; empty when they cannot be listed.
    virtual QList<qint32> processIds();

    virtual quint32 userId() const = 0;
    virtual qint32 ownPid() const = 0;
    virtual void sleepMs(int ms) = 0;

    // The backend of this machine.
    static std::shared_ptr<ProcessRunner> system();
};
