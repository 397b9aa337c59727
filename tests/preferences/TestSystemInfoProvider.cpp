// The machine's facts as the About page and the report state them: the formats on their own, the
// readings from fixture trees, and every fact against the outside tool that reports it.
#include "preferences/SystemInfoProvider.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SIP = SystemInfoProvider;

namespace {

// Creates the missing parent directories first, so a fixture can name a nested path such as
// proc/meminfo inside a fresh temporary directory. An existing file is truncated, which lets a
// test rewrite a fact. The text reaches the disk when the QFile is destroyed on return. A failed
// open leaves just this helper, and the calling test goes on.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Both ends of the output are trimmed, so the tool's final line feed does not spoil a comparison.
// The exit code is not looked at: a tool that fails to run gives a failed expectation and an empty
// string.
QString tool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(scaledWaitMs(10000))) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

// Seconds are cut, not rounded: 59 * 60 + 59 = 3599 s stays at 59m. Once a larger unit appears,
// the smaller ones stay even at zero, so 86400 s reads 1d 0h 0m.
TEST(SystemInfoProvider, UptimeKeepsOnlyTheUnitsItNeeds) {
    const struct { qint64 seconds; const char* text; } cases[] = {
        {0, "0m"},
        {59 * 60 + 59, "59m"},
        {3600, "1h 0m"},
        {86399, "23h 59m"},
        {86400, "1d 0h 0m"},
        {2 * 86400 + 5 * 3600 + 17 * 60 + 42, "2d 5h 17m"},
        {400 * 86400, "400d 0h 0m"},
    };
    for (const auto& c : cases) EXPECT_EQ(SIP::formatUptime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(SystemInfoProvider, MemoryIsInBinaryGigabytesWithOneDecimalPoint) {
    ScopedLanguage polish("pl");  // a locale with a decimal comma does not change the point
    EXPECT_EQ(SIP::formatMemoryGB(8ull << 30), "8.0 GB");
    EXPECT_EQ(SIP::formatMemoryGB(17179869184ull), "16.0 GB");
    // 31 GiB and three quarters is 31.75, shown with one decimal as 31.8. Multiplying by 3 before
    // dividing by 4 keeps the integer arithmetic exact.
    EXPECT_EQ(SIP::formatMemoryGB((31ull << 30) + (1ull << 30) * 3 / 4), "31.8 GB");
    // MemTotal is found by its key, not its position, and its kB count is multiplied by 1024 to
    // give bytes.
    EXPECT_EQ(SIP::memTotalBytes("MemFree: 1 kB\nMemTotal:   16303932 kB\n"), 16303932ull * 1024);
    EXPECT_FALSE(SIP::memTotalBytes("MemFree: 1 kB\n"));
    EXPECT_FALSE(SIP::memTotalBytes("MemTotal: lots kB\n"));
}

// The About page shows them in the interface language; the report above keeps one form.
TEST(SystemInfoProvider, TheAboutPageFormsFollowTheLanguage) {
    const struct {
        qint64 seconds;
        const char* pl;
        const char* en;
    } uptimes[] = {
        {21 * 60, "21 min", "21m"},
        {3 * 3600 + 60, "3 h 1 min", "3h 1m"},
        {86400 + 2 * 3600 + 3 * 60, "1 d 2 h 3 min", "1d 2h 3m"},
    };
    for (const auto& c : uptimes) {
        EXPECT_EQ(SIP::formatUptime(c.seconds, true), QString::fromUtf8(c.pl)) << c.seconds;
        EXPECT_EQ(SIP::formatUptime(c.seconds, false), QString::fromUtf8(c.en)) << c.seconds;
    }
    const quint64 memory = (23ull << 30) + (1ull << 30) / 2;
    EXPECT_EQ(SIP::formatMemoryGB(memory, true), "23,5 GB");
    EXPECT_EQ(SIP::formatMemoryGB(memory, false), "23.5 GB");

    QTemporaryDir tree;
    // 24641536 kB / 1048576 is exactly 23.5, so rounding plays no part in the expected texts.
    write(tree.filePath("proc/meminfo"), "MemTotal:       24641536 kB\n");
    // 90061.52 s is 86400 + 3600 + 60 + 1.52: one day, one hour and one minute, with the rest
    // dropped. The second number in the file is not used.
    write(tree.filePath("proc/uptime"), "90061.52 12345.00\n");
    for (const auto& [language, shown] : {std::pair{"pl", "23,5 GB 1 d 1 h 1 min"}, std::pair{"en", "23.5 GB 1d 1h 1m"}}) {
        ScopedLanguage scoped(language);
        EXPECT_EQ(SIP::shownMemory({tree.path()}) + ' ' + SIP::shownUptime({tree.path()}), QString::fromUtf8(shown));
        // The report's forms stay the same in both.
        EXPECT_EQ(SIP::physicalMemoryGB({tree.path()}), "23.5 GB");
    }
}

TEST(SystemInfoProvider, KernelTextsAreCutAtTheirFirstZeroByte) {
    // The explicit length of 14 keeps the three zero bytes after the 11 characters; without it
    // QByteArray would stop at the first zero itself and the cut would go untested.
    EXPECT_EQ(SIP::stringFromCChars(QByteArray("ThinkPad X1\0\0\0", 14)), "ThinkPad X1");
    EXPECT_EQ(SIP::stringFromCChars("no terminator"), "no terminator");
    EXPECT_EQ(SIP::stringFromCChars(QByteArray("\0rest", 5)), "");
    // A byte that is not valid UTF-8 turns into the replacement character U+FFFD, whose UTF-8 form
    // is EF BF BD, and the text before it is kept.
    EXPECT_EQ(SIP::stringFromCChars("caf\xff"), QString::fromUtf8("caf\xEF\xBF\xBD"));
}

TEST(SystemInfoProvider, OsReleaseAndCpuinfoAreRead) {
    // PRETTY_NAME wins even when NAME comes first. Without it, NAME and VERSION are joined with a
    // space, with single or double quotes removed.
    EXPECT_EQ(SIP::osNameFromRelease("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(SIP::osNameFromRelease("# comment\nNAME=Fedora\nVERSION='39 (Workstation)'\n"),
              "Fedora 39 (Workstation)");
    // In the file this value reads "Say \"hi\"": the outer quotes go and the escaped inner ones
    // lose their backslashes.
    EXPECT_EQ(SIP::osNameFromRelease("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
    EXPECT_FALSE(SIP::osNameFromRelease("ID=debian\n"));

    EXPECT_EQ(SIP::cpuBrandFromCpuinfo("processor\t: 0\nmodel name\t:  AMD Ryzen 7 7840U  \n\nprocessor\t: 1\n"
                                       "model name\t: AMD Ryzen 7 7840U\n"),
              "AMD Ryzen 7 7840U");
    // Older ARM kernels name the processor under another key.
    EXPECT_EQ(SIP::cpuBrandFromCpuinfo("Processor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n"),
              "ARMv7 Processor rev 4 (v7l)");
    // A blank model name counts as missing. The lowercase "processor" key, which holds an index,
    // must not be taken for the capitalised one of older ARM kernels, or the result here would be
    // "0".
    EXPECT_FALSE(SIP::cpuBrandFromCpuinfo("processor\t: 0\nmodel name\t:   \n"));
}

TEST(SystemInfoProvider, ModelComesFromDmiElseTheDeviceTreeElseUnknown) {
    QTemporaryDir dmi, tree, empty;
    write(dmi.filePath("sys/class/dmi/id/sys_vendor"), "LENOVO\n");
    write(dmi.filePath("sys/class/dmi/id/product_name"), "21K9CTO1WW\n");
    EXPECT_EQ(SIP::machineModel({dmi.path()}), "LENOVO 21K9CTO1WW");
    write(dmi.filePath("sys/class/dmi/id/product_name"), "Lenovo ThinkPad\n");
    write(dmi.filePath("sys/class/dmi/id/sys_vendor"), "Lenovo\n");
    EXPECT_EQ(SIP::machineModel({dmi.path()}), "Lenovo ThinkPad");  // the vendor is not said twice
    // Device tree strings end in a zero byte. The length 31 is the 30 characters plus that byte,
    // so the reading has to drop it.
    write(tree.filePath("proc/device-tree/model"), QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(SIP::machineModel({tree.path()}), "Raspberry Pi 4 Model B Rev 1.4");
    // A fact that cannot be read says so in the chosen language.
    for (const auto& [language, word] : {std::pair{"pl", "Nieznany"}, std::pair{"en", "Unknown"}}) {
        ScopedLanguage scoped(language);
        // The empty directory stands in for the file system root, so these readings fail the same
        // way on any machine.
        EXPECT_EQ(SIP::machineModel({empty.path()}), word) << language;
        EXPECT_EQ(SIP::cpuBrand({empty.path()}), word) << language;
        EXPECT_EQ(SIP::physicalMemoryGB({empty.path()}), word) << language;
        EXPECT_EQ(SIP::uptimeFormatted({empty.path()}), word) << language;
        EXPECT_EQ(SIP::osName({empty.path()}), word) << language;
    }
    write(tree.filePath("proc/uptime"), "90061.52 12345.00\n");
    EXPECT_EQ(SIP::uptimeFormatted({tree.path()}), "1d 1h 1m");
}

// No root is passed here, so the readings come from the running machine, and the expected values
// are worked out independently with standard tools.
TEST(SystemInfoProvider, EveryFactAgreesWithTheOutsideTool) {
    EXPECT_EQ(SIP::kernelRelease(), tool("/usr/bin/uname", {"-r"}));
    EXPECT_EQ(SIP::architecture(), tool("/usr/bin/uname", {"-m"}));
    EXPECT_EQ(QString::number(SIP::activeCores()), tool("/usr/bin/nproc", {}));
    EXPECT_EQ(SIP::hostName(), tool("/usr/bin/hostname", {}));
    // The shell sources the file, so it resolves quotes and escapes by its own rules, as a check
    // on the provider's parser. The second path is tried when the first cannot be read.
    EXPECT_EQ(SIP::osName(),
              tool("/bin/sh", {"-c", ". /etc/os-release 2>/dev/null || . /usr/lib/os-release; echo \"$PRETTY_NAME\""}));
    const QString kb = tool("/usr/bin/awk", {"/^MemTotal:/ {print $2}", "/proc/meminfo"});
    EXPECT_EQ(SIP::physicalMemoryGB(), QString::asprintf("%.1f GB", kb.toDouble() / (1024.0 * 1024.0)));
    // Some processors have no "model name" line. The tool's text is then empty and the comparison
    // is skipped.
    const QString cpu = tool("/bin/sh", {"-c", "grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2-"});
    if (!cpu.isEmpty()) {
        EXPECT_EQ(SIP::cpuBrand(), cpu);
    }
    // The tool has to read first: the provider's later reading can then only be equal or ahead,
    // which is what the allowance of 60 seconds below covers. In the other order the provider
    // could be a minute behind and fail.
    const double seconds = tool("/usr/bin/cut", {"-d", " ", "-f1", "/proc/uptime"}).toDouble();
    const QString uptime = SIP::uptimeFormatted();
    // Read a moment apart: the same text, or the next minute.
    EXPECT_TRUE(uptime == SIP::formatUptime(qint64(seconds)) || uptime == SIP::formatUptime(qint64(seconds) + 60))
        << uptime.toStdString();
}

TEST(SystemInfoProvider, ReportHasTwelveLinesWithTheProgramsVersionAndNoFinalLineFeed) {
    ScopedLanguage english("en");
    const QString report = SIP::diagnosticReport();
    EXPECT_FALSE(report.endsWith('\n'));
    const QStringList lines = report.split('\n');
    // Stops the test when the count is wrong, since the lines below are reached by index. A final
    // line feed would show up here as a thirteenth, empty element.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], "### Tolvane System Report");
    EXPECT_EQ(lines[1], "- App: Tolvane " + SIP::appVersion() + " (Domain: " + SIP::productWebsite() + ")");
    EXPECT_FALSE(SIP::appVersion().isEmpty());
    EXPECT_EQ(lines[2], "- Operating System: " + SIP::osVersionString());
    EXPECT_EQ(lines[4], "- Processor: " + SIP::cpuBrand() + " (" + tool("/usr/bin/uname", {"-m"}) + ")");
    EXPECT_EQ(lines[3], "- Computer Model: " + SIP::machineModel());
    EXPECT_EQ(lines[5], "- CPU Cores: " + tool("/usr/bin/nproc", {}));
    EXPECT_EQ(lines[6], "- Memory: " + SIP::physicalMemoryGB());
    EXPECT_EQ(lines[7], "- Host Name: " + tool("/usr/bin/hostname", {}));
    // The values on these two lines depend on the user's environment, so just their labels are
    // checked.
    EXPECT_TRUE(lines[10].startsWith("- Preferred Languages: "));
    EXPECT_TRUE(lines[11].startsWith("- Locale: "));
}
