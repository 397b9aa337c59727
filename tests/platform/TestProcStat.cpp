/*
 * Checks that the one-line process status Linux gives in /proc is taken apart correctly, even when
 * the name imitates the fields after it or the line is cut short. Text goes to ProcStat::parse,
 * which gives nothing when there is no name in parentheses; otherwise the fields are read from the
 * result one at a time. A missing or unreadable field comes back as an empty optional, so a
 * successful parse does not promise that a given field is there. Two tests run tables of made-up
 * lines, and the last compares the running process's own line with what the system calls say.
 */
#include "platform/ProcStat.h"

#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A real line's fields from the state on, after "pid (name)": parent 17, group 4242, session 4242,
// user ticks 250, system ticks 50, start ticks 12345, resident pages 300.
constexpr char kProcStatFields[] = "S 17 4242 4242 0 -1 4194304 100 0 0 0 250 50 0 0 20 0 3 0 12345 1000000 300 "
                           "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";

TEST(ProcStat, TheNameEndsAtTheLastParenthesis) {
    // Each entry is only the start of a line and ends in a space, so the shared fields can be
    // appended. Those fields must read the same whatever the name holds; a split at the first
    // parenthesis would shift them.
    const struct {
        const char* line;
        std::optional<qint64> pid;
        QByteArray name;
    } cases[] = {
        {"4242 (bash) ", 4242, "bash"},
        {"4242 (Web Content) ", 4242, "Web Content"},
        {"4242 (my (odd) app) ", 4242, "my (odd) app"},
        // A name made to look like the fields that follow it.
        {"4242 (x) S 1 2 3) ", 4242, "x) S 1 2 3"},
        {"4242 ()) ", 4242, ")"},
        {"4242 () ", 4242, ""},
        {"(nameless) ", std::nullopt, "nameless"},
    };
    for (const auto& c : cases) {
        const auto stat = ProcStat::parse(QByteArray(c.line) + kProcStatFields);
        ASSERT_TRUE(stat) << c.line;
        // A line without a number before the name still parses and has no pid, which differs from
        // a pid of 0.
        EXPECT_EQ(stat->pid(), c.pid) << c.line;
        EXPECT_EQ(stat->name(), c.name) << c.line;
        EXPECT_EQ(stat->stateLetter(), 'S') << c.line;
        EXPECT_EQ(stat->number(ProcStat::parent), 17) << c.line;
        EXPECT_EQ(stat->number(ProcStat::group), 4242) << c.line;
        EXPECT_EQ(stat->number(ProcStat::session), 4242) << c.line;
        EXPECT_EQ(stat->count(ProcStat::userTicks), 250u) << c.line;
        EXPECT_EQ(stat->count(ProcStat::systemTicks), 50u) << c.line;
        EXPECT_EQ(stat->count(ProcStat::startTicks), 12345u) << c.line;
        EXPECT_EQ(stat->number(ProcStat::residentPages), 300) << c.line;
    }
}

TEST(ProcStat, ShortAndGarbledLinesGiveNothingTheyDoNotHold) {
    // Nothing without a name in parentheses.
    for (const char* garbage : {"", "\n", "4242", "4242 bash S 1 2 3", "4242 (cut", "4242 )x( S 1", "\xff\xfe\x00"})
        EXPECT_FALSE(ProcStat::parse(garbage)) << garbage;

    // Each column can be missing on its own. In "R x 2 y" the bad parent does not move the later
    // fields, and in "RS 1 2 3" the two-letter state is refused while parent 1 and session 3 are
    // still read. The start ticks are the twentieth field counting the state as the first, so the
    // line ending in 99 is just long enough.
    const struct {
        const char* line;
        std::optional<char> state;
        std::optional<qint64> parent;
        std::optional<qint64> session;
        std::optional<quint64> startTicks;
    } cases[] = {
        {"42 (a)", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"42 (a) R", 'R', std::nullopt, std::nullopt, std::nullopt},
        {"42 (a) R 1 2", 'R', 1, std::nullopt, std::nullopt},
        {"42 (a) R 1 2 3", 'R', 1, 3, std::nullopt},
        {"42 (a) R x 2 y", 'R', std::nullopt, std::nullopt, std::nullopt},
        {"42 (a) RS 1 2 3", std::nullopt, 1, 3, std::nullopt},
        // Cut inside the start ticks' field list, and one that reaches it.
        {"42 (a) S 1 2 3 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", 'S', 1, 3, std::nullopt},
        {"42 (a) S 1 2 3 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99", 'S', 1, 3, 99u},
        // A negative start is no start; spaces and tabs of any length separate fields.
        {"42 (a) S 1 2 3 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 -99", 'S', 1, 3, std::nullopt},
        {"42 (a)\tS  1 2\t3 ", 'S', 1, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stat = ProcStat::parse(c.line);
        ASSERT_TRUE(stat) << c.line;
        EXPECT_EQ(stat->stateLetter(), c.state) << c.line;
        EXPECT_EQ(stat->number(ProcStat::parent), c.parent) << c.line;
        EXPECT_EQ(stat->number(ProcStat::session), c.session) << c.line;
        EXPECT_EQ(stat->count(ProcStat::startTicks), c.startTicks) << c.line;
    }
    // The name and the state are no numeric fields.
    const auto stat = ProcStat::parse("42 (a) 7 1 2 3");
    // The state here is the digit 7, which would pass as a number; asking for it as one must still
    // give nothing.
    EXPECT_EQ(stat->number(1), std::nullopt);
    EXPECT_EQ(stat->number(ProcStat::state), std::nullopt);
}

TEST(ProcStat, ReadsThisProcess) {
    QFile file("/proc/self/stat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stat = ProcStat::parse(file.readAll());
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid(), qint64(::getpid()));
    EXPECT_EQ(stat->number(ProcStat::parent), qint64(::getppid()));
    EXPECT_EQ(stat->number(ProcStat::session), qint64(::getsid(0)));
    // The process is running at the moment it reads its own line, so the state is R.
    EXPECT_EQ(stat->stateLetter(), 'R');
    // The value differs from run to run, so only its presence is checked.
    EXPECT_TRUE(stat->count(ProcStat::startTicks));
}

}  // namespace
