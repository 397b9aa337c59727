/*
 * Reads listening TCP sockets, processes and their descriptors from the Linux kernel. Listeners
 * come from a netlink dump on a kept socket, then on a fresh one, and last from the text tables
 * under /proc. Process queries parse files under /proc, where a pid alone is not trusted to name a
 * process: the start ticks tell it from a later one with the same number. stillRunning() and
 * childrenOf() keep descriptors in two tables under one mutex, and stillRunning() closes those of
 * pids left out of its list.
 */
#include "platform/linux/LinuxKernelSockets.h"

#include "platform/ProcStat.h"
#include "platform/linux/KernelFiles.h"
#include "platform/linux/SockDiag.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTcpListen = 10;  // the kernel's TCP_LISTEN state

using KernelFiles::readAll;

// The leaf brings its own leading slash: pid 42 with "/stat" gives "/proc/42/stat", and an empty
// leaf gives the process's directory.
QByteArray procPath(qint32 pid, const char* leaf) {
    return QByteArray("/proc/") + QByteArray::number(pid) + leaf;
}

// Owns one descriptor, with a negative number meaning none. Copying is ruled out because two
// owners would close the same number twice, and by the second close it may belong to another file.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// One dump request for one address family; false when the kernel gave no complete answer.
// Answers to an earlier request (another sequence number) are passed over.
bool dumpFamily(int sock, int family, quint32 seq, QList<KernelSockets::Listener>& out) {
    inet_diag_req_v2 request{};
    request.sdiag_family = quint8(family);
    request.sdiag_protocol = IPPROTO_TCP;
    // A mask with one bit per state: 1u << 10 is 1024, which asks for listening sockets alone.
    request.idiag_states = 1u << kTcpListen;
    if (!SockDiag::sendDump(sock, seq, request)) return false;

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t received = ::recv(sock, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) continue;
        // The receive limit set in openNetlink() ends up here too. Listeners appended so far stay
        // in `out`, so a false result means the list is incomplete; dump() then throws it away.
        if (received <= 0) return false;
        int length = int(received);
        // One datagram can hold several messages. NLMSG_NEXT lowers `length` as it steps, and when
        // the datagram is used up the outer loop receives the next one.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_seq != seq) continue;
            // A dump can span several datagrams, so running out of messages is not the end of it;
            // the kernel marks the end with this message.
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // No handler for the family: IPv6 is switched off, so it has no sockets.
                return h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT;
            }
            // The length is checked before the cast below, so that a short message is never read
            // as a full inet_diag_msg.
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (m->idiag_state != kTcpListen) continue;
            // The port arrives in network byte order and needs ntohs; the inode and uid are in
            // host order already.
            out.append({quint64(m->idiag_inode), quint32(m->idiag_uid), m->idiag_family == AF_INET6,
                        int(ntohs(m->id.idiag_sport))});
        }
    }
}

// The whole of a kernel file from its start (pread: the same descriptor serves again).
QByteArray wholeFileAt(int fd) {
    QByteArray text(4096, Qt::Uninitialized);
    for (;;) {
        ssize_t n;
        do n = ::pread(fd, text.data(), size_t(text.size()), 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) n = 0;  // gone meanwhile
        // A read that fills the buffer may have been cut off, so it is repeated from offset 0 with
        // four times the room. A text of 5000 bytes fills the first 4096 and is read whole into
        // 16384. Growth stops once the buffer reaches kMaxBytes, and the text is then returned as
        // far as it was read.
        if (n < text.size() || text.size() >= KernelFiles::kMaxBytes) {
            text.truncate(n);
            return text;
        }
        text.resize(text.size() * 4);
    }
}

}  // namespace

// Returns a socket that the caller must close, or -1. The limit applies to each receive, not to a
// whole dump.
int LinuxKernelSockets::openNetlink() {
    const int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0) return -1;
    // A kernel that never answers must not hold the scan.
    timeval limit{2, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return sock;
}

// Both families must answer, or there is no list at all. Each request gets its own number, and
// `seq` is a reference so that a kept socket goes on counting from one scan to the next.
std::optional<QList<KernelSockets::Listener>> LinuxKernelSockets::dump(int sock, quint32& seq) {
    QList<Listener> listeners;
    for (int family : {AF_INET, AF_INET6})
        if (!dumpFamily(sock, family, ++seq, listeners)) return std::nullopt;
    return listeners;
}

