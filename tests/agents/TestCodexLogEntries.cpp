// How single Codex log lines change the store: token increases, limit windows, the turn.
#include "AgentLogFixtures.h"
#include "agents/AgentLogStore.h"

#include <gtest/gtest.h>

using AgentLogFixtures::utc;

namespace {
QByteArray event(const char* ts, const QString& payload) {
    return QStringLiteral(R"({"timestamp":"%1","type":"event_msg","payload":%2})").arg(ts, payload).toUtf8();
}
// Extra lands inside the payload, next to "info", and must bring its own leading comma.
QByteArray totals(const char* ts, const QString& usage, const QString& extra = {}) {
    return event(ts, QStringLiteral(R"({"type":"token_count","info":{"total_token_usage":%1}%2})").arg(usage, extra));
}

class CodexEntries : public ::testing::Test {
protected:
    // Passes on the finished turn when a line completes one, and nothing otherwise. The shared
    // state carries the last running total from line to line, so the order of calls matters.
    std::optional<AgentFinishedTurn> feed(const QByteArray& line, bool live = true) {
        return store.handleLine(line, state, live, now);
    }
    // One sum per stored record, in the store's order, so a test can compare the increases as a
    // plain list.
    QList<qint64> recordSums() const {
        QList<qint64> sums;
        for (const auto& r : store.usage().records.entries(AIAgentKind::Codex)) sums.append(r.tokens.sum());
        return sums;
    }
    const AgentLogStore::Session& session() const { return state.session; }

    AgentLogStore store{QStringLiteral("/nonexistent/.claude.json")};
    AgentLogStore::FileState state = AgentLogStore::freshFileState(AIAgentKind::Codex, "codex:default");
    const QDateTime now = utc("2026-03-29T12:00:00Z");
};
}  // namespace

TEST_F(CodexEntries, CumulativeTotalsBecomeIncreases) {
    // The repeated 250 adds nothing. The drop to 200 adds nothing either but becomes the new base,
    // so 300 counts as 100 more; against the old base of 250 it would be 50.
    for (int total : {100, 250, 250, 200, 300})
        feed(totals("2026-03-29T11:00:00Z", QStringLiteral(R"({"total_tokens":%1})").arg(total)));
    EXPECT_EQ(recordSums(), (QList<qint64>{100, 150, 100}));
}

