#pragma once

#include "platform/SystemFacts.h"

// Figures from /proc, /sys/class/thermal and statvfs. The roots can be moved for tests.
class LinuxSystemFacts : public SystemFacts {
public:
    explicit LinuxSystemFacts(QString procRoot = QStringLiteral("/proc"),
                              QString sysRoot = QStringLiteral("/sys"));

    std::optional<CpuTicks> cpuTicks() const override;
    std::optional<MemoryFacts> memory() const override;
    std::optional<DiskFacts> disk(const QString& path) const override;
    std::optional<double> uptimeSeconds() const override;
    ThermalState thermalState() const override;
    ProcessListing processes() const override;
    int activeProcessorCount() const override;

    // The pure readings of the kernel's texts, exposed for tests.
    static std::optional<CpuTicks> parseStat(const QByteArray& text);
    static std::optional<MemoryFacts> parseMeminfo(const QByteArray& text);
    static std::optional<ProcessFacts> parseProcessStat(const QByteArray& text, qint64 pageSize);

private:
    QString m_proc;
    QString m_sys;
};
