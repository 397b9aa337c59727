/*
 * Turns the kernel's socket list into one line per holder of a listening socket. Holders are
 * joined to sockets by inode and sorted, then each pid's command and user come from the kept names
 * or a fresh read. What was gathered replaces the kept names for the next scan.
 */
#include "servers/KernelListing.h"

#include <algorithm>

namespace {

QByteArray escaped(unsigned char c) {
    switch (c) {
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default: break;
    }
    // A control byte becomes a caret and the character 0x40 above it: 0x01 prints as ^A, 0x1b as
    // ^[.
    if (c < 0x20) return QByteArray("^") + char(c + 0x40);
    if (c == ' ' || c >= 0x7f) return "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    return QByteArray(1, char(c));
}

}  // namespace

QString KernelListing::commandColumn(const QByteArray& name) {
    QByteArray column;
    for (const char c : name) {
        const QByteArray part = escaped(static_cast<unsigned char>(c));
        // Stops at the first piece that does not fit, even if a later one would. "Code Helper"
        // gives Code (4), \x20 (4) and H (1), nine in all.
        if (column.size() + part.size() > kCommandWidth) break;
        column += part;
    }
    return QString::fromLatin1(column);
}

QList<ListeningLine> KernelListing::lines(KernelSockets& kernel, const QList<KernelSockets::Listener>& listeners,
                                          const QHash<quint64, QList<SocketOwnerCache::Holder>>& holders,
                                          Names* names) {
    struct Entry {
        qint32 pid;
        int fd;
        quint64 startTicks;
        const KernelSockets::Listener* listener;
    };
    std::vector<Entry> entries;
    // A socket whose inode has no known holder yields no line.
    for (const auto& l : listeners)
        for (const auto& h : holders.value(l.inode)) entries.push_back({h.pid, h.fd, h.startTicks, &l});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.pid != b.pid ? a.pid < b.pid : a.fd < b.fd; });

    QList<ListeningLine> result;
    // An empty value records a failed read, so a vanished process with several sockets is tried
    // once.
    QHash<qint32, std::optional<Names::Entry>> facts;
    for (const Entry& e : entries) {
        auto it = facts.find(e.pid);
        if (it == facts.end()) {
            std::optional<Names::Entry> f;
            const auto known = names ? names->m_entries.constFind(e.pid) : QHash<qint32, Names::Entry>::const_iterator();
            // The start tick tells a reused pid from the process remembered under it.
            if (names && known != names->m_entries.constEnd() && known->startTicks == e.startTicks) {
                f = *known;
            } else {
                const auto name = kernel.commandName(e.pid);
                const auto process = kernel.process(e.pid);
                if (name && process)
                    f = Names::Entry{process->startTicks, commandColumn(*name), kernel.userName(process->owner)};
            }
            it = facts.insert(e.pid, f);
        }
        if (!*it) continue;  // ended meanwhile
        result.append({(*it)->command, e.pid, (*it)->user, e.listener->ipv6 ? "IPv6" : "IPv4", e.listener->port});
    }
    if (names) {
        // Rebuilding from this scan's pids keeps the memory from growing with dead processes.
        names->m_entries.clear();
        for (auto it = facts.cbegin(); it != facts.cend(); ++it)
            if (*it) names->m_entries.insert(it.key(), **it);
    }
    return result;
}
