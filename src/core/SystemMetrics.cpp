/*
 * Builds a set of gauge figures, limiting the percentages and keeping the gigabyte values as
 * given.
 */
#include "core/SystemMetrics.h"

#include <algorithm>

namespace {
// A reading of 104 becomes 100 and one of -3 becomes 0.
int clampPercent(int v) { return std::clamp(v, 0, 100); }
}

SystemMetrics::SystemMetrics(int cpu, double used, double total, int physical, int pressure,
                             int ram, int disk, double diskFree)
    : cpuPercent(clampPercent(cpu)),
      ramPhysicalPercent(clampPercent(physical)),
      ramPressurePercent(clampPercent(pressure)),
      ramUsedGB(used),
      ramTotalGB(total),
      ramPercent(clampPercent(ram)),
      diskPercent(clampPercent(disk)),
      diskFreeGB(diskFree) {}
