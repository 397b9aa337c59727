// The kernel's listening sockets and descriptor tables, read on this machine.
#include "platform/linux/LinuxKernelSockets.h"

#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket of this process on a free port of [::1] or 127.0.0.1.
struct OwnListener {
    // Stays -1 if no socket could be made, and is set back to -1 by a test that closes the socket
    // itself; the destructor closes only what is not negative.
    int fd = -1;
    // Remains 0 unless bind and listen both succeeded, so a port above 0 tells a test that the
    // listener is really up.
    int port = 0;
    quint64 inode = 0;

    // Zeroed storage leaves the port at 0, which asks the kernel to pick a free one, so parallel
    // runs do not fight over a fixed number. The chosen port is read back afterwards.
    explicit OwnListener(bool ipv6) {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (ipv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        // On failure the port and inode keep their zeros and the descriptor, if there is one, is
        // still closed by the destructor. Nothing is thrown or asserted here; the test looks at
        // the port.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname has overwritten the address with the port the kernel assigned, held in
        // network byte order, hence ntohs.
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        struct stat info {};
        ::fstat(fd, &info);
        // For a socket descriptor, fstat reports the socket's own inode, the same number that the
        // kernel's tables and the "socket:[N]" links under /proc show. That shared number is what
        // lets a listing be matched to a descriptor.
        inode = info.st_ino;
    }
    ~OwnListener() {
        if (fd >= 0) ::close(fd);
    }
    // The address family is not stored in the object, so pass the same flag as the constructor
    // got; otherwise the entry compared against is one that the listing does not hold.
    KernelSockets::Listener expected(bool ipv6) const { return {inode, quint32(::geteuid()), ipv6, port}; }
};

}  // namespace

TEST(LinuxKernelSockets, ProcTablesGiveListeningSocketsOnly) {
    // State 0A is a listening socket and 01 an established one, so row 1 must be dropped although
    // it shares its port with row 0. Row 2 stops soon after the inode and must still parse; row 3
    // is malformed and must be skipped without spoiling the rest.
    const QByteArray v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1435 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 48113 1 "
        "0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:1435 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 48200 1 "
        "0000000000000000 20 4 30 10 -1\n"
        "   2: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1234 1\n"
        "   3: garbage\n";
    // Ports are hexadecimal in the table: 1435 is 4096 + 1024 + 48 + 5 = 5173, and 0016 is 22. The
    // uid and inode columns are decimal.
    const QList<KernelSockets::Listener> expected{{48113, 1000, false, 5173}, {1234, 0, false, 22}};
    EXPECT_EQ(LinuxKernelSockets::parseProcNetTcp(v4, false), expected);
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue "
        "tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1000        0 777 1 0000000000000000 100 0 0 10 0\n";
    // 0BB8 is 2816 + 184 = 3000. The family in the result comes from the second argument.
    EXPECT_EQ(LinuxKernelSockets::parseProcNetTcp(v6, true),
              (QList<KernelSockets::Listener>{{777, 1000, true, 3000}}));
}

TEST(LinuxKernelSockets, SmallParsers) {
    // The parser takes a length besides the pointer, as readlink gives a count and no terminating
    // zero.
    const auto link = [](const char* t) { return LinuxKernelSockets::parseSocketLink(t, qsizetype(strlen(t))); };
    EXPECT_EQ(link("socket:[48113]"), 48113u);
    // Each of these breaks one part of the form: another prefix, no digits, a letter among the
    // digits, or a missing closing bracket.
    for (const char* other : {"pipe:[48113]", "socket:[]", "socket:[12a]", "socket:[12", "/dev/null", "anon_inode:[eventfd]"})
        EXPECT_EQ(link(other), std::nullopt) << other;
    // A name with spaces and parentheses of its own.
    const QByteArray stat = "4242 (my (odd) name) S 17 4242 4242 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 987654 "
                            "1000 100 18446744073709551615";
    // Fields can only be counted from the last closing parenthesis, because the name may hold
    // spaces and parentheses. After it come the state, then the parent 17 as field 4, and the
    // start time 987654 as field 22.
    EXPECT_EQ(LinuxKernelSockets::parseStat(stat), (QPair<qint32, quint64>(17, 987654)));
    // The line ends before the start time, so there is no result at all, not a parent with a
    // made-up start.
    EXPECT_EQ(LinuxKernelSockets::parseStat("4242 (x) S 17 1 2"), std::nullopt);
}

