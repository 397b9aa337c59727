#pragma once

#include "core/SystemMetrics.h"
#include "core/VaneSettings.h"
#include "platform/SystemFacts.h"

#include <functional>
#include <optional>

// Turns the kernel's figures into the gauges' SystemMetrics. Keeps the previous processor
// counters, so the CPU figure is the busy share since the last reading. Not thread-safe: one
// reading at a time, on any thread.
class SystemMetricsReader {
public:
    // `pause` waits a moment between the two counter readings of the very first CPU figure.
    explicit SystemMetricsReader(std::function<void()> pause = {});

    SystemMetrics read(const SystemFacts& facts, RAMDisplayMode mode);

    // The figures published while the gauges are off.
    static SystemMetrics placeholder();
    // The pure part: one reading from the counters and figures; absent inputs are unavailable.
    static SystemMetrics compute(const std::optional<CpuTicks>& previous, const std::optional<CpuTicks>& current,
                                 const std::optional<MemoryFacts>& memory, const std::optional<DiskFacts>& disk,
                                 RAMDisplayMode mode);

private:
    std::function<void()> m_pause;
    std::optional<CpuTicks> m_previous;
    std::optional<int> m_lastCpu;
};
