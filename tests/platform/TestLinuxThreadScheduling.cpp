#include "platform/ThreadScheduling.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// The calling thread's slice as the kernel reports it, in nanoseconds; -1 when it does not.
long long reportedSlice() {
    QFile sched(QStringLiteral("/proc/thread-self/sched"));
    if (!sched.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : sched.readAll().split('\n'))
        if (line.startsWith("se.slice")) return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}

}  // namespace

TEST(ThreadScheduling, ASliceIsTakenByTheCallingThreadAloneAndKeepsItsNiceValue) {
    const long long mainSlice = reportedSlice();
    bool taken = false;
    long long slice = -1, inherited = -1;
    int niced = 0, niceBefore = 0, niceAfter = 0;
    std::thread([&] {
        const id_t thread = id_t(::syscall(SYS_gettid));
        // A thread niced by its program keeps its nice value (a reset to 0 would also need privileges).
        // The test may itself run niced, and only a privileged process may lower a nice value: the
        // thread goes up from where it started, never to 0, where a reset would not show.
        errno = 0;
        const int started = ::getpriority(PRIO_PROCESS, thread);
        ASSERT_EQ(errno, 0);
        niced = std::clamp(std::max(started, 0) + 7, 1, 19);
        ASSERT_EQ(::setpriority(PRIO_PROCESS, thread, niced), 0);
        niceBefore = ::getpriority(PRIO_PROCESS, thread);
        taken = ThreadScheduling::preferSlice(std::chrono::microseconds(1500));
        niceAfter = ::getpriority(PRIO_PROCESS, thread);
        slice = reportedSlice();
        std::thread([&] { inherited = reportedSlice(); }).join();
    }).join();
    EXPECT_EQ(niceBefore, niced);
    EXPECT_EQ(niceAfter, niced);
    EXPECT_EQ(reportedSlice(), mainSlice);  // other threads keep theirs
    if (!taken) GTEST_SKIP() << "this kernel keeps its own time slices";
    if (slice < 0) GTEST_SKIP() << "this kernel does not report time slices";
    EXPECT_EQ(slice, 1500000);
    EXPECT_EQ(inherited, 1500000);
}
