/*
 * Computes the processor, memory and disk gauges from raw counters and sizes. read() fetches the
 * figures, hands them to compute() and then decides which processor counters the next reading will
 * be measured against. compute() keeps nothing, so its result depends on its arguments alone.
 * Memory and disk are taken afresh each time; only the processor figure depends on earlier calls.
 */
#include "system/power/SystemMetricsReader.h"

#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Cuts the fraction off, so 99.9 shows as 99. Callers check that the whole is above zero first,
// since dividing 0 by 0 would give NaN, which has no valid int value.
int percentOf(double part, double whole) {
    return std::clamp(static_cast<int>(std::trunc(part / whole * 100.0)), 0, 100);
}

// A counter that went backwards counts as no change; a plain unsigned subtraction would wrap to a
// huge number.
quint64 delta(quint64 now, quint64 before) { return now >= before ? now - before : 0; }

}  // namespace

SystemMetricsReader::SystemMetricsReader(std::function<void()> pause) : m_pause(std::move(pause)) {
    if (!m_pause) m_pause = [] { QThread::msleep(250); };
}

SystemMetrics SystemMetricsReader::placeholder() {
    SystemMetrics m;
    m.cpuPercent = 12;
    m.ramPhysicalPercent = 75;
    m.ramPressurePercent = 45;
    m.ramUsedGB = 0.0;
    m.ramTotalGB = 16.0;
    m.ramPercent = 75;
    m.diskPercent = 38;
    m.diskFreeGB = 250.0;
    return m;
}

SystemMetrics SystemMetricsReader::compute(const std::optional<CpuTicks>& previous,
                                           const std::optional<CpuTicks>& current,
                                           const std::optional<MemoryFacts>& memory,
                                           const std::optional<DiskFacts>& disk, RAMDisplayMode mode) {
    SystemMetrics m;
    m.cpuAvailable = false;
    if (previous && current) {
        const quint64 user = delta(current->user, previous->user);
        const quint64 sys = delta(current->sys, previous->sys);
        const quint64 idle = delta(current->idle, previous->idle);
        const quint64 nice = delta(current->nice, previous->nice);
        const quint64 total = user + sys + idle + nice;
        // With user up 30, sys 10, nice 10 and idle 150, 50 of 200 ticks were busy: 25%. No ticks
        // at all means there is no share to compute.
        if (total > 0) {
            m.cpuPercent = percentOf(double(user + sys + nice), double(total));
            m.cpuAvailable = true;
        }
    }
    m.memoryAvailable = memory && memory->total > 0;
    if (m.memoryAvailable) {
        m.ramTotalGB = double(memory->total) / kGiB;
        m.ramUsedGB = double(memory->used) / kGiB;
        m.ramPhysicalPercent = percentOf(double(memory->used), double(memory->total));
        m.ramPressurePercent = percentOf(double(memory->pressure), double(memory->total));
        m.ramPercent = mode == RAMDisplayMode::pressure ? m.ramPressurePercent : m.ramPhysicalPercent;
    }
    m.diskAvailable = disk && disk->totalBytes > 0;
    if (m.diskAvailable) {
        const double total = double(disk->totalBytes) / kGiB;
        m.diskFreeGB = double(disk->freeBytes) / kGiB;
        // Whatever is not free counts as used: 250 free of 400 gives 37.
        m.diskPercent = percentOf(total - m.diskFreeGB, total);
    }
    return m;
}

SystemMetrics SystemMetricsReader::read(const SystemFacts& facts, RAMDisplayMode mode) {
    std::optional<CpuTicks> current = facts.cpuTicks();
    if (current && !m_previous) {
        // No earlier counters: measure a short window now rather than show a made-up figure.
        m_previous = current;
        m_pause();
        current = facts.cpuTicks();
    }
    SystemMetrics m = compute(m_previous, current, facts.memory(), facts.disk(QStringLiteral("/")), mode);
    if (m.cpuAvailable) {
        // The baseline moves only along with a computed figure, so ticks from windows too short to
        // measure add up for a later reading.
        m_previous = current;
        m_lastCpu = m.cpuPercent;
    } else if (current && m_previous) {
        // This branch means that no counter grew. If one shrank, the counters have restarted and
        // the old baseline no longer fits, so the current ones replace it and this reading goes
        // without a processor figure.
        const bool wrapped = current->user < m_previous->user || current->sys < m_previous->sys ||
                             current->idle < m_previous->idle || current->nice < m_previous->nice;
        if (wrapped) m_previous = current;
        // A window too short to count a tick: keep the last figure and the older counters.
        else if (m_lastCpu) {
            m.cpuPercent = *m_lastCpu;
            m.cpuAvailable = true;
        }
    }
    return m;
}
