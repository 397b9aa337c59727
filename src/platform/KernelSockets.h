#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The kernel's own view of listening TCP sockets and of the processes that hold them, read
// without starting a tool. Every member blocks briefly on kernel files: call from background
// tasks only. Any thread.
class KernelSockets {
public:
    // One listening TCP socket of this network namespace.
    struct Listener {
        quint64 inode = 0;
        quint32 uid = 0;  // the socket's owner
        bool ipv6 = false;
        int port = 0;
        bool operator==(const Listener&) const = default;
    };

    // What /proc tells of one process.
    struct Process {
        qint32 pid = 0;
        qint32 ppid = 0;
        quint64 startTicks = 0;  // start time in clock ticks after boot
        quint32 owner = 0;       // owner of /proc/<pid>: the effective uid
        bool operator==(const Process&) const = default;
    };

    // One descriptor of a process that refers to a socket.
    struct Descriptor {
        int fd = 0;
        quint64 inode = 0;
        bool operator==(const Descriptor&) const = default;
    };

    virtual ~KernelSockets() = default;

    // Every listening TCP socket, IPv4 and IPv6; absent when the kernel cannot be asked.
    virtual std::optional<QList<Listener>> listeningTcp() = 0;

    // The ids of the running processes, in no particular order.
    virtual QList<qint32> processIds() = 0;
    virtual std::optional<Process> process(qint32 pid) = 0;
    // The process's socket descriptors, fd ascending; absent when they cannot be read (gone, or
    // another user's).
    virtual std::optional<QList<Descriptor>> socketDescriptors(qint32 pid) = 0;
    // The id given to the newest process or thread of this pid namespace: while it stays the
    // same, no process has started. Absent when unknown.
    virtual std::optional<qint32> lastPid() { return std::nullopt; }
    // The parent and start tick of a process (owner left 0), lighter than process(): for looking
    // over many processes of which few matter.
    virtual std::optional<Process> parentOf(qint32 pid) { return process(pid); }
    // The socket one descriptor refers to; absent when it is closed or not a socket.
    virtual std::optional<quint64> socketOf(qint32 pid, int fd) = 0;
    // The short command name (comm) as its raw bytes; absent when the process is gone.
    virtual std::optional<QByteArray> commandName(qint32 pid) = 0;
    // The login name of a user, or the number when it has none.
    virtual QString userName(quint32 uid) = 0;
    // The pids among `processes` (as process() gave them) that still run as that very process:
    // same pid, same start tick. This one reads each process again; a backend may keep watching
    // them instead, so a scan that repeats asks the kernel once, not once per process. Meant for
    // one caller that asks about the same processes again and again.
    virtual QSet<qint32> stillRunning(const QList<Process>& processes) {
        QSet<qint32> running;
        for (const Process& p : processes)
            if (const auto now = process(p.pid); now && now->startTicks == p.startTicks) running.insert(p.pid);
        return running;
    }

    // The children of each of `processes` (as process() gave them) that still runs as that very
    // process: those its main thread started, or with `everyThread` those of all its threads.
    // Absent when the kernel cannot tell (then only the process list shows new processes). A
    // backend may keep a file open per process while stillRunning() is asked about it, so asking
    // again costs one read each.
    virtual std::optional<QHash<qint32, QList<qint32>>> childrenOf(const QList<Process>& processes, bool everyThread) {
        Q_UNUSED(processes);
        Q_UNUSED(everyThread);
        return std::nullopt;
    }

    // The backend of this machine.
    static std::shared_ptr<KernelSockets> system();
};
