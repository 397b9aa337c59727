// lsof's lines rebuilt from the kernel's socket list.
#include "servers/KernelListing.h"
#include "support/FakeKernelSockets.h"

#include <gtest/gtest.h>

// The column holds nine printed characters, not nine bytes: "Code Helper" becomes Code (4), \x20
// (4) and H (1), while in "abcdefgh ijk" the four-character escape after eight letters would make
// twelve, so the column ends at eight.
TEST(KernelListing, CommandColumnIsWhatLsofPrints) {
    // Each output as lsof 4.95 prints the name.
    const struct {
        QByteArray name;
        QString column;
    } cases[] = {
        {"node", "node"},
        {"python3.11", "python3.1"},
        {"Code Helper", "Code\\x20H"},
        {"abcdefgh ijk", "abcdefgh"},  // an escape that does not fit is left out whole
        {"ab\ttab", "ab\\ttab"},
        {"abcdefg\tx", "abcdefg\\t"},
        {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87" "ab", "za\\xc5"},
        {"a\x01" "b\x7f" "c", "a^Ab\\x7fc"},
        {"\xff" "d\x1b", "\\xffd^["},
        {"a\\b", "a\\\\b"},
        {"ab\nc", "ab\\nc"},
    };
    for (const auto& c : cases) EXPECT_EQ(KernelListing::commandColumn(c.name), c.column) << c.name.toStdString();
}

TEST(KernelListing, LinesComeInLsofOrderForEveryHolder) {
    FakeKernelSockets kernel;
    kernel.addProcess(700, 1, 1, "node");
    kernel.addProcess(650, 1, 1, "vite", {}, 0);
    const QList<KernelSockets::Listener> listeners{{11, 1000, true, 8080}, {12, 1000, false, 3000},
                                                   {13, 0, false, 5173}, {14, 1000, false, 4000}};
    const QHash<quint64, QList<SocketOwnerCache::Holder>> holders{
        {11, {{700, 3, 1}}}, {12, {{700, 9, 1}}}, {13, {{650, 4, 1}}}, {14, {{999, 3, 1}}}};  // 999 ended
    // Lines go by pid, not by port or by the listeners' order: 650 comes before 700 although its
    // socket is third in the list. Within 700, port 8080 on descriptor 3 precedes 3000 on
    // descriptor 9. Inode 14 gives no line, since its holder 999 is unknown to the fake kernel.
    const QList<ListeningLine> expected{
        {"vite", 650, "root", "IPv4", 5173},
        {"node", 700, "user1000", "IPv6", 8080},
        {"node", 700, "user1000", "IPv4", 3000},
    };
    EXPECT_EQ(KernelListing::lines(kernel, listeners, holders), expected);
}
