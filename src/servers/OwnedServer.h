#pragma once

#include "servers/ProjectFolderAccess.h"
#include "servers/ServerControl.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// How a launched command ended. Exactly one of exitCode and signal is set for a real exit.
struct ProjectCommandExit {
    QDateTime finishedAt;
    double elapsed = 0;  // seconds on the monotonic clock, never negative
    std::optional<qint32> exitCode;
    std::optional<qint32> signal;
    // The launch script could not enter the project folder, so the command never ran. Told by the
    // script on a descriptor of its own, never read from what the command printed.
    bool folderRefused = false;

    // The exit code, else the signal number.
    std::optional<qint32> status() const { return exitCode ? exitCode : signal; }
    bool operator==(const ProjectCommandExit&) const = default;
};

// The last 16384 bytes a command printed (output and errors together). Fed by the reading thread,
// read from anywhere.
class ServerOutputTail {
public:
    static constexpr qsizetype kLimit = 16384;

    void append(const QByteArray& bytes);
    // UTF-8 with broken sequences replaced, trimmed.
    QString text() const;
    bool isTruncated() const;
    bool hasEnded() const;
    void markEnded();
    // Waits until the output has ended or the time is up; true when it has ended.
    bool waitForEnd(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_endedSignal;
    QByteArray m_data;
    bool m_truncated = false;
    bool m_ended = false;
};

// The start and the once-only exit of one launched command. The receiver runs exactly once: at
// the exit, or at once when attached after it; never while the lock is held.
class ProjectCommandLifecycle {
public:
    using Receiver = std::function<void(const ProjectCommandExit&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ProjectCommandLifecycle(Clock clock = std::chrono::steady_clock::now);

    void recordStart();
    // The first call records the exit and calls the receiver; later calls do nothing.
    void finish(std::optional<qint32> exitCode, std::optional<qint32> signal, bool folderRefused = false);
    void attach(Receiver receiver);

    std::optional<ProjectCommandExit> completed() const;
    std::optional<QDateTime> startedAt() const;

private:
    Clock m_clock;
    mutable std::mutex m_lock;
    std::optional<QDateTime> m_startDate;
    std::optional<std::chrono::steady_clock::time_point> m_startInstant;
    std::optional<ProjectCommandExit> m_completed;
    Receiver m_receiver;
};

// One process the program launched: its pid, output tail, identity read right after the launch,
// the folder held open while it lives, and its exit record. Dropping it neither signals nor waits.
class OwnedServer {
public:
    OwnedServer(qint32 pid, std::shared_ptr<ServerOutputTail> tail, std::optional<ServerControl::Identity> identity,
                std::shared_ptr<ProjectFolderAccess> folderAccess, std::shared_ptr<ProjectCommandLifecycle> lifecycle)
        : m_pid(pid), m_tail(std::move(tail)), m_identity(std::move(identity)),
          m_folderAccess(std::move(folderAccess)), m_lifecycle(std::move(lifecycle)) {}

    qint32 pid() const { return m_pid; }
    const std::shared_ptr<ServerOutputTail>& tail() const { return m_tail; }
    const std::optional<ServerControl::Identity>& identity() const { return m_identity; }
    const std::shared_ptr<ProjectCommandLifecycle>& lifecycle() const { return m_lifecycle; }
    // Running until its exit has been recorded (the process is reaped when it ends).
    bool isRunning() const { return !m_lifecycle->completed(); }

private:
    qint32 m_pid;
    std::shared_ptr<ServerOutputTail> m_tail;
    std::optional<ServerControl::Identity> m_identity;
    std::shared_ptr<ProjectFolderAccess> m_folderAccess;
    std::shared_ptr<ProjectCommandLifecycle> m_lifecycle;
};
