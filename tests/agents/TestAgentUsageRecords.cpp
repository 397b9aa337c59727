// How Claude Code requests are told apart by their ids, including lines that lack one.
#include "agents/AgentUsageRecords.h"

#include <gtest/gtest.h>

namespace {

AgentTokens tokens(qint64 input) {
    AgentTokens t;
    t.input = input;
    return t;
}

}  // namespace

// A default string_view carries a null pointer: the key must still be built without handing it
// to memcpy (the sanitizer build stops there), and mean the same as an empty id.
TEST(AgentUsageRecords, MissingIdsAreEmptyIdsAndTheSeparatorKeepsIdsApart) {
    struct Ids {
        std::string_view message;
        std::string_view request;
    };
    const std::string_view none;
    const std::string_view empty("", 0);
    const QList<Ids> distinct = {{none, "r1"}, {"m1", none}, {none, none}, {"a", "b"}, {"ab", empty}, {empty, "ab"}};

    AgentUsageRecords records;
    const quint16 account = records.account("acct");
    const quint32 file = records.file("/logs/one.jsonl");
    for (qsizetype i = 0; i < distinct.size(); ++i)
        EXPECT_EQ(records.addClaude(account, file, distinct[i].message, distinct[i].request, 1000, tokens(10 + i)), 10 + i)
            << "case " << i;
    EXPECT_EQ(records.count(AIAgentKind::Claude), distinct.size());

    // The same request again, its ids now empty rather than missing: found, not added.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const Ids& ids = distinct[i];
        const std::string_view message = ids.message.empty() ? empty : ids.message;
        const std::string_view request = ids.request.empty() ? empty : ids.request;
        EXPECT_EQ(records.addClaude(account, file, message, request, 1000, tokens(10 + i)), 0) << "case " << i;
        const std::optional<AgentUsageRecords::Entry> found = records.claude("acct", ids.message, ids.request);
        ASSERT_TRUE(found) << "case " << i;
        EXPECT_EQ(found->tokens.input, 10 + i);
    }
    EXPECT_EQ(records.count(AIAgentKind::Claude), distinct.size());
}
