/*
 * Runs real system programs through PrivilegedShell and checks the status and text that come back,
 * for normal ends, a signal, failed launches and a large output. The tests need these programs at
 * their usual Unix paths.
 */
#include "system/PrivilegedShell.h"

#include <gtest/gtest.h>

TEST(PrivilegedShell, RunsByPathWithOneOutputAndNoInput) {
    struct Case {
        const char* what;
        QString path;
        QStringList arguments;
        int status;
        QString output;
    };
    const Case cases[] = {
        {"both streams in the order written", "/bin/sh", {"-c", "echo a; echo b >&2; echo c"}, 0, "a\nb\nc\n"},
        {"nothing printed", "/bin/true", {}, 0, ""},
        {"status and text of a failure", "/bin/sh", {"-c", "echo no; exit 1"}, 1, "no\n"},
        {"input ends at once", "/bin/cat", {}, 0, ""},
        {"arguments pass whole", "/usr/bin/printf", {"%s|", "a b", "'q'", "$HOME"}, 0, "a b|'q'|$HOME|"},
        {"bad UTF-8 replaced", "/usr/bin/printf", {"a\\377b"}, 0, QString("a") + QChar(0xFFFD) + "b"},
        {"ended by a signal", "/bin/sh", {"-c", "kill -9 $$"}, 9, ""},
    };
    // A process ended by a signal reports the bare signal number, so kill -9 gives 9 and not the
    // shell's 137.
    for (const Case& c : cases) {
        const auto r = PrivilegedShell::runSync(c.path, c.arguments);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
    }
}

TEST(PrivilegedShell, LaunchFailureIsAResultNotAnException) {
    // A missing file, a bare name without a directory and a plain text file must each give -1 with
    // some text.
    for (const QString& path : {QString("/nonexistent/tool"), QString("pmset"), QString("/etc/hostname")}) {
        const auto r = PrivilegedShell::runSync(path, {"-g"});
        EXPECT_EQ(r.status, -1) << path.toStdString();
        EXPECT_FALSE(r.output.isEmpty()) << path.toStdString();
    }
}

TEST(PrivilegedShell, LargeOutputOffTheCallingThread) {
    // The output is far larger than a pipe usually holds, so it must be read while the program
    // still runs.
    auto future = PrivilegedShell::run("/usr/bin/head", {"-c", "600000", "/dev/zero"});
    future.waitForFinished();
    EXPECT_EQ(future.result().status, 0);
    EXPECT_EQ(future.result().output.size(), 600000);
}
