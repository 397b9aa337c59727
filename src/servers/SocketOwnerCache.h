#pragma once

#include "platform/KernelSockets.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <mutex>
#include <optional>

// Which processes hold which listening sockets. Finding the holder of a socket means reading
// descriptor tables under /proc, whose cost grows with the files the desktop holds open, so it
// is done only for sockets not seen before, and a holder is kept while it still holds the socket
// (same pid, same start time, same descriptor; the descriptor of a socket's only holder is looked
// at every kLoneHolderLookEvery passes). A process started since the last pass shares a kept
// socket only as a descendant of a holder: where the kernel tells a process's children, only
// the holders' children are looked at (those of every thread each kLoneHolderLookEvery passes),
// never the whole process list. Used by one scan at a time.
class SocketOwnerCache {
public:
    static constexpr int kLoneHolderLookEvery = 15;

    struct Holder {
        qint32 pid = 0;
        int fd = 0;
        quint64 startTicks = 0;
        bool operator==(const Holder&) const = default;
    };

    // The holders of each listener's socket that `uid` may see (every process for root); a
    // socket held by no such process maps to an empty list.
    QHash<quint64, QList<Holder>> holders(KernelSockets& kernel, const QList<KernelSockets::Listener>& listeners,
                                          quint32 uid);

private:
    // Adds the new children (and theirs) of the holders that share a kept socket to its holders.
    // False when the kernel cannot tell children.
    bool followChildren(KernelSockets& kernel, quint32 uid, bool everyThread);
    // Each process holding a kept socket, once, with the pids in `pids`.
    QList<KernelSockets::Process> holderProcesses(QSet<qint32>& pids) const;

    std::mutex m_mutex;
    QHash<quint64, QList<Holder>> m_holders;
    QSet<qint32> m_knownPids;
    QSet<qint32> m_knownChildren;  // the holders' children seen at the last pass
    bool m_primed = false;
    quint64 m_passes = 0;
    std::optional<qint32> m_lastPid;
};
