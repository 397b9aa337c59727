/*
 * Gathers facts about the app, the system and the computer as text for the screen and for a
 * diagnostic report. File-based facts are read below the root in Sources, while the kernel name,
 * core count and host name come from the running system whatever that root is. The parsers take
 * raw bytes and return nothing when a fact is missing; their callers replace that with the
 * localized word for unknown. The functions whose names start with "shown" follow the interface
 * language, and diagnosticReport uses their fixed counterparts.
 */
#include "preferences/SystemInfoProvider.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "core/LocalizedText.h"
#include "platform/KernelFile.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef TOLVANE_VERSION
// Used only when the build defines no version.
#define TOLVANE_VERSION "0.0.0"
#endif

namespace SystemInfoProvider {

namespace {

// The word for a fact that cannot be read, in the chosen language.
QString unknown() { return locDirect(QStringLiteral("Nieznany"), QStringLiteral("Unknown")); }

// Joins root and path with a single slash whether or not either brings its own: "/tmp/x" and
// "proc/uptime" give "/tmp/x/proc/uptime", as do "/tmp/x/" and "/proc/uptime". An empty root
// becomes "/".
QByteArray readSmall(const Sources& sources, const QString& path, qsizetype limit = 1 << 20) {
    QString full = sources.root;
    if (!full.endsWith('/')) full += '/';
    return KernelFile::read(full + (path.startsWith('/') ? path.mid(1) : path), limit);
}

// Device tree strings end in a NUL byte and sysfs values in a newline; the first is cut off here
// and the second trimmed.
QString field(const QByteArray& bytes) { return stringFromCChars(bytes).trimmed(); }

// A value of os-release: quoted with "" or '' (with backslash escapes inside double quotes) or bare.
QString unquote(QByteArray value) {
    value = value.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Quotes that do not match stay part of the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == '"') {
            QByteArray out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out.append(value[i]);
            }
            value = out;
        }
    }
    return QString::fromUtf8(value);
}

utsname uname() {
    // Zeroed first, so a failed call leaves empty strings rather than stray bytes. The leading ::
    // in the call below picks the system function; without it this wrapper's name would be found
    // instead.
    utsname u{};
    ::uname(&u);
    return u;
}

}  // namespace

QString appVersion() { return QStringLiteral(TOLVANE_VERSION); }

QString productWebsite() { return QStringLiteral("https://tolvane.app"); }

