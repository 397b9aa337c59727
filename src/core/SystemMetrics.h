#pragma once

// Processor, memory and disk figures for the gauges. Percentages are clamped to 0...100.
struct SystemMetrics {
    int cpuPercent = 0;
    int ramPhysicalPercent = 0;
    int ramPressurePercent = 0;
    double ramUsedGB = 0;
    double ramTotalGB = 0;
    int ramPercent = 0;
    int diskPercent = 0;
    double diskFreeGB = 0;
    // False when that figure could not be read: the gauge then shows no value.
    bool cpuAvailable = true;
    bool memoryAvailable = true;
    bool diskAvailable = true;

    SystemMetrics() = default;
    SystemMetrics(int cpuPercent, double ramUsedGB, double ramTotalGB, int ramPhysicalPercent,
                  int ramPressurePercent, int ramPercent, int diskPercent, double diskFreeGB);

    bool operator==(const SystemMetrics&) const = default;
};
