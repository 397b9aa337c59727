#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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

// Runs system tools and signals processes. Every member may be called from any thread; callers
// use it from background tasks only, because runs and sleeps block.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs an executable given by absolute path with an argument list: standard input from the
    // null device, output and error on one pipe, the C.UTF-8 locale and UTC. A run that is not
    // finished after timeoutMs is killed (with its process group) and reported as TimedOut.
    virtual ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) = 0;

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
