#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// Cumulative processor time of all processors, in clock ticks.
struct CpuTicks {
    quint64 user = 0;
    quint64 sys = 0;
    quint64 idle = 0;
    quint64 nice = 0;
    bool operator==(const CpuTicks&) const = default;
};

// Memory in bytes. `used` is what the system cannot hand out now; `pressure` the part of it that
// can only be freed by swapping (never above `used`).
struct MemoryFacts {
    quint64 total = 0;
    quint64 used = 0;
    quint64 pressure = 0;
    quint64 swapTotal = 0;
    quint64 swapUsed = 0;
    bool operator==(const MemoryFacts&) const = default;
};

struct DiskFacts {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;  // what an ordinary user may still write
    bool operator==(const DiskFacts&) const = default;
};

enum class ThermalState { nominal, fair, serious, critical };

// One process as the kernel accounts it.
struct ProcessFacts {
    qint32 pid = 0;
    qint32 parent = 0;
    quint64 cpuTicks = 0;  // user + system time so far, in clock ticks
    qint64 residentBytes = 0;
    QString name;
    bool operator==(const ProcessFacts&) const = default;
};

// A listing of every process and the monotonic moment it was taken.
struct ProcessListing {
    QList<ProcessFacts> processes;
    qint64 takenAtNs = 0;
    quint64 ticksPerSecond = 100;
};

// Figures of the machine from the kernel. Every call may block briefly (it reads files of the
// kernel), so callers run them off the main thread; an absent value could not be read.
class SystemFacts {
public:
    virtual ~SystemFacts() = default;

    virtual std::optional<CpuTicks> cpuTicks() const = 0;
    virtual std::optional<MemoryFacts> memory() const = 0;
    virtual std::optional<DiskFacts> disk(const QString& path) const = 0;
    // Time since boot without the time asleep.
    virtual std::optional<double> uptimeSeconds() const = 0;
    virtual ThermalState thermalState() const = 0;
    // Empty when the listing cannot be taken.
    virtual ProcessListing processes() const = 0;
    virtual int activeProcessorCount() const = 0;
};
