#pragma once

#include "core/Localization.h"

#include <QString>
#include <QStringList>
#include <optional>

// The facts of this machine that the About page lists and the diagnostic report carries. Nothing
// is cached: every call reads the system again. The reads are small kernel files and calls that
// do not block for long; any thread.
namespace SystemInfoProvider {

// Where the files are read from: "/" for the machine, a fixture folder in tests.
struct Sources {
    QString root = QStringLiteral("/");
};

// The program's version, the same on the page's badge and in the report.
QString appVersion();
// The product's web site, named in the report.
QString productWebsite();

// PRETTY_NAME of os-release (/etc, then /usr/lib), else NAME and VERSION; "Unknown" ("Nieznany") when none.
QString osName(const Sources& sources = {});
// The kernel's release as uname reports it.
QString kernelRelease();
// osName + " (Kernel " + kernelRelease + ")", for the report, which is English in either language.
QString osVersionString(const Sources& sources = {});
// The same in the interface language, as the About page shows it ("(Jądro …)" in Polish).
QString shownOsVersion(const Sources& sources = {});
// The vendor and product of the DMI tables, else the device tree's model; "Unknown" ("Nieznany") when none.
QString machineModel(const Sources& sources = {});
// The first processor name of /proc/cpuinfo, trimmed; "Unknown" ("Nieznany") when none.
QString cpuBrand(const Sources& sources = {});
// The machine's architecture as uname reports it ("x86_64", "aarch64").
QString architecture();
// MemTotal of /proc/meminfo in units of 2^30 bytes, "%.1f GB"; "Unknown" ("Nieznany") when unreadable.
QString physicalMemoryGB(const Sources& sources = {});
// The processors this process may run on (what nproc prints).
int activeCores();
QString hostName();
// The seconds of /proc/uptime, formatted by formatUptime; "Unknown" ("Nieznany") when unreadable.
QString uptimeFormatted(const Sources& sources = {});

// The same two facts as the About page shows them, in the interface language: "23,5 GB" and
// "1 d 2 h 3 min" in Polish, "23.5 GB" and "1d 2h 3m" in English (the report keeps the forms above).
QString shownMemory(const Sources& sources = {});
QString shownUptime(const Sources& sources = {});

// The pure halves, for tests.
QString formatUptime(qint64 seconds);
QString formatUptime(qint64 seconds, bool polish);
QString formatMemoryGB(quint64 bytes);
QString formatMemoryGB(quint64 bytes, bool polish);
std::optional<QString> osNameFromRelease(const QByteArray& osRelease);
std::optional<QString> cpuBrandFromCpuinfo(const QByteArray& cpuinfo);
std::optional<quint64> memTotalBytes(const QByteArray& meminfo);
QString stringFromCChars(const QByteArray& bytes);

// Twelve Markdown lines without a final line feed.
QString diagnosticReport(const Sources& sources = {});

}  // namespace SystemInfoProvider
