// A window's application: a process of this host, or one X client that must never be taken for
// a process (signalled, looked up under /proc, named by pid).
#include "platform/ApplicationKey.h"
#include "platform/WindowServer.h"
#include "support/ApplicationKeyPrinter.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(ApplicationKey, OnlyAProcessOfThisHostYieldsAProcess) {
    EXPECT_EQ(ApplicationKey::ofProcess(4242).process(), 4242);
    // A client whose id would, unnegated, be a live pid still names no process.
    for (quint32 client : {1u, 4242u, 0x1e00001u, 0x1fffffffu, 0xffffffffu}) {
        SCOPED_TRACE(client);
        const ApplicationKey key = ApplicationKey::ofClient(client);
        EXPECT_EQ(key.process(), std::nullopt);
        EXPECT_LT(key.number(), 0);
        EXPECT_EQ(ApplicationKey::fromNumber(key.number()).process(), std::nullopt);
    }
    EXPECT_EQ(ApplicationKey().process(), std::nullopt);
    EXPECT_EQ(ApplicationKey::ofProcess(0).process(), std::nullopt);
    EXPECT_EQ(ApplicationKey::ofProcess(-7).process(), std::nullopt);
}

TEST(ApplicationKey, NumberRoundTripsAndKeepsTheStoredForm) {
    const struct {
        ApplicationKey key;
        qint32 number;
    } cases[] = {
        {ApplicationKey::ofProcess(4242), 4242},
        {ApplicationKey::ofClient(0x1e00001u), -0x1e00001},
        // Only the 29 bits of an X id count.
        {ApplicationKey::ofClient(0xe0000005u), -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.key.number(), c.number);
        EXPECT_EQ(ApplicationKey::fromNumber(c.key.number()), c.key);
        EXPECT_EQ(QString::number(c.key.number()), QString::number(c.number));
    }
    // A process and a client of the same number are two applications.
    EXPECT_NE(ApplicationKey::ofProcess(5), ApplicationKey::ofClient(5));
    const QSet<ApplicationKey> keys{ApplicationKey::ofProcess(5), ApplicationKey::ofClient(5),
                                    ApplicationKey::ofClient(5)};
    EXPECT_EQ(keys.size(), 2);
}

TEST(ApplicationKey, AgreesWithTheKeyOfAWindow) {
    WindowFacts facts;
    facts.window = 0x1e00007;
    EXPECT_EQ(applicationKey(facts), ApplicationKey::ofClient(0x1e00007));
    facts.client = 0x1e00000;
    EXPECT_EQ(applicationKey(facts), ApplicationKey::ofClient(0x1e00000));
    EXPECT_FALSE(applicationKey(facts).process());
    facts.pid = 4242;
    EXPECT_EQ(applicationKey(facts), ApplicationKey::ofProcess(4242));
    EXPECT_EQ(applicationKey(facts).process(), 4242);
}