TEST(LinuxKernelSockets, BothSourcesListOwnListenersAndDescriptorsLeadBackHere) {
    OwnListener v4(false), v6(true);
    ASSERT_GT(v4.port, 0);
    LinuxKernelSockets kernel;
    const auto netlink = LinuxKernelSockets::fromNetlink();
    const auto tables = LinuxKernelSockets::fromProcTables();
    ASSERT_TRUE(netlink);
    ASSERT_TRUE(tables);
    // Other programs on the machine listen too, so the test asks only whether its own sockets are
    // contained, never for an exact list.
    for (const auto* listing : {&*netlink, &*tables}) {
        EXPECT_TRUE(listing->contains(v4.expected(false)));
        // IPv6 loopback may be absent on the machine; then the port is 0 and this half is passed
        // over, while the IPv4 listener is required above.
        if (v6.port > 0) {
            EXPECT_TRUE(listing->contains(v6.expected(true)));
        }
    }

    const auto descriptors = kernel.socketDescriptors(::getpid());
    ASSERT_TRUE(descriptors);
    EXPECT_TRUE(descriptors->contains(KernelSockets::Descriptor{v4.fd, v4.inode}));
    EXPECT_TRUE(std::is_sorted(descriptors->begin(), descriptors->end(),
                               [](const auto& a, const auto& b) { return a.fd < b.fd; }));
    EXPECT_EQ(kernel.socketOf(::getpid(), v4.fd), v4.inode);
    EXPECT_EQ(kernel.socketOf(::getpid(), 100000 /* no such descriptor */), std::nullopt);

    const auto self = kernel.process(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(self->owner, ::geteuid());
    EXPECT_TRUE(kernel.processIds().contains(::getpid()));
    QFile comm("/proc/self/comm");
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The comm file ends in a newline, which chopped(1) removes before comparing.
    EXPECT_EQ(kernel.commandName(::getpid()), comm.readAll().chopped(1));
    // This is 2147483632, far beyond the highest pid Linux hands out (its limit is 4194304), so no
    // process can have it.
    EXPECT_EQ(kernel.process(0x7ffffff0), std::nullopt);
    // The light look gives the same parent and start, without the owner.
    const auto parent = kernel.parentOf(::getpid());
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->ppid, self->ppid);
    EXPECT_EQ(parent->startTicks, self->startTicks);
    EXPECT_EQ(kernel.parentOf(0x7ffffff0), std::nullopt);
    // A child started moves the last pid handed out.
    const auto lastBefore = kernel.lastPid();
    ASSERT_TRUE(lastBefore);
    const pid_t child = ::fork();
    // _exit ends the copy at once, without running the test framework's exit handlers or this
    // function's destructors in the child.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Compared for a difference, not for one more than before: other processes may start in
    // between, and pids wrap around.
    EXPECT_NE(kernel.lastPid(), lastBefore);
    // Read again through the file kept open: the next child moves it again.
    const auto lastAfter = kernel.lastPid();
    const pid_t second = ::fork();
    if (second == 0) ::_exit(0);
    ::waitpid(second, nullptr, 0);
    EXPECT_NE(kernel.lastPid(), lastAfter);
    // The last pid is the fifth field; the 455 before it is a count of scheduling entities and
    // must not be taken for it.
    EXPECT_EQ(LinuxKernelSockets::parseLoadavg("0.52 0.58 0.59 2/455 12345\n"), 12345);
    EXPECT_EQ(LinuxKernelSockets::parseLoadavg("0.52 0.58"), std::nullopt);
    EXPECT_FALSE(kernel.userName(::geteuid()).isEmpty());
    // A uid without an account comes back as its decimal digits. This one is above 2147483647, so
    // it would also turn negative if it were handled as a signed 32-bit number.
    EXPECT_EQ(kernel.userName(4000000123u), "4000000123");

    // The socket kept between listings answers afresh: a closed listener goes, a new one comes.
    const auto before = kernel.listeningTcp();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->contains(v4.expected(false)));
    const quint64 closed = v4.inode;
    ::close(v4.fd);
    // The freed number can be given straight to the next socket opened, so the destructor must not
    // close it a second time.
    v4.fd = -1;
    OwnListener later(false);
    const auto after = kernel.listeningTcp();
    ASSERT_TRUE(after);
    // Searched by inode alone, since the new listener could be given the port that the old one
    // had.
    EXPECT_FALSE(std::any_of(after->begin(), after->end(), [&](const auto& l) { return l.inode == closed; }));
    EXPECT_TRUE(after->contains(later.expected(false)));
}

