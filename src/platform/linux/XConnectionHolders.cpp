/*
 * Finds the processes that still hold an X connection after its maker has gone, by matching three
 * views: the kernel's unix socket dump, the pids the X server names and the descriptors of running
 * processes. holdersOf drives this: it drops the connections a named process still holds, then
 * lets pick choose among the rest by pid. launchersOf is a separate step that takes a holder and
 * looks for whoever ran it. No state is kept between calls, and a source that cannot answer gives
 * an empty result instead of a guess.
 */
#include "platform/linux/XConnectionHolders.h"

#include "platform/KernelFile.h"
#include "platform/ProcStat.h"
#include "platform/linux/LinuxKernelSockets.h"
#include "platform/linux/SockDiag.h"
#include "platform/linux/XcbSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <xcb/res.h>

namespace {

constexpr int kUnixConnected = 1;  // the kernel's TCP_ESTABLISHED, which connected unix sockets use

// The client ends of the connected unix sockets named one of `names` (the server's ends, which
// carry the name of the socket they were accepted on); none when the kernel cannot be asked.
std::optional<QSet<quint64>> clientEnds(const QList<QByteArray>& names) {
    const int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0) return std::nullopt;
    const auto done = qScopeGuard([sock] { ::close(sock); });
    timeval limit{1, 0};  // a kernel that never answers must not hold the caller
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    unix_diag_req request{};
    request.sdiag_family = AF_UNIX;
    // The field is a bit set of states, so state 1 is asked for as 1 << 1 = 2.
    request.udiag_states = 1u << kUnixConnected;
    request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    if (!SockDiag::sendDump(sock, 1, request)) return std::nullopt;

    QSet<quint64> ends;
    std::vector<char> buffer(64 * 1024);
    // The dump can span several reads, each with several messages, so only its end mark makes the
    // set complete.
    for (;;) {
        const ssize_t received = ::recv(sock, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) continue;
        // A timeout or error throws away the ends found so far, because holdersOf must not choose
        // from part of the table.
        if (received <= 0) return std::nullopt;
        int length = int(received);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == NLMSG_DONE) return ends;
            if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            QByteArray name;
            std::optional<quint32> peer;
            int left = int(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
            const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
                const auto* data = static_cast<const char*>(RTA_DATA(a));
                const int bytes = int(RTA_PAYLOAD(a));
                if (a->rta_type == UNIX_DIAG_NAME && bytes > 0) {
                    // An abstract name starts with a NUL byte; `ss` shows it as '@'.
                    name = QByteArray(data, bytes);
                    // This spelling has to match the second name serverSocketNames gives, or
                    // abstract sockets would never be found.
                    if (name.startsWith('\0')) name[0] = '@';
                } else if (a->rta_type == UNIX_DIAG_PEER && bytes >= 4) {
                    quint32 inode = 0;
                    std::memcpy(&inode, data, 4);
                    peer = inode;
                }
            }
            // The name sits on the server's end, whose peer is the client's. If the server's end
            // is inode 900 with peer 901, then 901 goes into the set, and that is the number a
            // client's descriptor leads to.
            if (peer && *peer && names.contains(name)) ends.insert(*peer);
        }
    }
}

// Every process the X server names for its local clients; none when it cannot tell.
std::optional<QSet<qint32>> namedPids(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) return std::nullopt;
    // Client 0 with a mask: every client's ids of that kind.
    const xcb_res_client_id_spec_t spec{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    // xcb allocates an error for the caller to free; without one the pointer stays null, which
    // free accepts.
    xcb_generic_error_t* error = nullptr;
    XcbSupport::Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), &error));
    std::free(error);
    if (!reply) return std::nullopt;
    QSet<qint32> pids;
    const auto* begin = reinterpret_cast<const char*>(reply.get());
    // The length counts 4-byte units after the fixed 32 bytes. Two clients with one pid each take
    // 2 * (12 + 4) = 32 bytes, so length is 8, total is 64, and `at` goes 32, 44, 48, 60, 64.
    const qsizetype total = 32 + qsizetype(reply->length) * 4;
    qsizetype at = 32;
    for (quint32 i = 0; i < reply->num_ids; ++i) {
        xcb_res_client_id_value_t value;
        // A cut entry fails the whole reply. With a pid left out, holdersOf would take a
        // connection its maker still holds for an inherited one.
        if (at + qsizetype(sizeof value) > total) return std::nullopt;
        std::memcpy(&value, begin + at, sizeof value);
        at += sizeof value;
        const qsizetype bytes = qsizetype(value.length);
        if (bytes % 4 || at + bytes > total) return std::nullopt;
        if ((value.spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && bytes >= 4) {
            quint32 pid = 0;
            std::memcpy(&pid, begin + at, 4);
            pids.insert(qint32(pid));
        }
        at += bytes;
    }
    return pids;
}

QByteArray statOf(qint32 pid) { return KernelFile::read(QStringLiteral("/proc/%1/stat").arg(pid), 4096); }

}  // namespace