std::optional<QList<KernelSockets::Listener>> LinuxKernelSockets::fromNetlink() {
    const Fd sock(openNetlink());
    if (sock.get() < 0) return std::nullopt;
    // Counting can start over here because no earlier request was made on this socket.
    quint32 seq = 0;
    return dump(sock.get(), seq);
}

QList<KernelSockets::Listener> LinuxKernelSockets::parseProcNetTcp(const QByteArray& table, bool ipv6) {
    QList<Listener> listeners;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArray> w = lines[i].simplified().split(' ');
        // States are written in hex, so "0A" is 10, the same value as kTcpListen. The empty piece
        // after the final newline has too few fields and drops out here as well.
        if (w.size() < 10 || w[3] != "0A") continue;
        const qsizetype colon = w[1].lastIndexOf(':');
        if (colon < 0) continue;
        bool portOk = false, uidOk = false, inodeOk = false;
        // The port is the hex number after the last colon: "0100007F:1F90" gives 0x1F90, which is
        // 8080.
        const int port = w[1].mid(colon + 1).toInt(&portOk, 16);
        const quint32 uid = w[7].toUInt(&uidOk);
        const quint64 inode = w[9].toULongLong(&inodeOk);
        if (portOk && uidOk && inodeOk) listeners.append({inode, uid, ipv6, port});
    }
    return listeners;
}

std::optional<QList<KernelSockets::Listener>> LinuxKernelSockets::fromProcTables() {
    const auto v4 = readAll("/proc/net/tcp");
    // No IPv4 table means no answer, which callers can tell from an empty list: that one says
    // nothing is listening.
    if (!v4) return std::nullopt;
    QList<Listener> listeners = parseProcNetTcp(*v4, false);
    // Missing when IPv6 is switched off.
    if (const auto v6 = readAll("/proc/net/tcp6")) listeners.append(parseProcNetTcp(*v6, true));
    return listeners;
}

std::optional<QList<KernelSockets::Listener>> LinuxKernelSockets::listeningTcp() {
    {
        // One socket for every scan; after a failed dump it is closed and a fresh one tried.
        std::lock_guard lock(m_keptMutex);
        // The lock is held through the dump, so two threads cannot take each other's replies from
        // the shared socket.
        if (m_netlink < 0) m_netlink = openNetlink();
        if (m_netlink >= 0) {
            if (auto listeners = dump(m_netlink, m_netlinkSeq)) return listeners;
            ::close(m_netlink);
            m_netlink = -1;
        }
    }
    // The lock is released by now, so a slow fallback does not hold up lastPid(), which uses the
    // same mutex.
    if (auto listeners = fromNetlink()) return listeners;
    return fromProcTables();
}

QList<qint32> LinuxKernelSockets::processIds() {
    QList<qint32> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir) return pids;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a positive number: "42" is taken, "self" and "42x" are not.
        if (end != entry->d_name && *end == '\0' && pid > 0) pids.append(qint32(pid));
    }
    ::closedir(dir);
    return pids;
}

// Gives both values or nothing, since a process without its start ticks could not be told from a
// later one with the same pid.
std::optional<QPair<qint32, quint64>> LinuxKernelSockets::parseStat(const QByteArray& stat) {
    const auto parsed = ProcStat::parse(stat);
    const auto parent = parsed ? parsed->number(ProcStat::parent) : std::nullopt;
    const auto start = parsed ? parsed->count(ProcStat::startTicks) : std::nullopt;
    if (!parent || !start) return std::nullopt;
    return QPair<qint32, quint64>(qint32(*parent), *start);
}

std::optional<KernelSockets::Process> LinuxKernelSockets::process(qint32 pid) {
    struct stat info {};
    // The owner of the /proc directory supplies the uid. The process may end between this call and
    // the read of its stat file; either failure gives no process.
    if (::stat(procPath(pid, "").constData(), &info) != 0) return std::nullopt;
    const auto stat = readAll(procPath(pid, "/stat").constData());
    if (!stat) return std::nullopt;
    const auto parsed = parseStat(*stat);
    if (!parsed) return std::nullopt;
    return Process{pid, parsed->first, parsed->second, quint32(info.st_uid)};
}