TEST(LinuxKernelSockets, StillRunningFollowsEachProcessUntilItEnds) {
    // Two children that wait until they are killed.
    auto child = [] {
        const pid_t pid = ::fork();
        // The child never leaves this loop, so it cannot return into the test and run the rest of
        // it a second time.
        if (pid == 0)
            for (;;) ::pause();
        return pid;
    };
    const pid_t first = child(), second = child();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    LinuxKernelSockets kernel;
    const auto a = kernel.process(first), b = kernel.process(second);
    ASSERT_TRUE(a && b);
    KernelSockets::Process wrongStart = *b;
    ++wrongStart.startTicks;  // what a reused pid would look like

    EXPECT_EQ(kernel.stillRunning({*a, *b}), (QSet<qint32>{first, second}));
    EXPECT_EQ(kernel.stillRunning({*a, *b}), (QSet<qint32>{first, second})) << "a second look, now watched";
    // A matching pid is not enough: the second entry names a live process, but its start time is
    // one tick off, so it counts as another process and is left out.
    EXPECT_EQ(kernel.stillRunning({*a, wrongStart}), (QSet<qint32>{first}));

    // Ended, whether reaped yet or not.
    ::kill(first, SIGKILL);
    ASSERT_EQ(::waitpid(first, nullptr, 0), first);
    ::kill(second, SIGKILL);
    siginfo_t info{};
    // WNOWAIT waits for the end but leaves the zombie in place, so its pid still exists when
    // stillRunning is asked. The first child, already reaped, covers the other case.
    ASSERT_EQ(::waitid(P_PID, id_t(second), &info, WEXITED | WNOWAIT), 0);  // a zombie, not reaped
    EXPECT_EQ(kernel.stillRunning({*a, *b}), QSet<qint32>());
    ::waitpid(second, nullptr, 0);
}