namespace XConnectionHolders {

// For example, "unix:1.0" gives "/tmp/.X11-unix/X1" and "@/tmp/.X11-unix/X1", while
// "localhost:10.0" gives nothing because it names a host. The screen is cut off, as all screens of
// a display share one socket.
QList<QByteArray> serverSocketNames(const QByteArray& display) {
    // [host]:number[.screen], where only no host or "unix" means the local socket.
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0) return {};
    const QByteArray host = display.left(colon);
    if (!host.isEmpty() && host != "unix") return {};
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
    if (number.isEmpty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    return {path, '@' + path};
}

// A single connection is taken whatever its pids are. Among several, the lowest pid of each is
// compared: with connectingPid 500 and holders {480}, {503, 510} and {620}, 480 is too early and
// 503 comes before 620, so {503, 510} is returned. When no connection has all its holders after
// connectingPid, the result is empty.
QList<qint32> pick(const QHash<quint64, QList<qint32>>& inherited, qint32 connectingPid) {
    if (inherited.size() == 1) return inherited.begin().value();
    QList<qint32> best;
    qint32 bestFirst = 0;
    for (const QList<qint32>& holders : inherited) {
        if (holders.isEmpty()) continue;
        const qint32 first = *std::min_element(holders.begin(), holders.end());
        if (first > connectingPid && (best.isEmpty() || first < bestFirst)) {
            best = holders;
            bestFirst = first;
        }
    }
    return best;
}

QList<qint32> holdersOf(xcb_connection_t* connection, qint32 connectingPid) {
    if (!connection || connectingPid <= 0) return {};
    const QList<QByteArray> names = serverSocketNames(qgetenv("DISPLAY"));
    if (names.isEmpty()) return {};
    const std::optional<QSet<quint64>> ends = clientEnds(names);
    const std::optional<QSet<qint32>> named = namedPids(connection);
    // An unknown list of named pids is not the same as an empty one: taken as empty, it would make
    // every connection look inherited.
    if (!ends || ends->isEmpty() || !named) return {};
    // Each process's descriptors (another user's cannot be read, and hold none of ours).
    LinuxKernelSockets kernel;
    const qint32 own = qint32(QCoreApplication::applicationPid());
    QHash<quint64, QList<qint32>> holders;
    for (qint32 pid : kernel.processIds()) {
        // This program has its own connections to the display and must never be given as a holder.
        if (pid == own) continue;
        const auto descriptors = kernel.socketDescriptors(pid);
        if (!descriptors) continue;
        for (const KernelSockets::Descriptor& d : *descriptors)
            if (ends->contains(d.inode) && !holders.value(d.inode).contains(pid)) holders[d.inode].append(pid);
    }
    // A connection one of its makers still holds is theirs.
    QHash<quint64, QList<qint32>> inherited;
    // One named process among the holders is enough to rule a connection out. If the server names
    // 500, which has gone, and only its child 503 holds the socket, the connection stays in.
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        if (std::none_of(it->begin(), it->end(), [&](qint32 pid) { return named->contains(pid); }))
            inherited.insert(it.key(), it.value());
    return pick(inherited, connectingPid);
}

// The order of the candidates is the order of the result. With group 500, session 420 and launcher
// 400, a group leader that has gone is dropped and 420 comes first.
QList<qint32> launchersOf(qint32 holder) {
    const QByteArray stat = statOf(holder);
    const auto own = LinuxKernelSockets::parseStat(stat);
    if (!own) return {};
    QList<qint32> candidates;
    if (const auto ids = parseGroupAndSession(stat)) candidates << ids->first << ids->second;
    const auto launched = environmentValue(
        KernelFile::read(QStringLiteral("/proc/%1/environ").arg(holder), 1 << 20), "GIO_LAUNCHED_DESKTOP_FILE_PID");
    // `ok` stays false when the variable is absent or is no number, so the 0 used in its place
    // never becomes a candidate.
    bool ok = false;
    if (const qint32 pid = launched ? launched->toInt(&ok) : 0; ok) candidates << pid;
    QList<qint32> found;
    for (qint32 pid : candidates) {
        // Group and session are often led by the same process, which is then listed once.
        if (pid <= 1 || pid == holder || found.contains(pid)) continue;
        // A pid taken again since would have started after the holder.
        const auto other = LinuxKernelSockets::parseStat(statOf(pid));
        if (other && other->second <= own->second) found.append(pid);
    }
    return found;
}

// Both numbers are needed: if either is missing, neither is returned.
std::optional<QPair<qint32, qint32>> parseGroupAndSession(const QByteArray& stat) {
    const auto parsed = ProcStat::parse(stat);
    const auto group = parsed ? parsed->number(ProcStat::group) : std::nullopt;
    const auto session = parsed ? parsed->number(ProcStat::session) : std::nullopt;
    if (!group || !session) return std::nullopt;
    return QPair<qint32, qint32>(qint32(*group), qint32(*session));
}

// The '=' is part of the key, so a longer name with the same start does not match. The first match
// wins, and a variable set to nothing gives an empty value, not an absent one.
std::optional<QByteArray> environmentValue(const QByteArray& environ, const QByteArray& name) {
    const QByteArray key = name + '=';
    for (const QByteArray& entry : environ.split('\0'))
        if (entry.startsWith(key)) return entry.mid(key.size());
    return std::nullopt;
}

}  // namespace XConnectionHolders
