/*
 * Turns kernel texts and system calls into figures for processor, memory, disk, uptime, heat and
 * processes. The instance methods read files under the two roots and hand the stat and meminfo
 * texts to static parsers, which touch no files; disk, uptime and processor count ask the running
 * system whatever the roots are. Nothing is remembered between calls: tick counts are running
 * totals, so a load figure needs the difference of two readings.
 */
#include "platform/linux/LinuxSystemFacts.h"

#include "platform/KernelFile.h"
#include "platform/ProcStat.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString& path, qsizetype limit = 1 << 20) { return KernelFile::read(path, limit); }

std::optional<qint64> readNumber(const QString& path) {
    bool ok = false;
    // The kernel ends these values with a newline, hence the trim. Empty text fails the conversion
    // too, so it gives nullopt and not 0.
    const qint64 v = readSmallFile(path, 64).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// thermalState compares these numbers, so the enumerators must stand in order from mildest to
// worst.
int rank(ThermalState s) { return static_cast<int>(s); }

}  // namespace

LinuxSystemFacts::LinuxSystemFacts(QString procRoot, QString sysRoot)
    : m_proc(std::move(procRoot)), m_sys(std::move(sysRoot)) {}

std::optional<CpuTicks> LinuxSystemFacts::parseStat(const QByteArray& text) {
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Only the line summing all processors matches; cpu0, cpu1 and so on are passed over.
        if (f.isEmpty() || f[0] != "cpu") continue;
        if (f.size() < 5) return std::nullopt;
        QList<quint64> v;
        for (qsizetype i = 1; i < f.size(); ++i) {
            bool ok = false;
            v << f[i].toULongLong(&ok);
            if (!ok) return std::nullopt;
        }
        while (v.size() < 8) v << 0;
        // user nice system idle iowait irq softirq steal: waiting for the disk counts as idle,
        // interrupts and stolen time as system.
        CpuTicks t;
        // For "cpu  100 5 30 800 20 1 2 3" this gives user 100, nice 5, sys 30+1+2+3 = 36 and idle
        // 800+20 = 820. Guest times, in later columns, are left out because the kernel already
        // counts them in user and nice.
        t.user = v[0];
        t.nice = v[1];
        t.sys = v[2] + v[5] + v[6] + v[7];
        t.idle = v[3] + v[4];
        return t;
    }
    return std::nullopt;
}

std::optional<MemoryFacts> LinuxSystemFacts::parseMeminfo(const QByteArray& text) {
    QHash<QByteArray, quint64> kib;
    for (const QByteArray& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QList<QByteArray> rest = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 v = rest.value(0).toULongLong(&ok);
        if (ok) kib.insert(line.left(colon), v);
    }
    if (!kib.contains("MemTotal") || !kib.contains("MemAvailable")) return std::nullopt;
    MemoryFacts m;
    m.total = kib["MemTotal"] * 1024;
    // Capped at the total, as the unsigned subtraction below would wrap around otherwise.
    const quint64 available = std::min(kib["MemAvailable"] * 1024, m.total);
    m.used = m.total - available;
    // Memory only swapping can free: the programs' anonymous pages, active or not (the
    // multi-generation LRU lists nearly all of them as inactive), shared memory (tmpfs, shm), which
    // cannot be dropped either, locked pages and what the kernel holds for itself.
    const quint64 anonymous = kib.contains("AnonPages") ? kib.value("AnonPages") + kib.value("Shmem")
                                                        : kib.value("Active(anon)") + kib.value("Inactive(anon)");
    const quint64 pinned = anonymous + kib.value("Unevictable") + kib.value("SUnreclaim") +
                           kib.value("KernelStack") + kib.value("PageTables");
    // The summed counters can overlap, so the sum may exceed what is in use: with 8000 KiB total,
    // 5000 available and 3200 pinned, the result is 3000 KiB.
    m.pressure = std::min(pinned * 1024, m.used);
    m.swapTotal = kib.value("SwapTotal") * 1024;
    const quint64 swapFree = std::min(kib.value("SwapFree"), kib.value("SwapTotal"));
    m.swapUsed = (kib.value("SwapTotal") - swapFree) * 1024;
    return m;
}

