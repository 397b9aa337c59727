#include "ssh/SSHServer.h"
#include "ssh/ServerHealthStatus.h"

#include <gtest/gtest.h>

TEST(SSHServer, InitialiserFillsUserAndPortOnly) {
    struct Case { QString user; qint64 port; QString expectedUser; qint64 expectedPort; };
    const Case cases[] = {
        {"", 0, "root", 22},           {"deploy", 2222, "deploy", 2222},
        {" ", -5, " ", 22},            // blank is not empty
        {"u", 1, "u", 1},              {"u", 70000, "u", 70000},  // no upper bound
    };
    for (const auto& c : cases) {
        const SSHServer server(QUuid::createUuid(), "n", "h", c.user, c.port, "", "", "", false);
        EXPECT_EQ(server.user, c.expectedUser) << c.user.toStdString();
        EXPECT_EQ(server.port, c.expectedPort) << c.port;
    }
}

TEST(ServerHealthStatus, LabelsAndEquality) {
    EXPECT_EQ(ServerHealthStatus::online(12).label(), QStringLiteral("Dostępny (12 ms)"));
    EXPECT_EQ(ServerHealthStatus::offline("Nieprawidłowy port").label(),
              QStringLiteral("Niedostępny: Nieprawidłowy port"));
    EXPECT_EQ(ServerHealthStatus::unknown().label(), QStringLiteral("Nie sprawdzono"));
    EXPECT_EQ(ServerHealthStatus::checking().label(), QStringLiteral("Sprawdzanie..."));

    EXPECT_TRUE(ServerHealthStatus::online(1).isOnline());
    EXPECT_FALSE(ServerHealthStatus::checking().isOnline());
    EXPECT_EQ(ServerHealthStatus::online(5), ServerHealthStatus::online(5));
    EXPECT_NE(ServerHealthStatus::online(5), ServerHealthStatus::online(6));
    EXPECT_NE(ServerHealthStatus::offline("a"), ServerHealthStatus::offline("b"));
    EXPECT_NE(ServerHealthStatus::unknown(), ServerHealthStatus::checking());
}