// The children of each process as the kernel keeps them: those of its main thread, and with
// every thread those its other threads started; a process that ended or a pid now another
// process has none.
TEST(LinuxKernelSockets, ChildrenOfEachProcessByItsThreads) {
    // Carries the two child pids back from the forked parent, whose memory the test cannot see.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // A parent whose main thread starts one child and another thread a second, then waits.
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        auto child = [] {
            const pid_t pid = ::fork();
            if (pid == 0)
                for (;;) ::pause();
            return pid;
        };
        pid_t pids[2] = {child(), 0};
        // Makes the main thread wait until the other thread has forked and passed on its child's
        // pid, so that both pids are known before they are reported.
        int started[2];
        if (::pipe(started) != 0) ::_exit(1);
        // The thread stays: a thread that ends hands its children to another of its process.
        std::thread([&] {
            // Forked from this thread, so the kernel lists the child under this thread and not
            // under the main one; the two listings compared later differ by exactly this pid.
            const pid_t pid = child();
            if (::write(started[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
            for (;;) ::pause();
        }).detach();
        if (::read(started[0], &pids[1], sizeof pids[1]) != sizeof pids[1]) ::_exit(1);
        if (::write(ready[1], pids, sizeof pids) != sizeof pids) ::_exit(1);
        for (;;) ::pause();
    }
    pid_t pids[2] = {0, 0};
    // Blocks until both children exist, so the listings below cannot be taken too early.
    ASSERT_EQ(::read(ready[0], pids, sizeof pids), ssize_t(sizeof pids));
    ::close(ready[0]);
    ::close(ready[1]);
    // Runs on an early return from a failed assertion as well. The children belong to the forked
    // parent, so they can be killed here but not waited for.
    struct Reap {
        pid_t parent;
        pid_t* children;
        ~Reap() {
            // A pid still at 0 means the read failed; it must be skipped, because kill with pid 0
            // signals the caller's whole process group.
            for (int i = 0; i < 2; ++i)
                if (children[i] > 0) ::kill(children[i], SIGKILL);
            // Once the test has reaped the parent itself, kill fails and the wait is left out.
            if (::kill(parent, SIGKILL) == 0) ::waitpid(parent, nullptr, 0);
        }
    } reap{parent, pids};
    LinuxKernelSockets kernel;
    const auto p = kernel.process(parent);
    ASSERT_TRUE(p);
    const auto main = kernel.childrenOf({*p}, false);
    ASSERT_TRUE(main) << "a kernel without children files";
    EXPECT_EQ(main->value(parent), QList<qint32>{pids[0]});
    const auto all = kernel.childrenOf({*p}, true);
    ASSERT_TRUE(all);
    const QList<qint32> everyThread = all->value(parent);
    // Compared as sets, so the order in which the threads' children are joined does not matter.
    EXPECT_EQ(QSet<qint32>(everyThread.begin(), everyThread.end()), (QSet<qint32>{pids[0], pids[1]}));
    EXPECT_EQ(kernel.childrenOf({*p}, false)->value(parent), main->value(parent)) << "read again from the start";

    KernelSockets::Process wrongStart = *p;
    ++wrongStart.startTicks;
    // A fresh object has nothing remembered from the calls above, so the wrong start time has to
    // be noticed on a first look. value() gives an empty list for a missing key too, so either
    // answer passes.
    EXPECT_TRUE(LinuxKernelSockets().childrenOf({wrongStart}, false)->value(parent).isEmpty());

    ::kill(parent, SIGKILL);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    EXPECT_TRUE(kernel.childrenOf({*p}, true)->value(parent).isEmpty());
    EXPECT_EQ(LinuxKernelSockets::parseChildren("12 345 6 "), (QList<qint32>{12, 345, 6}));
    EXPECT_EQ(LinuxKernelSockets::parseChildren(""), QList<qint32>{});
}

// Many more processes than descriptors it may keep: the watch keeps at most its cap open (a
// pidfd and a children file each) and still tells every process's children and its end, those
// past the cap read again by pid.
TEST(LinuxKernelSockets, KeepsAtMostItsCapOfDescriptorsHoweverManyProcesses) {
    // With 24 processes and a cap of 4, at least 20 have to be answered without a descriptor kept
    // for them.
    constexpr int kCap = 4, kProcesses = 24;
    // Counts the entries of /proc/self/fd apart from "." and "..", then takes off the one that
    // opendir itself holds while reading.
    const auto openDescriptors = [] {
        int count = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
            ::closedir(dir);
        }
        return count - 1;  // the listing's own
    };
    // Each child starts one grandchild, says its pid and waits to be killed.
    struct Family {
        pid_t child = 0, grandchild = 0;
    };
    std::vector<Family> families;
    struct Reap {
        std::vector<Family>& families;
        ~Reap() {
            for (const Family& f : families) {
                if (f.grandchild > 0) ::kill(f.grandchild, SIGKILL);
                // The wait depends on kill succeeding: children which the test has already reaped
                // are gone, and are passed over.
                if (::kill(f.child, SIGKILL) == 0) ::waitpid(f.child, nullptr, 0);
            }
        }
    } reap{families};
    for (int i = 0; i < kProcesses; ++i) {
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0)
                for (;;) ::pause();
            if (::write(said[1], &grandchild, sizeof grandchild) != sizeof grandchild) ::_exit(1);
            for (;;) ::pause();
        }
        Family f{child, 0};
        const bool read = ::read(said[0], &f.grandchild, sizeof f.grandchild) == ssize_t(sizeof f.grandchild);
        ::close(said[0]);
        ::close(said[1]);
        // Recorded before the assertion on the read, so that a failure still leaves this child to
        // be killed by the cleanup.
        families.push_back(f);
        ASSERT_TRUE(read);
    }

    LinuxKernelSockets kernel(kCap);
    QList<KernelSockets::Process> processes;
    QSet<qint32> all;
    for (const Family& f : families) {
        const auto p = kernel.process(f.child);
        ASSERT_TRUE(p);
        processes.append(*p);
        all.insert(f.child);
    }
    // Taken after the processes are looked up and before the first watching call, so the
    // difference measured later is what the watch keeps open.
    const int before = openDescriptors();
    // The first pass starts the watch and the later ones go through it again, so descriptors that
    // piled up from call to call would show.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(kernel.stillRunning(processes), all) << pass;
        // Each child has a single thread, so both modes must give the same one grandchild.
        for (bool everyThread : {false, true}) {
            const auto children = kernel.childrenOf(processes, everyThread);
            ASSERT_TRUE(children) << "a kernel without children files";
            for (const Family& f : families)
                EXPECT_EQ(children->value(f.child), QList<qint32>{f.grandchild}) << f.child << " pass " << pass;
        }
        // Two descriptors for each of 4 kept processes make 8; keeping all 24 would take 48.
        EXPECT_LE(openDescriptors() - before, 2 * kCap) << pass;
    }

    // Ends are told for kept and unkept processes alike; a pid taken by another process is not it.
    QSet<qint32> ended;
    // Indexes 0, 12 and 23, spread over the list from its first entry to its last.
    for (int i : {0, kProcesses / 2, kProcesses - 1}) {
        ::kill(families[size_t(i)].child, SIGKILL);
        ASSERT_EQ(::waitpid(families[size_t(i)].child, nullptr, 0), families[size_t(i)].child);
        ended.insert(families[size_t(i)].child);
    }
    // Index 1 is none of those just killed: its process still runs, and only the changed start
    // time rules it out. That leaves 24 - 3 - 1 = 20 expected.
    processes[1].startTicks += 1;
    QSet<qint32> running = all - ended;
    running.remove(processes[1].pid);
    EXPECT_EQ(kernel.stillRunning(processes), running);
    EXPECT_LE(openDescriptors() - before, 2 * kCap);
}
