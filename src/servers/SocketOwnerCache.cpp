#include "servers/SocketOwnerCache.h"

#include <algorithm>
#include <optional>

namespace {

using Process = KernelSockets::Process;
using Descriptor = KernelSockets::Descriptor;
using Holder = SocketOwnerCache::Holder;

constexpr int kRecheckEvery = 32;  // processes walked between two looks at the socket list

// What one pass learns of /proc, each file read at most once.
class ProcView {
public:
    ProcView(KernelSockets& kernel, quint32 uid) : m_kernel(kernel), m_uid(uid) {}

    const std::optional<Process>& process(qint32 pid) {
        auto it = m_processes.find(pid);
        if (it == m_processes.end()) it = m_processes.insert(pid, m_kernel.process(pid));
        return *it;
    }
    // A process whose descriptors this user may read (root reads all).
    bool visible(qint32 pid) {
        const auto& p = process(pid);
        return p && (m_uid == 0 || p->owner == m_uid);
    }
    const QList<Descriptor>& descriptors(qint32 pid) {
        auto it = m_descriptors.find(pid);
        if (it == m_descriptors.end())
            it = m_descriptors.insert(pid, visible(pid) ? m_kernel.socketDescriptors(pid).value_or(QList<Descriptor>{})
                                                        : QList<Descriptor>{});
        return *it;
    }
    KernelSockets& kernel() const { return m_kernel; }

private:
    KernelSockets& m_kernel;
    quint32 m_uid;
    QHash<qint32, std::optional<Process>> m_processes;
    QHash<qint32, QList<Descriptor>> m_descriptors;
};

void addHolders(QList<Holder>& holders, const Process& p, const QList<Descriptor>& descriptors, quint64 inode) {
    for (const Descriptor& d : descriptors) {
        if (d.inode != inode) continue;
        const Holder h{p.pid, d.fd, p.startTicks};
        if (!holders.contains(h)) holders.append(h);
    }
}

bool holds(const QList<Descriptor>& descriptors, quint64 inode) {
    return std::any_of(descriptors.begin(), descriptors.end(), [&](const Descriptor& d) { return d.inode == inode; });
}

// Finds the holders of `wanted`: the user's processes newest first (a socket that just appeared
// most likely belongs to a process that just started), stopping once every socket has one
// holder; then the rest of each holder's family, since a socket is shared by fork (workers of
// one server, a launcher and its child).
QHash<quint64, QList<Holder>> search(ProcView& view, const QList<qint32>& pids, const QSet<quint64>& wanted) {
    QList<Process> order;
    QHash<qint32, QList<qint32>> children;
    for (qint32 pid : pids) {
        const auto& p = view.process(pid);
        if (!p) continue;
        children[p->ppid].append(pid);
        if (view.visible(pid)) order.append(*p);
    }
    std::sort(order.begin(), order.end(), [](const Process& a, const Process& b) {
        return a.startTicks != b.startTicks ? a.startTicks > b.startTicks : a.pid > b.pid;
    });

    QHash<quint64, QList<Holder>> found;
    QSet<quint64> missing = wanted;
    QSet<qint32> walked;
    int sinceCheck = 0;
    for (const Process& p : order) {
        if (missing.isEmpty()) break;
        // A socket closed since the listing has no holder left, and looking for one would read
        // every table: ask the kernel again now and then (a cheap dump) and stop looking for it.
        if (++sinceCheck == kRecheckEvery) {
            sinceCheck = 0;
            if (const auto now = view.kernel().listeningTcp()) {
                QSet<quint64> open;
                for (const auto& l : *now) open.insert(l.inode);
                missing.removeIf([&](quint64 inode) { return !open.contains(inode); });
                if (missing.isEmpty()) break;
            }
        }
        walked.insert(p.pid);
        const auto& descriptors = view.descriptors(p.pid);
        for (const Descriptor& d : descriptors) {
            if (!wanted.contains(d.inode)) continue;
            addHolders(found[d.inode], p, descriptors, d.inode);
            missing.remove(d.inode);
        }
    }

    for (auto it = found.begin(); it != found.end(); ++it) {
        const quint64 inode = it.key();
        QList<Holder>& holders = it.value();
        QSet<qint32> family;
        for (const Holder& h : holders) family.insert(h.pid);
        auto take = [&](qint32 pid) {
            if (walked.contains(pid) || !view.visible(pid)) return false;  // walked: already taken
            const auto& descriptors = view.descriptors(pid);
            if (!holds(descriptors, inode)) return false;
            addHolders(holders, *view.process(pid), descriptors, inode);
            return true;
        };
        // Up while the parents hold it too.
        for (qint32 start : QList<qint32>(family.begin(), family.end())) {
            for (qint32 pid = start;;) {
                const auto& p = view.process(pid);
                if (!p || p->ppid < 1 || family.contains(p->ppid)) break;
                if (!take(p->ppid)) break;
                family.insert(p->ppid);
                pid = p->ppid;
            }
        }
        // Down through every descendant.
        QList<qint32> stack(family.begin(), family.end());
        QSet<qint32> seen = family;
        while (!stack.isEmpty()) {
            const qint32 pid = stack.takeLast();
            for (qint32 child : children.value(pid)) {
                if (seen.contains(child)) continue;
                seen.insert(child);
                take(child);
                stack.append(child);
            }
        }
    }
    for (quint64 inode : wanted) found.insert(inode, found.value(inode));
    return found;
}

}  // namespace