TEST_F(CodexEntries, FreshInputIsTheTotalLessOutputAndCache) {
    struct Case { const char* usage; AgentTokens want; };
    // The first case gives 1200 - 200 - 700 = 300 and passes over input_tokens. The second would
    // be -100 and is held at 0. Without a total, the third takes both cache counts from the input:
    // 900 - 100 - 300 = 500. A total of 0 counts as absent, so the fourth uses the input of 40,
    // and the quoted "9" reads as 0.
    const Case cases[] = {
        {R"({"total_tokens":1200,"output_tokens":200,"cached_input_tokens":700,"cache_write_input_tokens":0,"input_tokens":5})", {300, 200, 700, 0}},
        {R"({"total_tokens":1200,"output_tokens":200,"cached_input_tokens":1100})", {0, 200, 1100, 0}},
        {R"({"input_tokens":900,"output_tokens":50,"cached_input_tokens":100,"cache_write_input_tokens":300})", {500, 50, 100, 300}},
        {R"({"total_tokens":0,"input_tokens":40,"output_tokens":"9"})", {40, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Clears the previous total so that each case is read like the first count in a file.
        state.codexTotal.reset();
        feed(totals("2026-03-29T11:00:00Z", c.usage));
        EXPECT_EQ(state.codexTotal, c.want) << c.usage;
    }
}

TEST_F(CodexEntries, LimitWindowsKeepTheNewestObservation) {
    // The two windows give their reset in different forms: 60 seconds after the line, and an
    // absolute time in epoch seconds. The fractional window length is cut to whole minutes.
    feed(totals("2026-03-29T11:00:00Z", R"({"total_tokens":10})",
                R"(,"rate_limits":{"plan_type":"pro","primary":{"used_percent":12.5,"window_minutes":300,"resets_in_seconds":60},"secondary":{"used_percent":40,"window_minutes":10080.9,"resets_at":1775120400}})"));
    // A copy taken at this moment, so it has to be fetched again after later lines.
    auto windows = store.usage().codexLimits.value("codex:default");
    EXPECT_EQ(windows["primary"].resetsAt, utc("2026-03-29T11:01:00Z"));  // from the line's time, not the read's
    EXPECT_EQ(windows["primary"].usedPercent, 12.5);
    EXPECT_EQ(windows["secondary"].windowMinutes, 10080);
    EXPECT_EQ(windows["secondary"].resetsAt, utc("2026-04-02T09:00:00Z"));
    EXPECT_EQ(store.usage().codexPlans.value("codex:default"), "pro");

    // An older line still adds its tokens but leaves the newer window.
    feed(event("2026-03-29T10:00:00Z", R"({"type":"token_count","info":{"total_token_usage":{"total_tokens":25}},"rate_limits":{"primary":{"used_percent":99,"window_minutes":300,"resets_at":"2026-03-29T15:00:00+02:00"}}})"));
    EXPECT_EQ(store.usage().codexLimits.value("codex:default")["primary"].usedPercent, 12.5);
    EXPECT_EQ(recordSums(), (QList<qint64>{10, 15}));

    // Without "info" the limits still change; without any reset key there is no reset time.
    feed(event("2026-03-29T11:30:00Z", R"({"type":"token_count","info":null,"rate_limits":{"primary":{"used_percent":"high","window_minutes":300}}})"));
    windows = store.usage().codexLimits.value("codex:default");
    EXPECT_EQ(windows["primary"].usedPercent, 0);
    EXPECT_EQ(windows["primary"].resetsAt, std::nullopt);
    EXPECT_EQ(windows["primary"].observedAt, utc("2026-03-29T11:30:00Z"));
}

TEST_F(CodexEntries, TurnsStartAndCompleteFromTheLog) {
    // Names the project and model but is no activity, so the session keeps its initial distant
    // time.
    feed(R"({"timestamp":"2026-03-29T10:59:00Z","type":"session_meta","payload":{"cwd":"/home/dev/api","model":"gpt-5"}})");
    EXPECT_EQ(session().project, "api");
    EXPECT_EQ(session().model, "gpt-5");
    EXPECT_EQ(session().lastActivity, AgentLogFileState::distantPast());

    // The start given in the payload, 11:00:00, wins over the line's own 11:00:05, for the
    // activity time as well.
    feed(event("2026-03-29T11:00:05Z", R"({"type":"task_started","started_at":1774782000})"));
    EXPECT_EQ(session().turnStartedAt, utc("2026-03-29T11:00:00Z"));
    feed(event("2026-03-29T11:00:06Z", R"({"type":"user_message","message":"go"})"));
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:00:00Z"));  // a prompt inside a turn is not activity
    feed(totals("2026-03-29T11:00:07Z", R"({"total_tokens":500})"));
    feed(R"({"timestamp":"2026-03-29T11:00:08Z","type":"response_item","payload":{"type":"local_shell_call"}})");
    // The total rises from 500 to 800, so the turn gains 300 and stands at 800. The shell call in
    // between does not restart the count.
    feed(totals("2026-03-29T11:00:09Z", R"({"total_tokens":800})"));
    EXPECT_EQ(session().turnTokens, 800);
    // The reported 90500 ms wins over the 90 seconds between start and finish, which is why 90.5
    // is expected. The result keeps its 800 tokens although the session's own count is cleared.
    const auto turn = feed(event("2026-03-29T11:01:30Z", R"({"type":"task_complete","duration_ms":90500})"));
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->duration, 90.5);
    EXPECT_EQ(turn->tokens, 800);
    EXPECT_EQ(turn->project, "api");
    EXPECT_EQ(turn->finishedAt, utc("2026-03-29T11:01:30Z"));
    EXPECT_FALSE(session().isWorking);
    EXPECT_EQ(session().turnTokens, 0);

    // Idle: a completion changes only the activity time.
    EXPECT_FALSE(feed(event("2026-03-29T11:02:00Z", R"({"type":"task_complete"})")));
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:02:00Z"));

    // A prompt starts a turn; without a reported length the duration is measured.
    feed(event("2026-03-29T11:10:00Z", R"({"type":"user_message"})"));
    feed(totals("2026-03-29T11:10:01Z", R"({"total_tokens":900})"));
    // Drops the 100 tokens gained since the prompt and moves the start to 11:10:30. Completion at
    // 11:12:00 therefore gives 90 seconds; measured from the prompt it would be 120.
    feed(event("2026-03-29T11:10:30Z", R"({"type":"task_started"})"));  // restarts the turn
    EXPECT_EQ(session().turnTokens, 0);
    const auto second = feed(event("2026-03-29T11:12:00Z", R"({"type":"task_complete"})"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->duration, 90);
}

TEST_F(CodexEntries, ScannedAbortedAndUnknownLinesAnnounceNothing) {
    feed(event("2026-03-29T11:00:00Z", R"({"type":"task_started"})"), false);
    // A completion met during the scan returns no finished turn, so old logs do not announce turns
    // that ended long ago.
    EXPECT_FALSE(feed(event("2026-03-29T11:01:00Z", R"({"type":"task_complete"})"), false));

    // Live tool output is enough to leave the session working and allowed to notify, although the
    // start above was only scanned.
    feed(R"({"timestamp":"2026-03-29T11:02:00Z","type":"response_item","payload":{"type":"function_call_output"}})");
    EXPECT_TRUE(session().isWorking);
    EXPECT_TRUE(session().notifiable);
    feed(event("2026-03-29T11:03:00Z", R"({"type":"turn_aborted"})"));
    EXPECT_FALSE(session().isWorking);
    // The abort has already closed the turn, so a late completion has nothing to report.
    EXPECT_FALSE(feed(event("2026-03-29T11:04:00Z", R"({"type":"task_complete"})")));

    feed(R"({"timestamp":"2026-03-29T11:05:00Z","type":"response_item","payload":{"type":"reasoning"}})");
    // A payload that is not an object still counts as activity when the line's type is known,
    // which is why the time moves to 11:06.
    feed(R"({"timestamp":"2026-03-29T11:06:00Z","type":"event_msg","payload":[]})");
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:06:00Z"));
    EXPECT_FALSE(session().isWorking);
    feed(R"({"timestamp":"2026-03-29T11:07:00Z","type":"compacted","payload":{}})");
    // The type inside the payload does not help when the line itself has none: no turn starts and
    // the activity time stays.
    feed(R"({"timestamp":"2026-03-29T11:08:00Z","payload":{"type":"task_started"}})");
    EXPECT_EQ(session().lastActivity, utc("2026-03-29T11:06:00Z"));
}
