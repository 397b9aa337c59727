// tolvane-test: serial
// The port scan of this machine beside ss, which asks the kernel too, and beside lsof.
#include "servers/KernelListing.h"
#include "servers/ProcessManager.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Bind { Loopback4, Any4, Loopback6, Any6Only, Any6Dual };

// Listens on a free port (or `port`); -1 on failure. Only async-signal-safe calls: it runs in
// a child forked from a threaded process.
int listenOn(Bind how, int port = 0) {
    const bool v6 = how == Bind::Loopback6 || how == Bind::Any6Only || how == Bind::Any6Dual;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 a6{};
    sockaddr_in a4{};
    int rc = -1;
    if (v6) {
        const int only = how != Bind::Any6Dual;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(quint16(port));
        a6.sin6_addr = how == Bind::Loopback6 ? in6addr_loopback : in6addr_any;
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6);
    } else {
        a4.sin_family = AF_INET;
        a4.sin_port = htons(quint16(port));
        a4.sin_addr.s_addr = htonl(how == Bind::Loopback4 ? INADDR_LOOPBACK : INADDR_ANY);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a4), sizeof a4);
    }
    if (rc != 0 || ::listen(fd, 4) != 0) return -1;
    return fd;
}

int portOf(int fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// Processes named "node", each in its own process group, that listen and then wait to be killed.
class Listeners {
public:
    ~Listeners() {
        for (pid_t group : m_groups) ::kill(-group, SIGKILL);
        for (pid_t group : m_groups) ::waitpid(group, nullptr, 0);
    }
    // `body` runs in the child and returns false on failure; `fork` leaves a second process
    // sharing everything the first listens on.
    bool start(const std::function<bool()>& body, bool forkAfter = false) {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_NAME, "node", 0, 0, 0);
            ::close(ready[0]);
            if (!body()) ::_exit(1);
            if (forkAfter && ::fork() < 0) ::_exit(1);
            if (::write(ready[1], "x", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::setpgid(pid, pid);
        m_groups.append(pid);
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        const bool ok = ::poll(&wait, 1, 20000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return ok;
    }
    // The process groups' members (the listeners and their forked children).
    QSet<qint32> pids() const {
        QSet<qint32> result;
        QProcess ps;
        ps.start("/usr/bin/ps", {"-eo", "pid=,pgid="});
        ps.waitForFinished(scaledWaitMs(10000));
        for (const QString& line : QString::fromUtf8(ps.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList w = line.simplified().split(' ');
            if (w.size() == 2 && m_groups.contains(w[1].toInt())) result.insert(w[0].toInt());
        }
        return result;
    }

private:
    QList<pid_t> m_groups;
};

struct Row {
    qint32 pid;
    int port;
    QString command;
    QString ipType;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.pid << " " << r.port << " " << r.command.toStdString() << " " << r.ipType.toStdString();
}

// ss -ltnpH read the way the scan reads its socket list: one line per descriptor, in pid and
// descriptor order, one row per pid and port with the family of its first descriptor.
QList<Row> ssRows(const QSet<qint32>& pids) {
    QProcess ss;
    ss.start("/usr/bin/ss", {"-ltnpH"});
    ss.waitForFinished(scaledWaitMs(10000));
    static const QRegularExpression user(R"re(\("((?:[^"\\]|\\.)*)",pid=(\d+),fd=(\d+)\))re");
    struct Entry {
        qint32 pid;
        int fd;
        Row row;
    };
    QList<Entry> entries;
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList w = line.simplified().split(' ');
        if (w.size() < 6) continue;
        const QString local = w[3];
        const int port = local.section(':', -1).toInt();
        // 0.0.0.0 and dotted addresses are IPv4; [..] and * are IPv6 sockets.
        const QString type = local.startsWith('[') || local.startsWith('*') ? "IPv6" : "IPv4";
        for (auto m = user.globalMatch(line); m.hasNext();) {
            const auto match = m.next();
            const qint32 pid = match.captured(2).toInt();
            if (!pids.contains(pid)) continue;
            // The row's name is the kernel's, completed from the command line where it was cut.
            QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
            const QString commandLine =
                cmdline.open(QIODevice::ReadOnly) ? ServerControl::parseCommandLine(cmdline.readAll()) : QString();
            const QString name = match.captured(1);
            entries.append({pid, match.captured(3).toInt(),
                            Row{pid, port,
                                ServerControl::displayName(KernelListing::commandColumn(name.toUtf8()), name,
                                                           commandLine),
                                type}});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.pid != b.pid ? a.pid < b.pid : a.fd < b.fd; });
    QList<Row> rows;
    for (const Entry& e : entries)
        if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.pid == e.pid && r.port == e.row.port; }))
            rows.append(e.row);
    return rows;
}

QList<ActivePortProcess> scanned(ProcessManager& manager, const QSet<qint32>& pids) {
    manager.scanActivePorts();
    EXPECT_TRUE(waitUntil([&] { return !manager.isScanning(); }, 30000));
    EXPECT_FALSE(manager.scanError()) << manager.scanError().value_or(QString()).toStdString();
    QList<ActivePortProcess> rows;
    for (const auto& r : manager.devProcesses())
        if (pids.contains(r.pid)) rows.append(r);
    return rows;
}

QList<Row> sorted(QList<Row> rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.port < b.port;
    });
    return rows;
}

}  // namespace