QString stringFromCChars(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

std::optional<QString> osNameFromRelease(const QByteArray& osRelease) {
    // All keys are collected before one is chosen, because the file may list them in any order. A
    // repeated key keeps its last value. PRETTY_NAME wins; otherwise NAME=Linux with VERSION="4
    // (beta)" gives "Linux 4 (beta)".
    QHash<QByteArray, QString> values;
    for (const QByteArray& line : osRelease.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        const qsizetype eq = trimmed.indexOf('=');
        // Skips lines with no equals sign (-1) and those with an empty key (0). Only the first
        // sign splits the line, so a value may contain more of them.
        if (eq <= 0) continue;
        values.insert(trimmed.left(eq), unquote(trimmed.mid(eq + 1)));
    }
    const QString pretty = values.value("PRETTY_NAME").trimmed();
    if (!pretty.isEmpty()) return pretty;
    const QString name = values.value("NAME").trimmed();
    if (name.isEmpty()) return std::nullopt;
    const QString version = values.value("VERSION").trimmed();
    return version.isEmpty() ? name : name + ' ' + version;
}

QString osName(const Sources& sources) {
    // The second path is tried whenever the first yields no name, which includes a file that has
    // content but neither name key.
    for (const char* path : {"etc/os-release", "usr/lib/os-release"}) {
        if (auto name = osNameFromRelease(readSmall(sources, QString::fromLatin1(path)))) return *name;
    }
    return unknown();
}

QString kernelRelease() { return QString::fromUtf8(uname().release); }

QString osVersionString(const Sources& sources) {
    return osName(sources) + QStringLiteral(" (Kernel ") + kernelRelease() + ')';
}

QString shownOsVersion(const Sources& sources) {
    return osName(sources) + QStringLiteral(" (") + locDirect(QString::fromUtf8("Jądro"), QStringLiteral("Kernel")) +
           ' ' + kernelRelease() + ')';
}

QString machineModel(const Sources& sources) {
    const QString vendor = field(readSmall(sources, "sys/class/dmi/id/sys_vendor", 4096));
    const QString product = field(readSmall(sources, "sys/class/dmi/id/product_name", 4096));
    if (!product.isEmpty()) {
        // Avoids naming the maker twice: vendor "Acme" with product "ACME Book" stays "ACME Book",
        // while product "Book" becomes "Acme Book".
        if (vendor.isEmpty() || product.startsWith(vendor, Qt::CaseInsensitive)) return product;
        return vendor + ' ' + product;
    }
    // Many ARM boards have no DMI tables and describe themselves in the device tree instead.
    for (const char* path : {"proc/device-tree/model", "sys/firmware/devicetree/base/model"}) {
        const QString model = field(readSmall(sources, QString::fromLatin1(path), 4096));
        if (!model.isEmpty()) return model;
    }
    return unknown();
}

std::optional<QString> cpuBrandFromCpuinfo(const QByteArray& cpuinfo) {
    // x86 names it "model name"; older ARM kernels "Processor" or "Hardware"; POWER "cpu".
    for (const QByteArray& key : {QByteArray("model name"), QByteArray("Processor"), QByteArray("Hardware"),
                                 QByteArray("cpu")}) {
        // The whole text is scanned for one key before the next is tried, so the order of the keys
        // outranks the order of the lines.
        for (const QByteArray& line : cpuinfo.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // The trimmed key must match in full; a prefix test would take "cpu family" or "cpu
            // MHz" for "cpu". An empty value does not end the search either.
            if (colon < 0 || line.left(colon).trimmed() != key) continue;
            const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
            if (!value.isEmpty()) return value;
        }
    }
    return std::nullopt;
}

QString cpuBrand(const Sources& sources) {
    // The limit is raised to 4194304 because cpuinfo repeats its block for each logical processor
    // and grows long on large machines.
    return cpuBrandFromCpuinfo(readSmall(sources, "proc/cpuinfo", 4 << 20)).value_or(unknown());
}

QString architecture() { return QString::fromUtf8(uname().machine); }

std::optional<quint64> memTotalBytes(const QByteArray& meminfo) {
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:")) continue;
        // Skips the nine characters of "MemTotal:" and collapses the padding, so "MemTotal:
        // 16384 kB" leaves "16384" and "kB". value() gives an empty entry when a part is missing,
        // which makes the number fail and the unit count as absent.
        const QList<QByteArray> parts = line.mid(9).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok) return std::nullopt;
        const QByteArray unit = parts.value(1).toLower();
        // The kB of meminfo means 1024 bytes, so 16384 kB gives 16777216. A bare number is taken
        // as bytes; with any other unit the size is unknown rather than guessed.
        if (unit == "kb" || unit.isEmpty()) return unit.isEmpty() ? value : value * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

QString formatMemoryGB(quint64 bytes) {
    // Divides by 2^30, so 8589934592 bytes read "8.0 GB". The decimal mark is a point in any
    // locale, which keeps the report uniform.
    return QString::asprintf("%.1f GB", double(bytes) / double(quint64(1) << 30));
}

QString formatMemoryGB(quint64 bytes, bool polish) {
    return DisplayFormat::decimal(double(bytes) / double(quint64(1) << 30), 1, polish) + QStringLiteral(" GB");
}

QString physicalMemoryGB(const Sources& sources) {
    if (auto bytes = memTotalBytes(readSmall(sources, "proc/meminfo"))) return formatMemoryGB(*bytes);
    return unknown();
}

QString shownMemory(const Sources& sources) {
    if (auto bytes = memTotalBytes(readSmall(sources, "proc/meminfo")))
        return formatMemoryGB(*bytes, LocalizationManager::shared().isPolish());
    return unknown();
}

int activeCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread may run on, so a process pinned to 4 of 16 reports 4. The
    // call can fail when the kernel's mask is larger than cpu_set_t; the online count then stands
    // in, and the result is never below 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

QString hostName() { return QSysInfo::machineHostName(); }

QString formatUptime(qint64 s) { return formatUptime(s, false); }

QString formatUptime(qint64 s, bool polish) {
    // A negative time counts as zero and gives "0m".
    if (s < 0) s = 0;
    // "1d 2h 3m" as the report has it; Polish sets its units apart: "1 d 2 h 3 min".
    const auto part = [polish](qint64 value, const char* en, const char* pl) {
        QString text = QString::number(value);
        if (polish) text += QLatin1Char(' ');
        return text + QLatin1String(polish ? pl : en);
    };
    QStringList parts;
    if (s >= 86400) parts << part(s / 86400, "d", "d");
    // Tests the full time, not the rest after the days, so the hours are kept even when zero:
    // 86460 seconds give "1d 0h 1m". Minutes are always added, so 45 seconds give "0m" and not an
    // empty text.
    if (s >= 3600) parts << part((s % 86400) / 3600, "h", "h");
    parts << part((s % 3600) / 60, "m", "min");
    return parts.join(QLatin1Char(' '));
}

namespace {
std::optional<qint64> readUptimeSeconds(const Sources& sources) {
    const QByteArray text = readSmall(sources, "proc/uptime", 256).trimmed();
    bool ok = false;
    // The first of the two numbers is the time since boot. "5025.37 20100.11" gives 5025, which
    // formatUptime shows as "1h 23m". Empty text fails the conversion and yields nothing.
    const double seconds = text.split(' ').value(0).toDouble(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return qint64(seconds);
}
}  // namespace

QString uptimeFormatted(const Sources& sources) {
    if (const auto seconds = readUptimeSeconds(sources)) return formatUptime(*seconds);
    return unknown();
}

QString shownUptime(const Sources& sources) {
    if (const auto seconds = readUptimeSeconds(sources)) return formatUptime(*seconds, LocalizationManager::shared().isPolish());
    return unknown();
}

QString diagnosticReport(const Sources& sources) {
    // Labels, units and decimal marks stay the same in either interface language, so reports can
    // be compared. The word for a fact that could not be read comes from unknown() and still
    // follows the language.
    const QStringList lines{
        QStringLiteral("### Tolvane System Report"),
        QStringLiteral("- App: Tolvane ") + appVersion() + QStringLiteral(" (Domain: ") + productWebsite() + ')',
        QStringLiteral("- Operating System: ") + osVersionString(sources),
        QStringLiteral("- Computer Model: ") + machineModel(sources),
        QStringLiteral("- Processor: ") + cpuBrand(sources) + QStringLiteral(" (") + architecture() + ')',
        QStringLiteral("- CPU Cores: ") + QString::number(activeCores()),
        QStringLiteral("- Memory: ") + physicalMemoryGB(sources),
        QStringLiteral("- Host Name: ") + hostName(),
        QStringLiteral("- System Uptime: ") + uptimeFormatted(sources),
        QStringLiteral("- System Language: ") + systemLanguageDisplayName(),
        QStringLiteral("- Preferred Languages: ") + preferredLanguagesText().en,
        QStringLiteral("- Locale: ") + currentLocaleIdentifier(),
    };
    return lines.join('\n');
}

}  // namespace SystemInfoProvider
