// How single Claude Code log lines change the store: request records, the turn, limit resets.
#include "AgentLogFixtures.h"
#include "agents/AgentLogStore.h"
#include "agents/ClaudeLogEntries.h"

#include <gtest/gtest.h>

using AgentLogFixtures::utc;
using Type = AgentLogEntry::Type;

namespace {
// Content and stop are pasted in as raw JSON, so a string must bring its own quotes. Extra is a
// top-level member without its comma, which is added here. The token sum is 105 plus the output: 5
// input, 100 cache read and no cache creation.
QByteArray assistant(const char* ts, qint64 output, const QString& extra = {}, const char* msg = "msg_1",
                     const QString& content = R"([{"type":"text","text":"ok"}])", const char* stop = "null") {
    return QStringLiteral(R"({"type":"assistant","timestamp":"%1","requestId":"req_1",%5"message":{"id":"%2","model":"claude-opus-4-1","content":%3,"stop_reason":%4,"usage":{"input_tokens":5,"output_tokens":%6,"cache_read_input_tokens":100,"cache_creation_input_tokens":0}}})")
        .arg(ts, msg, content, stop, extra.isEmpty() ? QString() : extra + ',')
        .arg(output)
        .toUtf8();
}
// Content is raw JSON here too, which lets tests pass a string, a block list or a bare number. The
// trailing slash in cwd must not hide the project name "shop".
QByteArray user(const char* ts, const QString& content, const QString& extra = {}) {
    return QStringLiteral(R"({"type":"user","timestamp":"%1",%3"cwd":"/home/dev/shop/","message":{"role":"user","content":%2}})")
        .arg(ts, content, extra.isEmpty() ? QString() : extra + ',')
        .toUtf8();
}

class ClaudeEntries : public ::testing::Test {
protected:
    // Lines of one test share one file state, so their order matters as it does in a log. Passing
    // live as false stands for the initial scan.
    void feed(const QByteArray& line, bool live = true) { store.handleLine(line, state, live, now); }
    const AgentLogStore::Session& session() const { return state.session; }

    AgentLogStore store{QStringLiteral("/nonexistent/.claude.json")};
    AgentLogStore::FileState state = AgentLogStore::freshFileState(AIAgentKind::Claude, "claude:default");
    // Later than the timestamps in the test lines, so a record dated with this value shows that
    // the time of the read was used.
    const QDateTime now = utc("2026-03-29T12:00:00Z");
};
}  // namespace

