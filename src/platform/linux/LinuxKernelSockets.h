#pragma once

#include "platform/KernelSockets.h"

#include <QHash>
#include <mutex>

// Listening sockets from the socket diagnostics netlink interface (what ss asks), with the
// /proc/net/tcp tables as the fallback; processes and their descriptors from /proc.
class LinuxKernelSockets final : public KernelSockets {
public:
    // Processes watched through descriptors kept open (a pidfd and a children file each); the
    // rest are read again by pid on every look, so the descriptors the program holds stay bounded
    // however many processes listen (as root, every process of the machine may be asked about).
    static constexpr int kMaxKeptProcesses = 64;

    explicit LinuxKernelSockets(int maxKeptProcesses = kMaxKeptProcesses) : m_maxKept(maxKeptProcesses) {}
    std::optional<QList<Listener>> listeningTcp() override;
    QList<qint32> processIds() override;
    std::optional<Process> process(qint32 pid) override;
    // One read of /proc/<pid>/stat, nothing else.
    std::optional<Process> parentOf(qint32 pid) override;
    // The last field of /proc/loadavg.
    std::optional<qint32> lastPid() override;
    std::optional<QList<Descriptor>> socketDescriptors(qint32 pid) override;
    std::optional<quint64> socketOf(qint32 pid, int fd) override;
    std::optional<QByteArray> commandName(qint32 pid) override;
    QString userName(quint32 uid) override;
    // Holds a process descriptor (pidfd) for each process asked about, up to the cap; one poll
    // tells which ended. Past the cap, and without pidfds (an old kernel, a sandbox refusing
    // them), each process is read again.
    QSet<qint32> stillRunning(const QList<Process>& processes) override;
    // /proc/<pid>/task/<tid>/children; the main thread's file stays open (and is read again from
    // its start) while stillRunning() watches the process, up to the cap; past it the file is
    // opened and closed on each look.
    std::optional<QHash<qint32, QList<qint32>>> childrenOf(const QList<Process>& processes, bool everyThread) override;
    ~LinuxKernelSockets() override;

    // The two sources on their own.
    static std::optional<QList<Listener>> fromNetlink();
    static std::optional<QList<Listener>> fromProcTables();

    // Pure parts.
    // /proc/net/tcp or /proc/net/tcp6: the sockets in the LISTEN state.
    static QList<Listener> parseProcNetTcp(const QByteArray& table, bool ipv6);
    // A descriptor's link target "socket:[inode]".
    static std::optional<quint64> parseSocketLink(const char* target, qsizetype length);
    // /proc/loadavg: the last pid handed out.
    static std::optional<qint32> parseLoadavg(const QByteArray& loadavg);
    // A children file: pids separated by spaces.
    static QList<qint32> parseChildren(const QByteArray& text);
    // /proc/<pid>/stat: parent pid and start ticks.
    static std::optional<QPair<qint32, quint64>> parseStat(const QByteArray& stat);

private:
    static int openNetlink();
    static std::optional<QList<Listener>> dump(int sock, quint32& seq);

    std::mutex m_keptMutex;
    int m_netlink = -1;  // the socket diagnostics socket, kept between scans
    quint32 m_netlinkSeq = 0;
    int m_loadavg = -1;  // /proc/loadavg, kept open
    std::mutex m_mutex;
    QHash<quint32, QString> m_userNames;
    struct Watched {
        quint64 startTicks = 0;
        int pidfd = -1;
    };
    const int m_maxKept;
    std::mutex m_watchMutex;
    QHash<qint32, Watched> m_watched;
    QHash<qint32, Watched> m_childFiles;  // the main thread's children file, by pid
    bool m_noChildFiles = false;          // the kernel has none
};