QHash<quint64, QList<Holder>> SocketOwnerCache::holders(KernelSockets& kernel,
                                                        const QList<KernelSockets::Listener>& listeners,
                                                        quint32 uid) {
    std::lock_guard lock(m_mutex);
    ProcView view(kernel, uid);
    QSet<quint64> live;
    for (const auto& l : listeners) live.insert(l.inode);
    for (auto it = m_holders.begin(); it != m_holders.end();)
        it = live.contains(it.key()) ? std::next(it) : m_holders.erase(it);

    // A kept holder must still be the same process with the same descriptor on the socket.
    QSet<qint32> keptPids;
    const QList<Process> kept = holderProcesses(keptPids);
    const QSet<qint32> running = kernel.stillRunning(kept);
    const bool lookAtLoneHolders = ++m_passes % kLoneHolderLookEvery == 0;
    QSet<quint64> wanted;
    for (quint64 inode : live) {
        const auto cached = m_holders.constFind(inode);
        if (cached == m_holders.constEnd()) {
            wanted.insert(inode);
            continue;
        }
        // A lone holder that still runs still holds the socket unless it handed it on and closed
        // its own descriptor, which is rare: its descriptor is looked at only now and then. Where
        // several share a socket, one closing its copy is common (a launcher leaving it to its
        // worker), so each is looked at every time.
        const bool lookAtDescriptors = cached->size() > 1 || lookAtLoneHolders;
        for (const Holder& h : *cached) {
            if (!running.contains(h.pid) || (lookAtDescriptors && kernel.socketOf(h.pid, h.fd) != inode)) {
                wanted.insert(inode);
                break;
            }
        }
    }

    // No process started since the last pass and nothing to search: the process list (a walk
    // of /proc that costs the kernel more than anything else here) is not needed.
    const std::optional<qint32> lastPid = kernel.lastPid();
    const auto answer = [&] {
        QHash<quint64, QList<Holder>> result;
        for (quint64 inode : live) result.insert(inode, m_holders.value(inode));
        return result;
    };
    if (m_primed && wanted.isEmpty() && lastPid && lastPid == m_lastPid) return answer();
    m_lastPid = lastPid;
    if (m_primed && wanted.isEmpty() && followChildren(kernel, uid, lookAtLoneHolders)) return answer();

    const QList<qint32> pids = kernel.processIds();
    const QSet<qint32> pidSet(pids.begin(), pids.end());
    QSet<qint32> family;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it)
        if (!wanted.contains(it.key()))
            for (const Holder& h : *it) family.insert(h.pid);
    if (m_primed && !family.isEmpty()) {
        // A process started since the last scan below a holder may share its sockets (a server
        // forking another worker). Parents start before their children. Only the parent and
        // start of each is read here; most are no holder's child.
        QList<Process> started;
        for (qint32 pid : pids)
            if (!m_knownPids.contains(pid))
                if (const auto p = kernel.parentOf(pid)) started.append(*p);
        std::sort(started.begin(), started.end(),
                  [](const Process& a, const Process& b) { return a.startTicks < b.startTicks; });
        for (const Process& p : started) {
            if (!family.contains(p.ppid)) continue;
            family.insert(p.pid);
            const auto& descriptors = view.descriptors(p.pid);
            for (const Descriptor& d : descriptors) {
                const auto cached = m_holders.find(d.inode);
                if (cached == m_holders.end() || wanted.contains(d.inode)) continue;
                const Holder h{p.pid, d.fd, p.startTicks};
                if (!cached->contains(h)) cached->append(h);
            }
        }
    }
    m_knownPids = pidSet;
    m_knownChildren.clear();  // children met from now on are new to the children's walk
    m_primed = true;

    if (!wanted.isEmpty()) {
        const auto found = search(view, pids, wanted);
        for (auto it = found.cbegin(); it != found.cend(); ++it) m_holders.insert(it.key(), it.value());
    }
    return answer();
}

QList<KernelSockets::Process> SocketOwnerCache::holderProcesses(QSet<qint32>& pids) const {
    QList<KernelSockets::Process> processes;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it)
        for (const Holder& h : *it)
            if (!pids.contains(h.pid)) {
                pids.insert(h.pid);
                processes.append(KernelSockets::Process{h.pid, 0, h.startTicks, 0});
            }
    return processes;
}

bool SocketOwnerCache::followChildren(KernelSockets& kernel, quint32 uid, bool everyThread) {
    ProcView view(kernel, uid);
    QSet<qint32> inFamily;
    QList<Process> family = holderProcesses(inFamily);
    QSet<qint32> seen;
    QList<QPair<Process, QList<Descriptor>>> joined;
    bool first = true;
    while (!family.isEmpty()) {
        const auto children = kernel.childrenOf(family, everyThread);
        if (!children) {
            if (first) return false;
            break;
        }
        first = false;
        QList<Process> next;
        for (const Process& parent : std::as_const(family)) {
            for (qint32 pid : children->value(parent.pid)) {
                if (seen.contains(pid) || inFamily.contains(pid)) continue;
                seen.insert(pid);
                if (m_knownChildren.contains(pid)) continue;
                // New below a holder: it joins the family, and the sockets it shares with it
                // get it as a holder.
                const auto p = kernel.parentOf(pid);
                if (!p || p->ppid != parent.pid) continue;
                inFamily.insert(pid);
                next.append(*p);
                joined.append({*p, view.descriptors(pid)});
            }
        }
        family = next;
    }
    for (const auto& [p, descriptors] : std::as_const(joined)) {
        for (const Descriptor& d : descriptors) {
            const auto cached = m_holders.find(d.inode);
            if (cached == m_holders.end()) continue;
            const Holder h{p.pid, d.fd, p.startTicks};
            if (!cached->contains(h)) cached->append(h);
        }
    }
    m_knownChildren = seen;
    return true;
}