TEST(ClaudeUserText, IsClassifiedByItsBeginning) {
    // Only the start of the text counts: "Fix <command-x>" contains a command tag but is still a
    // prompt. Empty text is a prompt as well.
    const std::pair<const char*, Type> cases[] = {
        {"[Request interrupted by user]", Type::Interrupted},
        {"<command-name>/model</command-name>", Type::Ignored},
        {"<local-command-stdout>ok</local-command-stdout>", Type::Ignored},
        {"This session is being continued from a previous conversation", Type::Ignored},
        {"", Type::NewPrompt},
        {"Fix <command-x>", Type::NewPrompt},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(ClaudeLogEntries::classifyUserText(text).type, type) << text;
}

TEST_F(ClaudeEntries, ARequestWrittenThreeTimesCountsOnceAtItsLargestSum) {
    // Opens the turn first, since the turn's token count is checked along with the stored record.
    feed(user("2026-03-29T11:00:00Z", R"("Go")"));
    EXPECT_EQ(session().project, "shop");
    feed(assistant("2026-03-29T11:00:10Z", 10));
    EXPECT_EQ(session().turnTokens, 115);
    // Same message and request id as before, so this is another copy of one request. Its sum is 5
    // + 40 + 100 = 145 against 115 before, and only the difference reaches the turn.
    feed(assistant("2026-03-29T11:00:20Z", 40));
    feed(assistant("2026-03-29T11:00:30Z", 40));
    EXPECT_EQ(session().turnTokens, 145);  // grew by 30, not by 40 twice
    feed(assistant("2026-03-29T11:00:40Z", 1));  // a smaller later copy changes nothing
    ASSERT_EQ(store.usage().records.entries(AIAgentKind::Claude).size(), 1);
    const auto record = *store.usage().records.claude("claude:default", "msg_1", "req_1");
    EXPECT_EQ(record.tokens, (AgentTokens{5, 40, 100, 0}));
    // The date stays that of the first copy, although the largest sum arrived ten seconds later.
    EXPECT_EQ(record.date, utc("2026-03-29T11:00:10Z"));
    EXPECT_EQ(session().turnTokens, 145);
    EXPECT_EQ(session().model, "claude-opus-4-1");
}

TEST_F(ClaudeEntries, RequestsWithoutIdsOrCountsMakeNoRecord) {
    // Has 50 output tokens but neither a message id nor a request id, so there is no key to store
    // it under.
    feed(R"({"type":"assistant","timestamp":"2026-03-29T11:00:00Z","message":{"usage":{"output_tokens":50}}})");
    // Has both ids, but its counts add up to zero.
    feed(R"({"type":"assistant","timestamp":"2026-03-29T11:00:00Z","requestId":"r","message":{"id":"m","usage":{"output_tokens":0}}})");
    // Counts that are not numbers read as 0 and fractions are cut, so true, "7" and 3.9 become 0,
    // 0 and 3. A sum of 3 is enough for a record.
    feed(R"({"type":"assistant","requestId":"r2","message":{"id":"m2","usage":{"output_tokens":true,"input_tokens":"7","cache_read_input_tokens":3.9}}})");
    ASSERT_EQ(store.usage().records.entries(AIAgentKind::Claude).size(), 1);
    const auto record = *store.usage().records.claude("claude:default", "m2", "r2");
    EXPECT_EQ(record.tokens, (AgentTokens{0, 0, 3, 0}));
    EXPECT_EQ(record.date, now);  // no timestamp: the time of the read
}

TEST_F(ClaudeEntries, SideConversationsCountTokensButLeaveTheTurnAlone) {
    feed(user("2026-03-29T11:00:00Z", R"("Go")"));
    // In the main conversation an "end_turn" reply during a turn would set a finish deadline and
    // move the activity time. Here only the record and the model name are taken over.
    feed(assistant("2026-03-29T11:05:00Z", 10, R"("isSidechain":true)", "msg_side", R"([])", R"("end_turn")"));
    EXPECT_EQ(store.usage().records.entries(AIAgentKind::Claude).size(), 1);
    EXPECT_EQ(session().model, "claude-opus-4-1");
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:00:00Z"));
    EXPECT_EQ(session().turnTokens, 0);
    EXPECT_EQ(session().finishDeadline, std::nullopt);
    // An interruption inside a side conversation must not end the main turn.
    feed(user("2026-03-29T11:06:00Z", R"("[Request interrupted by user]")", R"("isSidechain":true)"));
    EXPECT_TRUE(session().isWorking);
}

TEST_F(ClaudeEntries, RepliesSetTheFinishDeadlineOnlyWhileWorking) {
    // With no turn open, a finished reply moves the activity time but sets no deadline, as there
    // is nothing to finish.
    feed(assistant("2026-03-29T10:00:00Z", 1, {}, "m0", R"([])", R"("end_turn")"));
    EXPECT_FALSE(session().isWorking);
    EXPECT_EQ(session().finishDeadline, std::nullopt);
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T10:00:00Z"));

    feed(user("2026-03-29T11:00:00Z", R"([{"type":"text","text":"Build it"}])"));
    EXPECT_TRUE(session().isWorking);
    EXPECT_TRUE(session().notifiable);
    // Replies are stamped 11:01:00. A clear end waits 3 seconds, an unclear one 45, and a tool
    // call in either the content or the stop reason means no deadline. The order matters: the
    // first tool case follows a 45-second deadline, so it also shows that a tool call clears one
    // already set.
    const std::tuple<const char*, const char*, std::optional<const char*>> replies[] = {
        {R"("end_turn")", R"([])", "2026-03-29T11:01:03Z"},
        {R"("stop_sequence")", R"([])", "2026-03-29T11:01:03Z"},
        {R"("max_tokens")", R"([])", "2026-03-29T11:01:45Z"},
        {"null", R"([])", "2026-03-29T11:01:45Z"},
        {R"("end_turn")", R"([{"type":"tool_use","id":"t","name":"Bash","input":{}}])", std::nullopt},
        {R"("tool_use")", R"([])", std::nullopt},
    };
    int n = 0;
    for (const auto& [stop, content, deadline] : replies) {
        // A fresh id for each reply keeps it from being taken as a copy of the one before. The
        // temporary byte array lives until the whole call ends, so the pointer stays valid.
        feed(assistant("2026-03-29T11:01:00Z", 1, {}, QByteArray("m" + QByteArray::number(++n)).constData(), content, stop));
        EXPECT_TRUE(session().isWorking) << stop;
        if (deadline) EXPECT_EQ(session().finishDeadline, utc(*deadline)) << stop;
        else EXPECT_EQ(session().finishDeadline, std::nullopt) << stop << content;
    }
}

TEST_F(ClaudeEntries, UserLinesMoveTheTurn) {
    feed(user("2026-03-29T11:00:00Z", R"("Go")"), false);
    EXPECT_TRUE(session().isWorking);
    EXPECT_FALSE(session().notifiable);  // the initial scan decides later
    EXPECT_EQ(session().turnStartedAt, utc("2026-03-29T11:00:00Z"));

    // Ignored texts, here a command and then a continuation notice, move the activity time to
    // 11:02 but leave the turn's start at 11:00.
    feed(user("2026-03-29T11:01:00Z", R"("<command-name>/cost</command-name>")"));
    feed(user("2026-03-29T11:02:00Z", R"("This session is being continued")"));
    EXPECT_EQ(session().turnStartedAt, utc("2026-03-29T11:00:00Z"));
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:02:00Z"));

    // A meta line is dropped entirely; unlike the ignored texts above, it does not even count as
    // activity.
    feed(user("2026-03-29T11:03:00Z", R"("secret")", R"("isMeta":true)"));
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:02:00Z"));

    feed(user("2026-03-29T11:04:00Z", R"("[Request interrupted by user for tool use]")"));
    EXPECT_FALSE(session().isWorking);
    EXPECT_EQ(session().turnStartedAt, std::nullopt);

    // A tool result starts a turn even beside text.
    feed(user("2026-03-29T11:05:00Z", R"([{"type":"text","text":"[Request interrupted"},{"type":"tool_result","tool_use_id":"t","content":"x"}])"));
    EXPECT_TRUE(session().isWorking);
    EXPECT_EQ(session().turnStartedAt, utc("2026-03-29T11:05:00Z"));

    // Content of another kind is no activity at all.
    feed(user("2026-03-29T11:06:00Z", "42"));
    // One bare string among the blocks disqualifies the whole list, even with a tool result beside
    // it.
    feed(user("2026-03-29T11:06:00Z", R"(["x",{"type":"tool_result"}])"));
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:05:00Z"));
    // A new prompt restarts the running turn.
    feed(user("2026-03-29T11:07:00Z", R"([])"));
    EXPECT_EQ(session().turnStartedAt, utc("2026-03-29T11:07:00Z"));
}

TEST_F(ClaudeEntries, UsageLimitErrorsCarryTheResetTime) {
    auto error = [&](const char* text, const char* model = "<synthetic>") {
        feed(QStringLiteral(R"({"type":"assistant","isApiErrorMessage":true,"timestamp":"2026-03-29T11:00:00Z","message":{"id":"e","model":"%2","content":[{"type":"text","text":"%1"}],"usage":{"input_tokens":0}}})")
                 .arg(text, model)
                 .toUtf8());
    };
    // Sets a real model name first, so that the check below can tell whether the synthetic one
    // replaced it.
    feed(assistant("2026-03-29T10:00:00Z", 1));
    error("Claude AI usage limit reached|abc");
    EXPECT_TRUE(store.usage().claudeLimitResetAt.isEmpty());
    EXPECT_EQ(session().model, "claude-opus-4-1");  // a synthetic model name is passed over
    // The phrase is matched without regard to case, and words after the number do not spoil it.
    error("5-hour LIMIT REACHED|1774796400 try again later");
    EXPECT_EQ(store.usage().claudeLimitResetAt.value("claude:default"), utc("2026-03-29T15:00:00Z"));
    // With two numbers the later one is used, not the 1 straight after the phrase.
    error("limit reached|1|1774800000");
    EXPECT_EQ(store.usage().claudeLimitResetAt.value("claude:default"), utc("2026-03-29T16:00:00Z"));
    // Without the limit phrase the number is not read, so the earlier reset time stays.
    error("some other failure|1774900000");
    EXPECT_EQ(store.usage().claudeLimitResetAt.value("claude:default"), utc("2026-03-29T16:00:00Z"));
}

TEST_F(ClaudeEntries, LinesOfOtherTypesOrWithoutAMessageChangeNothing) {
    // The third line has a message that is a string instead of an object, and the fourth a type
    // that is a list. Three of the four carry a timestamp, so the comparison with a fresh session
    // also proves that they do not count as activity.
    for (const char* line : {R"({"type":"summary","summary":"x","timestamp":"2026-03-29T11:00:00Z"})",
                             R"({"type":"system","timestamp":"2026-03-29T11:00:00Z","message":{"content":"x"}})",
                             R"({"type":"user","timestamp":"2026-03-29T11:00:00Z","message":"Go"})",
                             R"({"type":["user"],"message":{"content":"Go"}})"})
        feed(line);
    EXPECT_EQ(session(), AgentLogStore::Session{});
}
