/*
 * Checks the steps that lead to the dashboard's groups: reading process rows from ps text, working
 * out CPU shares from two listings, and charging processes to applications. The functions take
 * their input as values, so the tests build snapshots by hand and compare pids in order. Both
 * parse and between yield ResourceProcess lists, the form that group divides, with CPU in percent
 * of one core and memory in bytes.
 */
#include "system/power/ProcessResourceReader.h"
#include "support/ScopedLanguage.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ProcessResourceReader;

namespace {
// Memory is the same everywhere because the grouping tests look at pids, names and CPU.
ResourceProcess proc(qint32 pid, qint32 parent, double cpu, const QString& name = "p") {
    return ResourceProcess{pid, parent, cpu, 1024, name};
}
QList<qint32> pids(const QList<ResourceProcess>& list) {
    QList<qint32> out;
    for (const auto& p : list) out << p.pid;
    return out;
}
}  // namespace

TEST(ProcessResourceReader, ParsesThePsColumnsAndSkipsWhatDoesNotFit) {
    // The columns are pid, parent, CPU, memory in units of 1024 bytes, and the command.
    const QString output =
        "    1     0   0.0 12345 /sbin/launchd\n"
        "  812     1  12.5 204800 /Applications/Google Chrome.app/Contents/MacOS/Google Chrome\n"
        "  900     1   1.0 100\n"               // four fields
        "    0     0   0.0 100 kernel\n"         // pid 0
        "  901     1   0,5 100 comma\n"          // decimal comma
        "  902     1  -3.0 -7 negative\n"
        "\n"
        "  903   812   2.0 64 node\n";
    const QList<ResourceProcess> parsed = parse(output);
    // A row that can't be read is dropped whole, while the negative numbers of 902 are legible and
    // become 0. The name is what follows the last slash, spaces included.
    ASSERT_EQ(pids(parsed), (QList<qint32>{1, 812, 902, 903}));
    EXPECT_EQ(parsed[0], (ResourceProcess{1, 0, 0.0, 12345 * 1024, "launchd"}));
    EXPECT_EQ(parsed[1].name, "Google Chrome");
    EXPECT_EQ(parsed[1].memory, 204800 * 1024);
    EXPECT_EQ(parsed[2].cpu, 0);
    EXPECT_EQ(parsed[2].memory, 0);
    EXPECT_EQ(parsed[3].name, "node");
}

TEST(ProcessResourceReader, ChargesEachProcessToItsNearestApplication) {
    const QList<ResourceProcess> snapshot = {
        proc(1, 0, 0.5, "systemd"),
        proc(100, 1, 10, "terminal"),  // an application
        proc(101, 100, 3, "bash"),
        proc(102, 101, 90, "busy"),     // grandchild of the terminal
        proc(200, 100, 5, "editor"),   // an application started from the terminal: its own group
        proc(201, 200, 7, "helper"),
        proc(300, 999, 1, "orphan"),   // parent gone
        proc(400, 401, 2, "loopA"),    // a cycle in the parent links
        proc(401, 400, 2, "loopB"),
    };
    // 102 climbs through 101 to 100 and is charged to Terminal; 200 is an application itself, so
    // its climb stops at once. A missing parent or a cycle leads to the System group. 555 has no
    // process and gets no group.
    const QHash<qint32, QString> apps = {{100, "Terminal"}, {200, "Editor"}, {555, "Gone"}};
    const QList<ResourceGroup> groups = group(snapshot, apps);

    QHash<QString, QList<qint32>> byName;
    for (const auto& g : groups) byName.insert(g.name, pids(g.children));
    EXPECT_EQ(byName.value("Terminal"), (QList<qint32>{102, 100, 101}));  // highest CPU first
    EXPECT_EQ(byName.value("Editor"), (QList<qint32>{201, 200}));
    EXPECT_FALSE(byName.contains("Gone"));
    ASSERT_EQ(groups.last().id, kSystemGroupId);
    EXPECT_EQ(groups.last().name, "System");
    QList<qint32> system = pids(groups.last().children);
    // Sorted by pid first because 400 and 401 have equal CPU, and their order isn't part of the
    // check.
    std::sort(system.begin(), system.end());
    EXPECT_EQ(system, (QList<qint32>{1, 300, 400, 401}));

    double total = 0;
    int count = 0;
    for (const auto& g : groups) {
        total += g.cpu();
        count += g.children.size();
        EXPECT_FALSE(g.children.isEmpty());
    }
    // Grouping neither loses nor doubles a process: 103 + 12 + 5.5 gives the 120.5 of the
    // snapshot.
    EXPECT_EQ(count, snapshot.size());
    EXPECT_DOUBLE_EQ(total, 120.5);

    EXPECT_TRUE(group({}, apps).isEmpty());
    const auto onlySystem = group({proc(5, 1, 1), proc(6, 5, 2)}, {});
    ASSERT_EQ(onlySystem.size(), 1);
    EXPECT_EQ(pids(onlySystem[0].children), (QList<qint32>{6, 5}));
}

// The platform leaves the name of an application that gives none (no WM_CLASS) empty: its group
// still stands apart and is named with the program's word, in the interface language.
TEST(ProcessResourceReader, AnApplicationWithoutANameIsNamedInTheInterfaceLanguage) {
    const QList<ResourceProcess> snapshot = {proc(100, 1, 10, "xclock"), proc(101, 100, 3, "child"),
                                             proc(200, 1, 5, "editor")};
    for (const auto& [language, name] : {std::pair{"en", "Application"}, std::pair{"pl", "Aplikacja"}}) {
        // The word is chosen while group() runs, so the language has to be set before it.
        ScopedLanguage scoped(language);
        const QList<ResourceGroup> groups = group(snapshot, {{100, QString()}, {200, "Editor"}});
        // All three processes belong to an application, so there is no System group.
        ASSERT_EQ(groups.size(), 2) << language;
        EXPECT_EQ(groups[0].id, 100);
        EXPECT_EQ(groups[0].name, QString::fromUtf8(name));
        EXPECT_EQ(pids(groups[0].children), (QList<qint32>{100, 101}));
        EXPECT_EQ(groups[1].name, "Editor");
    }
}

TEST(ProcessResourceReader, CpuComesFromTheChangeBetweenTwoListings) {
    ProcessListing before;
    before.takenAtNs = 0;
    before.ticksPerSecond = 100;
    before.processes = {{10, 1, 1000, 4096, "busy"}, {11, 1, 500, 0, "idle"}, {12, 1, 900, 0, "reused"}};
    ProcessListing after = before;
    after.takenAtNs = 2'000'000'000;  // two seconds later
    after.processes = {{10, 1, 1400, 8192, "busy"}, {11, 1, 500, 0, "idle"}, {12, 1, 30, 0, "reused"},
                       {13, 1, 50, 0, "new"}};
    // 400 ticks at 100 a second are 4 s of CPU in 2 s, or 200 %. Pid 12 went from 900 ticks to 30,
    // which one process can't do, so its 30 count in full: 0.3 s in 2 s, or 15 %. Memory is that
    // of the later listing.
    const QList<ResourceProcess> cpu = between(before, after);
    ASSERT_EQ(cpu.size(), 4);
    EXPECT_DOUBLE_EQ(cpu[0].cpu, 200.0);  // two cores for two seconds
    EXPECT_EQ(cpu[0].memory, 8192);
    EXPECT_DOUBLE_EQ(cpu[1].cpu, 0.0);
    EXPECT_DOUBLE_EQ(cpu[2].cpu, 15.0);  // a new process under an old pid counts from zero
    EXPECT_DOUBLE_EQ(cpu[3].cpu, 25.0);
}