std::optional<qint32> LinuxKernelSockets::parseLoadavg(const QByteArray& loadavg) {
    // "0.52 0.58 0.59 2/455 12345": the pid is the fifth field.
    const QList<QByteArray> fields = loadavg.simplified().split(' ');
    // An empty text splits into one empty field and stops here.
    if (fields.size() < 5) return std::nullopt;
    bool ok = false;
    const qint32 pid = fields[4].toInt(&ok);
    if (!ok || pid < 0) return std::nullopt;
    return pid;
}

std::optional<qint32> LinuxKernelSockets::lastPid() {
    {
        // Kept open and read again from its start: one call a scan.
        std::lock_guard lock(m_keptMutex);
        if (m_loadavg < 0) m_loadavg = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        if (m_loadavg >= 0) {
            char buffer[256];
            ssize_t n;
            do n = ::pread(m_loadavg, buffer, sizeof buffer, 0);
            while (n < 0 && errno == EINTR);
            // The file stays open even when the text does not parse; only a failed or empty read
            // closes it and goes on to the fresh read below.
            if (n > 0) return parseLoadavg(QByteArray(buffer, qsizetype(n)));
            ::close(m_loadavg);
            m_loadavg = -1;
        }
    }
    const auto text = readAll("/proc/loadavg");
    return text ? parseLoadavg(*text) : std::nullopt;
}