std::optional<ProcessFacts> LinuxSystemFacts::parseProcessStat(const QByteArray& text, qint64 pageSize) {
    const auto stat = ProcStat::parse(text);
    if (!stat) return std::nullopt;
    const auto pid = stat->pid();
    const auto parent = stat->number(ProcStat::parent);
    const auto utime = stat->count(ProcStat::userTicks);
    const auto stime = stat->count(ProcStat::systemTicks);
    const auto rssPages = stat->number(ProcStat::residentPages);
    // A parent of 0 is valid, as for the first process, so only the process's own id must be
    // positive.
    if (!pid || *pid <= 0 || !parent || !utime || !stime || !rssPages) return std::nullopt;
    ProcessFacts p;
    p.pid = qint32(*pid);
    p.parent = qint32(*parent);
    p.name = QString::fromUtf8(stat->name());
    p.cpuTicks = *utime + *stime;
    p.residentBytes = std::max<qint64>(*rssPages, 0) * pageSize;
    return p;
}

std::optional<CpuTicks> LinuxSystemFacts::cpuTicks() const {
    return parseStat(readSmallFile(m_proc + "/stat"));
}

std::optional<MemoryFacts> LinuxSystemFacts::memory() const {
    return parseMeminfo(readSmallFile(m_proc + "/meminfo"));
}

std::optional<DiskFacts> LinuxSystemFacts::disk(const QString& path) const {
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize only steps in when that is 0.
    const quint64 unit = s.f_frsize ? s.f_frsize : s.f_bsize;
    return DiskFacts{quint64(s.f_blocks) * unit, quint64(s.f_bavail) * unit};
}

std::optional<double> LinuxSystemFacts::uptimeSeconds() const {
    // On Linux this clock starts near boot and stands still during suspend, so time asleep is not
    // counted.
    timespec ts {};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

ThermalState LinuxSystemFacts::thermalState() const {
    // Each zone's temperature against its trip points: a passive trip (the kernel throttles)
    // is serious, hot or critical is critical, an active trip (fans) is fair.
    ThermalState worst = ThermalState::nominal;
    const QDir dir(m_sys + "/class/thermal");
    for (const QString& zone : dir.entryList({"thermal_zone*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = dir.filePath(zone);
        const auto temp = readNumber(base + "/temp");
        if (!temp) continue;
        // Trip points are numbered from 0, and the first one that cannot be read ends the zone.
        for (int i = 0; i < 32; ++i) {
            const auto trip = readNumber(base + QStringLiteral("/trip_point_%1_temp").arg(i));
            if (!trip) break;
            // Both values are in thousandths of a degree: at 85000, a passive trip at 80000 makes
            // the zone serious, while a critical one at 100000 is not reached. A trip at 0 or
            // below would count as reached at ordinary temperatures.
            if (*trip <= 0 || *temp < *trip) continue;
            const QByteArray type = readSmallFile(base + QStringLiteral("/trip_point_%1_type").arg(i), 64).trimmed();
            ThermalState s = ThermalState::nominal;
            if (type == "critical" || type == "hot") s = ThermalState::critical;
            else if (type == "passive") s = ThermalState::serious;
            else if (type == "active") s = ThermalState::fair;
            if (rank(s) > rank(worst)) worst = s;
        }
    }
    return worst;
}

ProcessListing LinuxSystemFacts::processes() const {
    ProcessListing listing;
    const long hz = ::sysconf(_SC_CLK_TCK);
    listing.ticksPerSecond = hz > 0 ? quint64(hz) : 100;
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    const QDir dir(m_proc);
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // One stamp serves the whole listing. It is taken after the directory is listed and right
    // before the ticks are read, to stay close to them.
    listing.takenAtNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    for (const QString& entry : entries) {
        if (entry.isEmpty() || !entry[0].isDigit()) continue;
        const QString base = m_proc + "/" + entry;
        auto p = parseProcessStat(readSmallFile(base + "/stat", 4096), pageSize > 0 ? pageSize : 4096);
        if (!p) continue;  // gone meanwhile
        // The stat name is cut at 15 characters; the command's own path gives the full one.
        const QByteArray cmdline = readSmallFile(base + "/cmdline", 4096);
        const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
        if (!argv0.isEmpty()) {
            const QString full = QString::fromUtf8(argv0);
            // A stat name "backup-schedule" and the path "/usr/bin/backup-scheduler" give
            // "backup-scheduler". Kernel threads have an empty command line and keep their stat
            // name.
            const QString last = full.mid(full.lastIndexOf('/') + 1);
            // Only when it names the same program (some processes rewrite their argv).
            if (!last.isEmpty() && last.startsWith(p->name.left(15))) p->name = last;
        }
        listing.processes.append(*p);
    }
    return listing;
}

int LinuxSystemFacts::activeProcessorCount() const {
    // The result is at least 1, so a caller can divide by it.
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
