#pragma once

#include "platform/KernelSockets.h"

#include <QHash>
#include <QMap>
#include <mutex>

// A kernel with a hand-made socket list and process table, counting the descriptor tables read.
// Thread-safe: scans call it from pool threads.
class FakeKernelSockets : public KernelSockets {
public:
    struct Proc {
        Process process;
        QByteArray comm;
        QMap<int, quint64> sockets;  // fd -> socket inode
        bool byOtherThread = false;  // started by a thread other than its parent's main one
    };

    std::optional<QList<Listener>> listeningTcp() override {
        std::lock_guard lock(m_mutex);
        if (!available) return std::nullopt;
        return m_listeners;
    }
    QList<qint32> processIds() override {
        std::lock_guard lock(m_mutex);
        ++m_listings;
        return m_procs.keys();
    }
    // Moves with every process added, as the kernel's does with every fork.
    std::optional<qint32> lastPid() override {
        std::lock_guard lock(m_mutex);
        return m_lastPid;
    }
    std::optional<Process> process(qint32 pid) override {
        std::lock_guard lock(m_mutex);
        if (!m_procs.contains(pid)) return std::nullopt;
        return m_procs.value(pid).process;
    }
    std::optional<QList<Descriptor>> socketDescriptors(qint32 pid) override {
        std::lock_guard lock(m_mutex);
        ++m_tableReads[pid];
        const auto it = m_procs.constFind(pid);
        if (it == m_procs.constEnd() || (uid != 0 && it->process.owner != uid)) return std::nullopt;
        QList<Descriptor> result;
        for (auto s = it->sockets.cbegin(); s != it->sockets.cend(); ++s) result.append({s.key(), s.value()});
        return result;
    }
    std::optional<quint64> socketOf(qint32 pid, int fd) override {
        std::lock_guard lock(m_mutex);
        ++m_descriptorLooks;
        const auto it = m_procs.constFind(pid);
        if (it == m_procs.constEnd() || !it->sockets.contains(fd)) return std::nullopt;
        return it->sockets.value(fd);
    }
    std::optional<QByteArray> commandName(qint32 pid) override {
        std::lock_guard lock(m_mutex);
        if (!m_procs.contains(pid)) return std::nullopt;
        return m_procs.value(pid).comm;
    }
    QString userName(quint32 owner) override { return owner == 0 ? "root" : QString("user%1").arg(owner); }
    // With `tellsChildren`, as /proc/<pid>/task/<tid>/children does; counts the processes asked.
    std::optional<QHash<qint32, QList<qint32>>> childrenOf(const QList<Process>& processes, bool everyThread) override {
        std::lock_guard lock(m_mutex);
        if (!tellsChildren) return std::nullopt;
        QHash<qint32, QList<qint32>> children;
        for (const Process& p : processes) {
            ++m_childLooks;
            const auto it = m_procs.constFind(p.pid);
            if (it == m_procs.constEnd() || it->process.startTicks != p.startTicks) continue;
            QList<qint32>& list = children[p.pid];
            for (const Proc& c : std::as_const(m_procs))
                if (c.process.ppid == p.pid && (everyThread || !c.byOtherThread)) list.append(c.process.pid);
        }
        return children;
    }

    // Table access (locks).
    void addProcess(qint32 pid, qint32 ppid, quint64 start, const QByteArray& comm, QMap<int, quint64> sockets = {},
                    quint32 owner = 1000) {
        std::lock_guard lock(m_mutex);
        m_procs.insert(pid, {{pid, ppid, start, owner}, comm, sockets});
        ++m_lastPid;
    }
    void addProcessByOtherThread(qint32 pid, qint32 ppid, quint64 start, const QByteArray& comm,
                                 QMap<int, quint64> sockets) {
        addProcess(pid, ppid, start, comm, sockets);
        std::lock_guard lock(m_mutex);
        m_procs[pid].byOtherThread = true;
    }
    void removeProcess(qint32 pid) {
        std::lock_guard lock(m_mutex);
        m_procs.remove(pid);
    }
    void setSockets(qint32 pid, QMap<int, quint64> sockets) {
        std::lock_guard lock(m_mutex);
        m_procs[pid].sockets = sockets;
    }
    void listen(quint64 inode, int port, bool ipv6 = false, quint32 owner = 1000) {
        std::lock_guard lock(m_mutex);
        m_listeners.append({inode, owner, ipv6, port});
    }
    void close(quint64 inode) {
        std::lock_guard lock(m_mutex);
        m_listeners.removeIf([&](const Listener& l) { return l.inode == inode; });
    }
    // Descriptor tables read since the last call.
    QHash<qint32, int> takeTableReads() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_tableReads, {});
    }

    // Process lists taken (processIds) since the last call.
    int takeProcessListings() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_listings, 0);
    }
    // Single descriptors looked at (socketOf) since the last call.
    int takeDescriptorLooks() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_descriptorLooks, 0);
    }

    // Processes whose children were asked for since the last call.
    int takeChildLooks() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_childLooks, 0);
    }

    quint32 uid = 1000;  // the user the program runs as
    bool available = true;
    bool tellsChildren = false;

private:
    std::mutex m_mutex;
    QList<Listener> m_listeners;
    QMap<qint32, Proc> m_procs;
    QHash<qint32, int> m_tableReads;
    int m_descriptorLooks = 0;
    int m_listings = 0;
    int m_childLooks = 0;
    qint32 m_lastPid = 1;
};
