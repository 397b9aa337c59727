/*
 * Checks what a process on a port derives from its fields: the full command, id, local address and
 * directory name.
 */
#include "core/ActivePortProcess.h"

#include <gtest/gtest.h>

TEST(ActivePortProcess, EmptyFullCommandTakesCommand) {
    ActivePortProcess p(42, "node", "", 3000, "ala", "IPv4");
    EXPECT_EQ(p.fullCommand, "node");
    EXPECT_EQ(p.id(), "42-3000");
    EXPECT_EQ(p.localhostURL().toString(), "http://localhost:3000");
}

TEST(ActivePortProcess, DirectoryName) {
    struct Case { std::optional<QString> cwd; QString expected; };
    const Case cases[] = {
        {std::nullopt, "node"}, {QString(""), "node"}, {QString("/"), "node"},
        {QString("/home/ala/shop"), "shop"}, {QString("/home/ala/shop/"), "shop"},
    };
    for (const auto& c : cases) {
        // The command and full command differ here, so the result node shows that a missing, empty
        // or root folder falls back to the short command.
        ActivePortProcess p(1, "node", "node x", 80, "ala", "IPv4", c.cwd);
        EXPECT_EQ(p.directoryName(), c.expected) << c.cwd.value_or("<none>").toStdString();
    }
}