TEST(PortScanAgainstSs, SameListenersAsTheKernelAndLsofShow) {
    if (!QFile::exists("/usr/bin/ss")) GTEST_SKIP() << "ss is missing";
    Listeners l;
    ASSERT_TRUE(l.start([] { return listenOn(Bind::Loopback4) >= 0; }));
    ASSERT_TRUE(l.start([] { return listenOn(Bind::Any4) >= 0; }));
    ASSERT_TRUE(l.start([] { return listenOn(Bind::Loopback6) >= 0; }));
    // [::] with IPV6_V6ONLY beside 0.0.0.0 on the same port, and a dual-stack [::].
    ASSERT_TRUE(l.start([] {
        const int v6 = listenOn(Bind::Any6Only);
        return v6 >= 0 && listenOn(Bind::Any4, portOf(v6)) >= 0 && listenOn(Bind::Any6Dual) >= 0;
    }));
    // One process on several ports; an IPv6 socket on a lower descriptor than the IPv4 one of
    // the same port.
    ASSERT_TRUE(l.start([] {
        const int first = listenOn(Bind::Loopback6);
        return first >= 0 && listenOn(Bind::Loopback4, portOf(first)) >= 0 && listenOn(Bind::Loopback4) >= 0 &&
               listenOn(Bind::Loopback4) >= 0;
    }));
    // A forked child sharing its parent's socket.
    ASSERT_TRUE(l.start([] { return listenOn(Bind::Loopback4) >= 0; }, true));
    // 200 listeners at once, ten to a process.
    for (int p = 0; p < 20; ++p)
        ASSERT_TRUE(l.start([] {
            for (int i = 0; i < 10; ++i)
                if (listenOn(i % 2 ? Bind::Loopback4 : Bind::Loopback6) < 0) return false;
            return true;
        }));
    const QSet<qint32> pids = l.pids();
    ASSERT_EQ(pids.size(), 27);

    ProcessManager kernelScan;  // this machine: the kernel's socket list
    const auto rows = scanned(kernelScan, pids);
    QList<Row> got;
    for (const auto& r : rows) got.append({r.pid, r.port, r.command, r.ipType});
    const QList<Row> expected = ssRows(pids);
    // 210 rows, fewer when the kernel gave one process the same free port on two addresses.
    EXPECT_GT(expected.size(), 200);
    EXPECT_EQ(sorted(got), sorted(expected));
    // In published order: ascending ports.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.port < b.port; }));

    // A second scan finds the same from what it kept.
    EXPECT_EQ(scanned(kernelScan, pids), rows);

    if (!QFile::exists("/usr/bin/lsof")) return;
    ProcessManager lsofScan(ProcessRunner::system(), Tools::system());
    EXPECT_EQ(scanned(lsofScan, pids), rows);
}
