#include "platform/ThreadScheduling.h"

#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's struct sched_attr (its first version, 56 bytes): the C library of the day does not
// declare it, and the kernel's header clashes with the C library's.
struct KernelSchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // for the ordinary policies: the time slice, in nanoseconds
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};
static_assert(sizeof(KernelSchedAttr) == 56);

bool threadSchedAttr(pid_t thread, KernelSchedAttr& attr) {
    std::memset(&attr, 0, sizeof attr);
    return ::syscall(SYS_sched_getattr, thread, &attr, sizeof attr, 0) == 0;
}

}  // namespace

bool ThreadScheduling::preferSlice(std::chrono::microseconds slice) {
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    KernelSchedAttr attr;
    if (!threadSchedAttr(thread, attr)) return false;
    // Only the ordinary policies take a slice; a real-time or idle thread stays as it is.
    if (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH) return false;
    // The nice value goes back as it is: a lower one would need privileges, a reset would lose it.
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = std::uint64_t(std::chrono::nanoseconds(slice).count());
    if (::syscall(SYS_sched_setattr, thread, &attr, 0) != 0) return false;
    // Kernels before custom slices accept the call and ignore the runtime.
    KernelSchedAttr now;
    return threadSchedAttr(thread, now) && now.runtime == attr.runtime;
}
