// The rooms' logging categories: quiet unless the user's rules ask for them.
#include "platform/LogCategories.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <optional>

// Run in a child process: logs one failure the way a room does, then leaves.
TEST(LogCategoriesChild, LogsAFailure) {
    // In an ordinary run this test skips itself. Going on would reach _Exit below and end the
    // whole test program.
    if (qEnvironmentVariable("TOLVANE_TEST_LOG_CHILD") != "1") GTEST_SKIP();
    qCWarning(lcSsh) << "saving the server list failed: child-line";
    // _Exit does not flush the C streams, so the message has to be pushed out first.
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(LogCategories, AreOffByDefaultAndOnThroughTheUsersRules) {
    // Rules apply in order and a later match wins: "tolvane.*=true;tolvane.ssh=false" turns the
    // room on and then off again.
    const struct {
        const char* name;
        std::optional<const char*> rules;  // QT_LOGGING_RULES
        bool printed;
    } cases[] = {
        {"no rules", std::nullopt, false},
        {"all of the program's", "tolvane.*=true", true},
        {"that room", "tolvane.ssh=true", true},
        {"its warnings only", "tolvane.ssh.warning=true", true},
        {"another room", "tolvane.servers=true", false},
        {"that room taken out again", "tolvane.*=true;tolvane.ssh=false", false},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables can carry rules of the person running the tests, which would decide the
        // cases instead.
        env.remove("QT_LOGGING_RULES");
        env.remove("QT_LOGGING_CONF");
        // Without rules the variable stays unset, not empty.
        if (c.rules) env.insert("QT_LOGGING_RULES", *c.rules);
        // Makes Qt log to stderr even when that is not a terminal; here it is a pipe, read below.
        env.insert("QT_FORCE_STDERR_LOGGING", "1");
        env.insert("TOLVANE_TEST_LOG_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(env);
        // Starts this same program again, limited to the child test above.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LogCategoriesChild.LogsAFailure"});
        ASSERT_TRUE(child.waitForFinished(scaledWaitMs(10000))) << c.name;
        ASSERT_EQ(child.exitCode(), 0) << c.name;
        const QByteArray printed = child.readAllStandardError();
        EXPECT_EQ(printed.contains("saving the server list failed: child-line"), c.printed)
            << c.name << ": " << printed.constData();
    }
}