std::optional<KernelSockets::Process> LinuxKernelSockets::parentOf(qint32 pid) {
    const int fd = ::open(procPath(pid, "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The kernel writes the whole line in one read when the buffer holds it.
    char buffer[2048];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    // A full buffer may hold only part of the line, so process() reads the file afresh.
    if (n == ssize_t(sizeof buffer)) return process(pid);  // longer than any stat line should be
    // fromRawData() copies nothing. The local buffer outlives the parse, and the result holds
    // plain numbers.
    const auto parsed = parseStat(QByteArray::fromRawData(buffer, n));
    if (!parsed) return std::nullopt;
    // The uid is not looked up here, and 0 merely fills the field. Use process() where the owner
    // matters.
    return Process{pid, parsed->first, parsed->second, 0};
}

// `target` comes from readlink, which writes no terminating zero, so every access is bounded by
// `length`.
std::optional<quint64> LinuxKernelSockets::parseSocketLink(const char* target, qsizetype length) {
    static constexpr char prefix[] = "socket:[";
    constexpr qsizetype prefixLength = sizeof prefix - 1;
    // The prefix has 8 characters, so the shortest accepted target has 10, such as "socket:[7]".
    // "socket:[]" has 9 and is refused, and so is "pipe:[7]".
    if (length <= prefixLength + 1 || std::memcmp(target, prefix, prefixLength) != 0 || target[length - 1] != ']')
        return std::nullopt;
    quint64 inode = 0;
    for (qsizetype i = prefixLength; i < length - 1; ++i) {
        if (target[i] < '0' || target[i] > '9') return std::nullopt;
        inode = inode * 10 + quint64(target[i] - '0');
    }
    return inode;
}

// No value means the directory could not be opened; an empty list means that no socket was found
// in it.
std::optional<QList<KernelSockets::Descriptor>> LinuxKernelSockets::socketDescriptors(qint32 pid) {
    const int dirFd = ::open(procPath(pid, "/fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(dirFd);
    // After a successful fdopendir() the stream owns dirFd and closedir() closes it. Only on
    // failure is it still ours to close.
    if (!dir) {
        ::close(dirFd);
        return std::nullopt;
    }
    QList<Descriptor> sockets;
    char target[64];
    while (const dirent* entry = ::readdir(dir)) {
        // Passes over "." and "..".
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const ssize_t n = ::readlinkat(dirFd, entry->d_name, target, sizeof target);
        // A descriptor closed since the listing gives -1. A result that fills the buffer may be
        // cut short, so it is not parsed.
        if (n <= 0 || n >= ssize_t(sizeof target)) continue;
        if (const auto inode = parseSocketLink(target, n)) sockets.append({std::atoi(entry->d_name), *inode});
    }
    ::closedir(dir);
    // readdir promises no order, so the list is sorted by descriptor number.
    std::sort(sockets.begin(), sockets.end(), [](const Descriptor& a, const Descriptor& b) { return a.fd < b.fd; });
    return sockets;
}

// Looks at a single descriptor without listing the directory. A closed descriptor and one that is
// no socket both give no value.
std::optional<quint64> LinuxKernelSockets::socketOf(qint32 pid, int fd) {
    char target[64];
    const QByteArray path = procPath(pid, "/fd/") + QByteArray::number(fd);
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target)) return std::nullopt;
    return parseSocketLink(target, n);
}

std::optional<QByteArray> LinuxKernelSockets::commandName(qint32 pid) {
    auto comm = readAll(procPath(pid, "/comm").constData());
    if (!comm) return std::nullopt;
    // The kernel ends the name with one newline; the name itself may hold another.
    if (comm->endsWith('\n')) comm->chop(1);
    return comm;
}

QString LinuxKernelSockets::userName(quint32 uid) {
    std::lock_guard lock(m_mutex);
    const auto known = m_userNames.constFind(uid);
    if (known != m_userNames.constEnd()) return *known;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid is not an error to getpwuid_r: it returns 0 and leaves `found` null, so both
    // are tested.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QString::number(uid);  // asked again next time: the account may yet appear
    // pw_name points into the local buffer; the QString holds its own copy, which is what gets
    // cached.
    const QString name = QString::fromLocal8Bit(found->pw_name);
    m_userNames.insert(uid, name);
    return name;
}

LinuxKernelSockets::~LinuxKernelSockets() {
    for (int fd : {m_netlink, m_loadavg})
        if (fd >= 0) ::close(fd);
    for (const QHash<qint32, Watched>* files : {&m_watched, &m_childFiles})
        for (const Watched& w : *files)
            if (w.pidfd >= 0) ::close(w.pidfd);
}

QSet<qint32> LinuxKernelSockets::stillRunning(const QList<Process>& processes) {
    std::lock_guard lock(m_watchMutex);
    QSet<qint32> asked;
    for (const Process& p : processes) asked.insert(p.pid);
    // Entries of pids no longer asked about go first, which frees room under the cap before new
    // ones are added. The children files kept by childrenOf() are released here too.
    for (QHash<qint32, Watched>* files : {&m_watched, &m_childFiles}) {
        for (auto it = files->begin(); it != files->end();) {
            if (asked.contains(it.key())) {
                ++it;
                continue;
            }
            if (it->pidfd >= 0) ::close(it->pidfd);
            it = files->erase(it);
        }
    }

    QSet<qint32> running;
    std::vector<pollfd> polls;
    std::vector<qint32> polled;
    QSet<qint32> looked;
    for (const Process& p : processes) {
        if (looked.contains(p.pid)) continue;  // one answer per pid
        looked.insert(p.pid);
        auto it = m_watched.find(p.pid);
        // Same pid but another start tick: the kept descriptor belongs to an earlier process and
        // says nothing about this one.
        if (it != m_watched.end() && it->startTicks != p.startTicks) {
            if (it->pidfd >= 0) ::close(it->pidfd);
            m_watched.erase(it);
            it = m_watched.end();
        }
        if (it == m_watched.end() && m_watched.size() >= m_maxKept) {
            // No room to keep another descriptor: the process is read again by pid.
            if (const auto now = process(p.pid); now && now->startTicks == p.startTicks) running.insert(p.pid);
            continue;
        }
        if (it == m_watched.end()) {
            // The descriptor is taken first and the start tick read after it: when they agree,
            // the descriptor is that process's, even if the pid is reused later.
            const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(p.pid), 0));
            const auto now = process(p.pid);
            if (!now || now->startTicks != p.startTicks) {
                if (pidfd >= 0) ::close(pidfd);
                continue;
            }
            if (pidfd < 0) {
                running.insert(p.pid);  // asked again next time: no descriptor to watch
                continue;
            }
            it = m_watched.insert(p.pid, Watched{p.startTicks, pidfd});
        }
        // polls and polled grow together, so index i names the same process in both. The
        // descriptor number is copied, so later inserts into m_watched cannot disturb it.
        polls.push_back({it->pidfd, POLLIN, 0});
        polled.push_back(p.pid);
    }
    if (!polls.empty()) {
        int ready = -1;
        // A timeout of 0 makes poll report the present state without waiting.
        do ready = ::poll(polls.data(), polls.size(), 0);
        while (ready < 0 && errno == EINTR);
        for (size_t i = 0; i < polls.size(); ++i) {
            // Readable once the process has ended (a zombie too); after an error of poll itself
            // every process counts as ended, so each is read again next time.
            if (ready >= 0 && !(polls[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
                running.insert(polled[i]);
                continue;
            }
            // The entry is sure to be there: it was found or inserted above, each pid is polled
            // once, and the mutex is still held.
            const auto it = m_watched.find(polled[i]);
            ::close(it->pidfd);
            m_watched.erase(it);
        }
    }
    return running;
}

// "12 15 " gives 12 and 15. An empty text becomes one empty field, which is no number, and so
// gives an empty list.
QList<qint32> LinuxKernelSockets::parseChildren(const QByteArray& text) {
    QList<qint32> pids;
    for (const QByteArray& field : text.simplified().split(' ')) {
        bool ok = false;
        const qint32 pid = field.toInt(&ok);
        if (ok && pid > 0) pids.append(pid);
    }
    return pids;
}

// No value means the children could not be learned. A process that has ended is merely absent from
// the result, while a living one without children has an empty list.
std::optional<QHash<qint32, QList<qint32>>> LinuxKernelSockets::childrenOf(const QList<Process>& processes,
                                                                           bool everyThread) {
    std::lock_guard lock(m_watchMutex);
    if (m_noChildFiles) return std::nullopt;
    QHash<qint32, QList<qint32>> children;
    for (const Process& p : processes) {
        if (children.contains(p.pid)) continue;
        auto it = m_childFiles.find(p.pid);
        if (it != m_childFiles.end() && it->startTicks != p.startTicks) {
            ::close(it->pidfd);
            m_childFiles.erase(it);
            it = m_childFiles.end();
        }
        if (it == m_childFiles.end()) {
            // Opened first, the start tick read after: when they agree the file is that process's.
            const QByteArray path = procPath(p.pid, "/task/") + QByteArray::number(p.pid) + "/children";
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            // Saved at once, because the calls inside process() may overwrite errno.
            const int openError = errno;
            const auto now = process(p.pid);
            if (!now || now->startTicks != p.startTicks) {
                if (fd >= 0) ::close(fd);
                continue;  // ended: no children of its own
            }
            if (fd < 0) {
                // The process was just seen alive, so a missing path is put down to the kernel,
                // not to the process. The flag is never cleared, and later calls return at once.
                if (openError == ENOENT) m_noChildFiles = true;  // a kernel built without them
                return std::nullopt;
            }
            if (m_childFiles.size() >= m_maxKept) {
                // No room to keep it: read once and closed.
                children[p.pid] = parseChildren(wholeFileAt(fd));
                ::close(fd);
            } else {
                // In this table the pidfd member holds the descriptor of the children file.
                it = m_childFiles.insert(p.pid, Watched{p.startTicks, fd});
            }
        }
        // For a file read without being kept, the list is already filled and `it` is still end(),
        // so the next line leaves it alone.
        QList<qint32>& list = children[p.pid];
        if (it != m_childFiles.end()) list = parseChildren(wholeFileAt(it->pidfd));
        if (!everyThread) continue;
        // Threads other than the main one start processes too, more rarely.
        DIR* dir = ::opendir(procPath(p.pid, "/task").constData());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            bool ok = false;
            const qint32 tid = QByteArray(entry->d_name).toInt(&ok);
            // Skips "." and ".." as well as the main thread, whose children are already in the
            // list.
            if (!ok || tid == p.pid) continue;
            const QByteArray path = procPath(p.pid, "/task/") + QByteArray::number(tid) + "/children";
            // A thread that has ended since the listing has no file to read and adds nothing.
            if (const auto more = readAll(path.constData())) list.append(parseChildren(*more));
        }
        ::closedir(dir);
    }
    return children;
}

std::shared_ptr<KernelSockets> KernelSockets::system() {
    // Built on the first call, and once even if threads race for it. All callers share its caches
    // and kept descriptors.
    static const std::shared_ptr<KernelSockets> instance = std::make_shared<LinuxKernelSockets>();
    return instance;
}
