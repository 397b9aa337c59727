// The store's read-out and clock rules: sums by day and week, limits, accounts, sessions,
// the five-hour block, the quiet check and the limits cached in Claude Code's configuration.
#include "AgentLogFixtures.h"
#include "agents/AgentLogStore.h"

#include <QtConcurrent>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AgentLogFixtures;

namespace {
const QTimeZone kWarsaw("Europe/Warsaw");

// A Codex line carries the running total of its file, not the size of one request, so a record is
// the difference from the total before it. The closing newline matters: a line without one counts
// as still being written.
QByteArray codexTotalAt(const QDateTime& t, qint64 total) {
    return QStringLiteral(R"({"timestamp":"%1","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":%2}}}})")
               .arg(t.toString(Qt::ISODateWithMs))
               .arg(total)
               .toUtf8() + '\n';
}
// All three values go into one arg() call, which fills the placeholders in a single pass, so a
// percent sign inside the body is not taken for a placeholder. The last part of cwd is what the
// tests later expect as the project, "proj".
QByteArray claudeLine(const QDateTime& t, const char* type, const char* body) {
    return QStringLiteral(R"({"type":"%1","timestamp":"%2","cwd":"/w/proj",%3})")
               .arg(type, t.toString(Qt::ISODateWithMs), body)
               .toUtf8() + '\n';
}
// A user line opens a turn; its time becomes the turn's start.
QByteArray userLine(const QDateTime& t) { return claudeLine(t, "user", R"("message":{"content":"go"})"); }
// The request id is built from the message id, so two lines with the same id are the same request
// written again. Only output tokens are given, which makes the record's sum equal to the output
// argument. The default stop reason starts the three-second wait for the turn's end; "tool_use"
// leaves the turn running.
QByteArray assistantLine(const QDateTime& t, const char* id, int output, const char* stop = "end_turn") {
    // The pointer from constData() belongs to a temporary that lives until this full expression
    // ends, so claudeLine has to be done with it before it returns.
    return claudeLine(t, "assistant",
                      QStringLiteral(R"("requestId":"r%1","message":{"id":"%1","stop_reason":"%2","usage":{"output_tokens":%3}})")
                          .arg(id, stop)
                          .arg(output)
                          .toUtf8()
                          .constData());
}

// Drives the store directly on the test's own thread, so each call has taken effect when it
// returns. The first scan runs over folders that are still empty; what a test writes afterwards
// reaches the store through ingest as live lines.
class UsageState : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the scan, since the start of today depends on the zone.
        store.setTimeZone(kWarsaw);
        base = dir.path();
        configPath = base + "/claude/.claude.json";
        // Tests rely on these positions: index 0 is the Claude Code account, index 1 the Codex
        // one.
        accounts = {
            AgentAccount{"claude:default", AIAgentKind::Claude, base + "/claude", true, false, {base + "/claude/projects"}, configPath, "Claude Code"},
            AgentAccount{"codex:default", AIAgentKind::Codex, base + "/codex", true, false, {base + "/codex/sessions"}, std::nullopt, "Codex"},
        };
        scan();
    }
    // Called again by tests that change the accounts, because the store learns of them only
    // through a scan.
    void scan() {
        QList<AgentLogRoot> roots;
        for (const auto& a : accounts)
            for (const auto& r : a.logRoots) roots.append({a.kind, r, a.id});
        store.scanInitial(roots, accounts, now);
    }
    QString codexLog(const char* name = "a.jsonl") { return base + "/codex/sessions/" + name; }
    QString claudeLog(const char* name = "a.jsonl") { return base + "/claude/projects/p/" + name; }
    // Codex records of the given sizes at the given times, in one file.
    void codexRecords(const QList<QPair<QDateTime, qint64>>& records) {
        QByteArray bytes;
        qint64 total = 0;
        // Sizes are added up into running totals: records of 10 and 100 are written as 10 and 110,
        // and the store has to get 10 and 100 back.
        for (const auto& [t, n] : records) bytes += codexTotalAt(t, total += n);
        writeFile(codexLog(), bytes);
        store.ingest({codexLog()}, now);
    }

    QTemporaryDir dir;
    QString base, configPath;
    QList<AgentAccount> accounts;
    AgentLogStore store{QStringLiteral("/nonexistent/.claude.json")};
    // Sunday of the spring clock change: today began at 23:00 UTC.
    const QDateTime now = utc("2026-03-29T12:00:00Z");
};
}  // namespace

TEST(FiveHourBlock, OpensAtTheClockHourAndFollowsTheRecords) {
    const QTimeZone zone = QTimeZone::utc();
    auto at = [](const char* hm) { return QDateTime(QDate(2026, 3, 10), QTime::fromString(hm, "hh:mm"), Qt::UTC); };
    struct Case { QList<QPair<QDateTime, qint64>> pairs; QDateTime now; std::optional<AgentBlock> want; };
    // A block starts at the full hour of its first record and runs five hours, end excluded: 14:37
    // opens 14:00 to 19:00, so at 19:00 it is over and a record at 19:00 opens the next one. In
    // the eighth row 09:10 opens 09:00 to 14:00, which takes in 13:00, and 16:30 starts afresh
    // with 100 alone. The fifth row is out of order: taken unsorted, 18:59 would open a block
    // still running at 19:30.
    const Case cases[] = {
        {{}, at("12:00"), std::nullopt},
        {{{at("01:59"), 5}}, at("12:00"), std::nullopt},
        {{{at("14:37"), 1200}}, at("15:10"), AgentBlock{at("14:00"), at("19:00"), 1200}},
        {{{at("14:37"), 1200}}, at("19:00"), std::nullopt},
        {{{at("18:59"), 1}, {at("14:37"), 1200}}, at("19:30"), std::nullopt},
        {{{at("14:37"), 1200}, {at("18:59"), 1}}, at("18:59"), AgentBlock{at("14:00"), at("19:00"), 1201}},
        {{{at("14:37"), 1200}, {at("19:00"), 7}}, at("19:10"), AgentBlock{at("19:00"), at("19:00").addSecs(18000), 7}},
        {{{at("09:10"), 1}, {at("13:00"), 10}, {at("16:30"), 100}}, at("17:00"), AgentBlock{at("16:00"), at("21:00"), 100}},
        {{{at("13:30"), 4}}, at("12:00"), AgentBlock{at("13:00"), at("18:00"), 4}},  // a record from the future
    };
    for (const auto& c : cases) EXPECT_EQ(AgentUsageState::currentBlock(c.pairs, c.now, zone), c.want) << c.now.toString().toStdString();

    // The repeated hour of the autumn change, and a zone half an hour off UTC.
    const QDateTime repeated = utc("2026-10-25T01:30:00Z");  // 02:30 for the second time in Warsaw
    // 01:30 UTC is the second 02:30, whose hour began at 01:00 UTC. Rebuilding 02:00 from the wall
    // clock could land on the first one, at 00:00 UTC.
    EXPECT_EQ(AgentUsageState::currentBlock({{repeated, 1}}, repeated, kWarsaw)->start, utc("2026-10-25T01:00:00Z"));
    const QDateTime india = utc("2026-03-10T05:15:00Z");
    // 05:15 UTC is 10:45 in Kolkata, so the block opens at 10:00 local time, 04:30 UTC. Cutting to
    // the UTC hour would give 05:00.
    EXPECT_EQ(AgentUsageState::currentBlock({{india, 1}}, india, QTimeZone("Asia/Kolkata"))->start, utc("2026-03-10T04:30:00Z"));
}

TEST_F(UsageState, EmptyStoreGivesTheEmptySnapshot) {
    AgentLogStore empty;
    empty.scanInitial({}, {}, now);
    const auto state = empty.state(now);
    EXPECT_EQ(state.snapshot, AgentUsageSnapshot{});
    // With no turn running there is nothing to wait for, so no check time is given at all.
    EXPECT_EQ(state.nextQuietCheck, std::nullopt);
}

TEST_F(UsageState, TodayIsTheLocalDayAndTheWeekTheLastSevenTimes24Hours) {
    codexRecords({
        {utc("2026-03-21T11:59:59Z"), 1},       // older than the eight days: dropped
        {utc("2026-03-21T12:00:00Z"), 10},      // exactly eight days: kept, outside the week
        {utc("2026-03-22T12:00:00Z"), 100},     // exactly seven days: in the week
        {utc("2026-03-28T22:59:00Z"), 1000},    // 23:59 yesterday in Warsaw
        {utc("2026-03-28T23:00:00Z"), 10000},   // 00:00 today
        {utc("2026-03-29T13:00:00Z"), 100000},  // ahead of now still counts
    });
    const auto s = store.state(now).snapshot;
    // 10000 + 100000: the record at local midnight belongs to today, the one a minute earlier does
    // not.
    EXPECT_EQ(s.today.value(AIAgentKind::Codex).sum(), 110000);
    // 100 + 1000 + 10000 + 100000: the record exactly seven days old is still inside.
    EXPECT_EQ(s.week.value(AIAgentKind::Codex).sum(), 111100);
    // An agent without records has no key, rather than a key with zero counts.
    EXPECT_FALSE(s.today.contains(AIAgentKind::Claude));
    ASSERT_EQ(s.accounts.size(), 2);
    EXPECT_EQ(s.accounts[1].id, "codex:default");
    EXPECT_EQ(s.accounts[1].today.sum(), 110000);
    // The store holds more than the week it reports; only the record past eight days is gone.
    QList<qint64> kept;
    for (const auto& r : store.usage().records.entries(AIAgentKind::Codex)) kept.append(r.tokens.sum());
    EXPECT_EQ(kept, (QList<qint64>{10, 100, 1000, 10000, 100000}));
}

TEST_F(UsageState, LimitsAreCurrentAndOrderedByWindow) {
    // The weekly window comes first in the line and resets one second after now; the five-hour one
    // resets exactly at now. Together they test both the ordering and the moment a limit expires.
    writeFile(codexLog(), QStringLiteral(R"({"timestamp":"2026-03-29T11:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":80,"window_minutes":10080,"resets_at":1774785601},"secondary":{"used_percent":70,"window_minutes":300,"resets_at":1774785600}}}})").toUtf8() + '\n');
    store.ingest({codexLog()}, now);
    // For Claude Code the reset time stands in the text of an API error, as epoch seconds after
    // the bar; here it is exactly now.
    writeFile(claudeLog(), claudeLine(now.addSecs(-60), "assistant",
                                      R"("isApiErrorMessage":true,"message":{"content":[{"type":"text","text":"limit reached|1774785600"}]})"));
    store.ingest({claudeLog()}, now);
    const auto s = store.state(now).snapshot;
    ASSERT_EQ(s.codexLimits.size(), 2);
    EXPECT_EQ(s.codexLimits[0].windowMinutes, 300);  // reset at now: shown empty
    // The line said 70 percent, but that window has reset, so the old figure no longer holds and
    // there is no reset time to show.
    EXPECT_EQ(s.codexLimits[0].usedPercent, 0);
    EXPECT_EQ(s.codexLimits[0].resetsAt, std::nullopt);
    EXPECT_EQ(s.codexLimits[1].usedPercent, 80);
    EXPECT_EQ(s.codexLimits[1].resetsAt, now.addSecs(1));
    // The store keeps the time it read; dropping a reset that has passed is left to the read-out,
    // which depends on the clock.
    EXPECT_EQ(store.usage().claudeLimitResetAt.value("claude:default"), now);
    EXPECT_EQ(s.claudeLimitResetAt, std::nullopt);  // a reset at now has passed
    EXPECT_TRUE(s.claudeLimits.isEmpty());           // Codex limits never stand in for Claude's
}

TEST_F(UsageState, AccountsAreOrderedByKindDefaultFirstThenNaturalName) {
    // Added out of order on purpose: "Work 10" comes before "Work 2", as plain text comparison
    // would also put it, and "Alpha" comes last.
    accounts += {
        AgentAccount{"claude:/w10", AIAgentKind::Claude, "/w10", false, true, {}, std::nullopt, "Work 10"},
        AgentAccount{"claude:/w2", AIAgentKind::Claude, "/w2", false, true, {}, std::nullopt, "Work 2"},
        AgentAccount{"claude:/a", AIAgentKind::Claude, "/a", false, true, {}, std::nullopt, "Alpha"},
    };
    // The default account gets a name that sorts last, so it can only lead its agent by being the
    // default.
    accounts[0].defaultName = "Zulu";
    scan();
    QStringList names;
    for (const auto& a : store.state(now).snapshot.accounts) names.append(a.name);
    EXPECT_EQ(names, (QStringList{"Zulu", "Alpha", "Work 2", "Work 10", "Codex"}));
}

TEST_F(UsageState, AntigravityAccountsWithOneEmailMerge) {
    accounts += {
        AgentAccount{"gemini:default", AIAgentKind::Gemini, "/g", true, false, {}, std::nullopt, "A"},
        AgentAccount{"gemini:/home/dev/g2", AIAgentKind::Gemini, "/home/dev/g2", false, true, {}, std::nullopt, "B"},
        AgentAccount{"gemini:/x", AIAgentKind::Gemini, "/x", false, true, {}, std::nullopt, "X"},
        AgentAccount{"gemini:/y", AIAgentKind::Gemini, "/y", false, true, {}, std::nullopt, "Y"},
    };
    scan();
    // Only the default account's quota carries a plan and a limit; the second account's has just
    // the same address. The merged account must therefore take its figures from the first.
    AgentRateLimit pro{"pro", 300, 10, std::nullopt, now, QString("Pro")};
    store.setGeminiQuota("gemini:default", {QString("AI Pro"), {pro}, QString("me@example.com"), std::nullopt});
    store.setGeminiQuota("gemini:/home/dev/g2", {std::nullopt, {}, QString("me@example.com"), std::nullopt});
    // Quiet for two hours but still running, so it has to be listed although the hour for idle
    // sessions is long over.
    store.setGeminiConversation("c1", {"gemini:default", "site", true, now.addSecs(-7200), now.addSecs(-7300), false});
    store.setGeminiConversation("c2", {"gemini:/home/dev/g2", "api", false, now.addSecs(-60), std::nullopt, false});
    store.markGeminiFound("gemini:default");
    const auto s = store.state(now).snapshot;
    QStringList ids;
    for (const auto& a : s.accounts) ids.append(a.id);
    // The merged account goes by the second account's id but the default one's name, "A". The
    // accounts without an address stay apart: two missing addresses are not a match.
    EXPECT_EQ(ids, (QStringList{"claude:default", "codex:default", "gemini:/home/dev/g2", "gemini:/x", "gemini:/y"}));
    const auto merged = s.accounts[2];
    EXPECT_EQ(merged.name, "A");
    // One conversation from each of the two accounts, both last changed today.
    EXPECT_EQ(merged.conversationsToday, 2);
    EXPECT_EQ(merged.limits, QList<AgentRateLimit>{pro});
    EXPECT_EQ(merged.plan, "AI Pro");
    EXPECT_EQ(s.geminiConversationsToday, 2);
    EXPECT_EQ(s.geminiPlan, "AI Pro");
    EXPECT_TRUE(s.foundLogs.contains(AIAgentKind::Gemini));
    ASSERT_EQ(s.sessions.size(), 2);
    EXPECT_EQ(s.sessions[0].id, "c2");  // newest first
    // This conversation was stored under gemini:default. Its session has to carry the merged id,
    // or looking up the working project by account would miss it.
    EXPECT_EQ(s.sessions[1].accountID, "gemini:/home/dev/g2");
    EXPECT_EQ(s.sessions[1].turnStartedAt, now.addSecs(-7300));  // working however old
    EXPECT_EQ(s.workingProject("gemini:/home/dev/g2"), "site");
}

TEST_F(UsageState, SessionsShowWhileWorkingOrForAnHour) {
    // One second short of the hour is still listed, exactly an hour is not.
    for (const auto& [name, idle] : {std::pair{"a.jsonl", 3599}, {"b.jsonl", 3600}})
        writeFile(claudeLog(name), assistantLine(now.addSecs(-idle), name, 1));
    store.ingest({claudeLog("a.jsonl"), claudeLog("b.jsonl")}, now);
    const auto s = store.state(now).snapshot;
    ASSERT_EQ(s.sessions.size(), 1);
    // A session read from a log has the log's path as its id.
    EXPECT_EQ(s.sessions[0].id, claudeLog("a.jsonl"));
    EXPECT_EQ(s.sessions[0].project, "proj");
    EXPECT_EQ(s.foundLogs, QSet<AIAgentKind>{AIAgentKind::Claude});
}

TEST_F(UsageState, QuietCheckEndsDueTurnsAtTheirLastActivity) {
    const QString path = claudeLog();
    // One turn of two requests: it opens 60 seconds back, uses a tool, and ends with a reply at
    // now. The reply's "end_turn" sets the deadline three seconds later.
    writeFile(path, userLine(now.addSecs(-60)) + assistantLine(now.addSecs(-60), "m1", 5, "tool_use") + assistantLine(now, "m2", 7));
    EXPECT_TRUE(store.ingest({path}, now).isEmpty());
    EXPECT_EQ(store.state(now).nextQuietCheck, now.addSecs(3));
    // One millisecond short of the deadline the turn must stay open, since more activity could
    // still arrive.
    EXPECT_TRUE(store.resolveQuiet(now.addMSecs(2999)).isEmpty());
    const auto turns = store.resolveQuiet(now.addSecs(3));
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].startedAt, now.addSecs(-60));
    // The end is the last activity, not the moment of the check three seconds later, so the
    // duration is 60 and not 63. The tokens are 5 + 7 from the two requests.
    EXPECT_EQ(turns[0].finishedAt, now);
    EXPECT_EQ(turns[0].duration, 60);
    EXPECT_EQ(turns[0].tokens, 12);
    EXPECT_EQ(turns[0].project, "proj");
    EXPECT_EQ(turns[0].accountName, std::nullopt);  // the only Claude Code account
    EXPECT_FALSE(store.files()[path].session.isWorking);
    // Once the turn has ended no check is pending, so a timer set from this value would stop.
    EXPECT_EQ(store.state(now.addSecs(3)).nextQuietCheck, std::nullopt);
}

TEST_F(UsageState, QuietCheckStopsSilentTurnsWithoutAnnouncing) {
    const QString quiet = claudeLog("quiet.jsonl"), scanned = claudeLog("scanned.jsonl");
    // A tool call gives no short deadline, so this turn can end only through the half-hour idle
    // limit counted from its last activity.
    writeFile(quiet, userLine(now) + assistantLine(now, "q", 9, "tool_use"));
    writeFile(scanned, userLine(now) + assistantLine(now, "s", 4));
    store.ingest({quiet}, now);
    store.read(scanned, AIAgentKind::Claude, "claude:default", false, true, now);  // not live: never announced
    // Last changed 1801 seconds ago, one second beyond the 1800 allowed, so it is already due at
    // the first check.
    store.setGeminiConversation("g", {"gemini:default", "x", true, now.addSecs(-1801), std::nullopt, true});
    EXPECT_EQ(store.state(now).nextQuietCheck, now.addSecs(-1));  // the conversation's idle limit
    EXPECT_TRUE(store.resolveQuiet(now).isEmpty());
    // With the conversation stopped, the next time due is the scanned log's three-second deadline.
    EXPECT_EQ(store.state(now).nextQuietCheck, now.addSecs(3));

    EXPECT_TRUE(store.resolveQuiet(now.addSecs(1800)).isEmpty());  // also ends the scanned turn, silently
    // At exactly 1800 seconds of silence the turn still runs: the idle limit has to be passed,
    // whereas the three-second deadline only has to be reached.
    EXPECT_TRUE(store.files()[quiet].session.isWorking);
    EXPECT_FALSE(store.files()[scanned].session.isWorking);
    EXPECT_EQ(store.state(now.addSecs(1800)).nextQuietCheck, now.addSecs(1800));
    EXPECT_TRUE(store.resolveQuiet(now.addSecs(1801)).isEmpty());
    const auto session = store.files()[quiet].session;
    EXPECT_FALSE(session.isWorking);
    // Stopping for silence clears the start but keeps the tokens counted so far, so the session
    // still shows its 9.
    EXPECT_EQ(session.turnStartedAt, std::nullopt);
    EXPECT_EQ(session.turnTokens, 9);
    // Both logs have been quiet for 1801 seconds, inside the hour. The conversation has been quiet
    // for 1801 + 1801 = 3602 seconds and is no longer listed.
    EXPECT_EQ(store.state(now.addSecs(1801)).snapshot.sessions.size(), 2);
}

TEST_F(UsageState, ClaudeLimitsComeFromTheCachedUtilization) {
    // The modification time is set by hand because the store compares it to decide whether the
    // file needs decoding; the clock of the file system would make that depend on the test's
    // speed.
    auto config = [&](const QByteArray& json, const QDateTime& modified) {
        writeFile(configPath, json);
        setModified(configPath, modified);
    };
    // The second limit has a number where the reset time should be text: the limit stays and only
    // its reset time is lost.
    config(R"({"oauthAccount":{"emailAddress":"dev@example.com"},"cachedUsageUtilization":{"fetchedAtMs":500,"utilization":{"five_hour":{"utilization":87.5,"resets_at":"2026-03-29T14:00:00Z"},"seven_day":{"utilization":12,"resets_at":7}}}})",
           now.addSecs(-100));
    scan();  // forced read
    // A copy, so it keeps showing this read while the store moves on.
    auto quota = store.usage().claudeQuotas.value("claude:default");
    ASSERT_EQ(quota.limits.size(), 2);
    EXPECT_EQ(quota.limits[0].usedPercent, 87.5);
    EXPECT_EQ(quota.limits[0].resetsAt, utc("2026-03-29T14:00:00Z"));
    EXPECT_EQ(quota.limits[1].resetsAt, std::nullopt);
    // The time comes from fetchedAtMs in the file, not from the clock of the read.
    EXPECT_EQ(quota.updatedAt, QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
    auto s = store.state(now).snapshot;
    EXPECT_EQ(s.claudeLimits, quota.limits);
    EXPECT_EQ(s.accounts[0].detail, "dev@example.com");
    EXPECT_EQ(s.claudeQuotaUpdatedAt, quota.updatedAt);

    // Throttled for 10 s unless forced; an unchanged file is never decoded again.
    config(R"({"oauthAccount":{"emailAddress":""},"cachedUsageUtilization":{"utilization":{"five_hour":{"utilization":5}}}})", now.addSecs(-50));
    // 9.9 seconds after the scan's read, so the new content is not looked at yet and the two old
    // limits remain.
    store.refreshClaudeQuota("claude:default", now.addMSecs(9900), false);
    EXPECT_EQ(store.usage().claudeQuotas.value("claude:default").limits.size(), 2);
    // Puts back the date of the first read. The forced call gets past the throttle, but equal
    // dates mean the file is taken as unchanged, and the single new limit stays unseen.
    setModified(configPath, now.addSecs(-100));
    store.refreshClaudeQuota("claude:default", now.addSecs(20), true);
    EXPECT_EQ(store.usage().claudeQuotas.value("claude:default").limits.size(), 2);
    setModified(configPath, now.addSecs(-50));
    // Ten seconds after the forced call, which is just enough for an unforced one. The date now
    // differs, so the file is decoded.
    store.refreshClaudeQuota("claude:default", now.addSecs(30), false);
    quota = store.usage().claudeQuotas.value("claude:default");
    ASSERT_EQ(quota.limits.size(), 1);
    // This file names no fetch time, so the time of the read stands in for it.
    EXPECT_EQ(quota.updatedAt, now.addSecs(30));
    EXPECT_EQ(store.usage().accountMeta.value("claude:default").detail, "dev@example.com");  // "" clears nothing

    // Broken or partial files keep the last limits; an empty utilization clears them.
    for (const QByteArray& json : {QByteArray("{not json"), QByteArray("[]"), QByteArray(R"({"cachedUsageUtilization":{}})")}) {
        config(json, quota.fileDate->addSecs(1));
        store.refreshClaudeQuota("claude:default", now.addSecs(60), true);
        EXPECT_EQ(store.usage().claudeQuotas.value("claude:default").limits.size(), 1) << json.constData();
    }
    // An empty utilization object is a valid answer saying there are no limits, unlike a missing
    // one, so it replaces what was held and moves the update time.
    config(R"({"cachedUsageUtilization":{"utilization":{}}})", now.addSecs(-5));
    store.refreshClaudeQuota("claude:default", now.addSecs(70), true);
    EXPECT_TRUE(store.usage().claudeQuotas.value("claude:default").limits.isEmpty());
    EXPECT_EQ(store.usage().claudeQuotas.value("claude:default").updatedAt, now.addSecs(70));
    QFile::remove(configPath);
    store.refreshClaudeQuota("claude:default", now.addSecs(80), true);
    // A file that has gone leaves the quota as it was, including its time.
    EXPECT_EQ(store.usage().claudeQuotas.value("claude:default").updatedAt, now.addSecs(70));
}

TEST_F(UsageState, AConfigurationFileThatIsAFifoIsSkippedWithoutBlocking) {
    // Nothing has written a configuration yet, so the folder for the fifo has to be made first.
    QDir().mkpath(base + "/claude");
    ASSERT_EQ(::mkfifo(QFile::encodeName(configPath).constData(), 0600), 0);
    // Off the main thread, so that a read blocking on the fifo fails the test instead of hanging it.
    auto done = QtConcurrent::run([&] { store.refreshClaudeQuota("claude:default", now.addSecs(60), true); });
    const bool finished = waitUntil([&] { return done.isFinished(); }, 10000);
    if (!finished) {
        // Let the blocked reader go: a writer opens the fifo and leaves at once.
        const int writer = ::open(QFile::encodeName(configPath).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        // The call holds references to the store and this fixture, so the test may not leave while
        // it still runs.
        done.waitForFinished();
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(store.usage().claudeQuotas.value("claude:default").limits.isEmpty());
}

TEST_F(UsageState, TurnsNameTheirAccountOnlyBesideAnotherOfTheSameAgent) {
    // With one Codex account there is nothing to tell apart, so no name is given.
    EXPECT_EQ(store.usage().displayName("codex:default"), std::nullopt);
    accounts.append(AgentAccount{"codex:/work", AIAgentKind::Codex, "/work", false, true, {}, std::nullopt, "work"});
    // The new account counts only once the store has been told of it.
    scan();
    store.setAccountDetail("codex:default", QString("me@example.com"));
    EXPECT_EQ(store.usage().displayName("codex:default"), "Codex \u00B7 me@example.com");
    // No detail is known for this account, so its name stands without the dot.
    EXPECT_EQ(store.usage().displayName("codex:/work"), "work");
    // Accounts are counted per agent: a second Codex account does not make the Claude Code one
    // ambiguous.
    EXPECT_EQ(store.usage().displayName("claude:default"), std::nullopt);
    EXPECT_EQ(store.usage().displayName("nobody"), std::nullopt);
}

TEST_F(UsageState, RunningTotalsAgreeWithARecountWhileRecordsComeAndGoAndTheClockMoves) {
    // Sums counted afresh from the records the store holds.
    auto recount = [&](const QDateTime& at, QHash<AIAgentKind, AgentTokens>& today, QHash<AIAgentKind, AgentTokens>& week) {
        // Midnight is taken in Warsaw and then turned into UTC. On the day of the clock change
        // that is 23:00 UTC of the day before.
        const QDateTime todayStart = at.toTimeZone(kWarsaw).date().startOfDay(kWarsaw).toUTC();
        for (AIAgentKind kind : {AIAgentKind::Claude, AIAgentKind::Codex}) {
            const auto records = store.usage().records.entries(kind);
            for (const auto& r : records) {
                // 604800 seconds are seven days. A record exactly on the edge counts, and there is
                // no upper edge, so records ahead of the clock are counted as the store counts
                // them.
                if (r.date < at.addSecs(-604800)) continue;
                // A key comes into being only when a record is added, so an agent without any
                // stays absent, just as in the snapshot.
                week[kind] += r.tokens;
                if (r.date >= todayStart) today[kind] += r.tokens;
            }
        }
    };
    auto check = [&](const QDateTime& at) {
        const auto s = store.state(at).snapshot;
        QHash<AIAgentKind, AgentTokens> today, week;
        recount(at, today, week);
        EXPECT_EQ(s.today, today) << at.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(s.week, week) << at.toString(Qt::ISODate).toStdString();
    };
    // Lines every 97 minutes over nine days, a third of the requests written again larger.
    QByteArray claudeA, claudeB, codex;
    qint64 codexSum = 0;
    int n = 0;
    // The lines run to two days past now, so moving the clock changes which of them lie in the
    // windows. Steps of 97 minutes do not divide a day, so the times of day keep shifting.
    for (QDateTime t = now.addDays(-9); t < now.addDays(2); t = t.addSecs(97 * 60), ++n) {
        // Requests alternate between the two logs, so each file holds dates across the whole span.
        QByteArray& claude = n % 2 ? claudeA : claudeB;
        const QByteArray id = "q" + QByteArray::number(n);
        claude += assistantLine(t, id.constData(), 10 + n);
        // Same id, so the same request: for n = 3 it is written with 13 tokens and then with 503,
        // and must not count as 516.
        if (n % 3 == 0) claude += assistantLine(t.addSecs(5), id.constData(), 500 + n);
        codex += codexTotalAt(t.addSecs(30), codexSum += 7 + n % 11);
    }
    writeFile(claudeLog("a.jsonl"), claudeA);
    writeFile(claudeLog("b.jsonl"), claudeB);
    writeFile(codexLog(), codex);
    store.ingest({claudeLog("a.jsonl"), claudeLog("b.jsonl"), codexLog()}, now);
    check(now);
    // The read-out keeps its sums between calls, so the order of these checks matters: forward an
    // hour, past midnight so that today starts over, then back, where records that had left today
    // have to return to it.
    check(now.addSecs(3600));
    check(now.addSecs(13 * 3600));  // past midnight in Warsaw
    check(now.addSecs(2 * 3600));   // the clock set back
    // New lines, a replaced file, and time moving on by days.
    append(claudeLog("a.jsonl"), assistantLine(now.addSecs(2 * 3600 + 60), "late", 77));
    store.ingest({claudeLog("a.jsonl")}, now.addSecs(2 * 3600));
    check(now.addSecs(2 * 3600 + 120));
    // The whole log is replaced by one line that reuses the id of its first request, this time
    // dated an hour ago. What the old content gave must go, and the id must not be taken for the
    // request counted before.
    writeFile(claudeLog("b.jsonl"), assistantLine(now.addSecs(-3600), "q0", 9000));
    store.ingest({claudeLog("b.jsonl")}, now);
    check(now.addSecs(3 * 3600));
    check(now.addDays(3));
    // The last regular line lies 29 minutes short of two days after now, just outside a week that
    // starts two days after it, so both sums must be empty here.
    check(now.addDays(9));
}

// The read-out keeps its sums, block and sessions as lines arrive; here each history is fed line by
// line and every read-out (now and at later clock times) is checked against the same figures
// counted afresh from what the store holds, and at the end against a fresh store reading the files.
TEST_F(UsageState, ReadOutsAsLinesArriveAgreeWithACountFromScratch) {
    // One event of a history: bytes arriving in a log, or a conversation changing state. In the
    // second case the first two fields are reused for its key and project.
    struct Step {
        const char* file;  // under the Claude Code projects, or "codex" for the Codex log
        QByteArray bytes;
        // Rewrite puts new bytes into the file that is there; Replace removes it first, so that
        // the log is a different file under the same name.
        enum { Append, Rewrite, Replace } how = Append;
        qint64 at = 0;  // seconds from the fixture's clock when the line is read
        // Not a line: an Antigravity conversation (key `file`, project `bytes`) changed, running or not.
        enum { Line, Running, AtRest } conversation = Line;
    };
    // Like assistantLine but with a model and four input tokens, so a record sums to its output
    // plus 4. The stop reason brings its own quotes, since the default has to be a bare null.
    auto model = [](const QDateTime& t, const char* id, int output, const char* name, const char* stop = "null") {
        return claudeLine(t, "assistant",
                          QStringLiteral(R"("requestId":"r%1","message":{"id":"%1","model":"%2","stop_reason":%3,"usage":{"input_tokens":4,"output_tokens":%4}})")
                              .arg(id, name, stop)
                              .arg(output)
                              .toUtf8()
                              .constData());
    };
    auto t = [&](qint64 s) { return now.addSecs(s); };
    struct History {
        const char* name;
        QList<Step> steps;
    };
    QList<History> histories;
    {
        // Replies every 50 minutes from eleven hours back: blocks open and close, the look-back and
        // today's start (midnight in Warsaw) pass over them as the clock moves.
        History h{"windows crossing", {}};
        // The remainder of a negative number is negative in C++, so 997 is added to keep the size
        // positive: the first line, at -39600, gives 100 + 280 = 380. Varied sizes make a wrongly
        // placed record show in the sums.
        for (qint64 s = -11 * 3600; s <= 7 * 3600; s += 3000)
            h.steps.append({"w.jsonl", assistantLine(t(s), QByteArray::number(s).constData(), 100 + int(s % 997 + 997)), Step::Append, s});
        // Position 3 keeps the history in order of time, between the replies at -9 h 20 min and -8
        // h 30 min.
        h.steps.insert(3, {"g-old", "old", Step::Append, -9 * 3600, Step::Running});  // silent past its idle limit
        h.steps.append({"w.jsonl", assistantLine(t(-8 * 86400 + 60), "old", 5), Step::Append, 7 * 3600});  // past the eight days
        // Thirty seconds inside the week by the fixture's clock, but read seven hours later, so it
        // is outside the week and still inside the eight days held.
        h.steps.append({"w.jsonl", assistantLine(t(-7 * 86400 + 30), "week-edge", 6), Step::Append, 7 * 3600});
        histories.append(h);
    }
    {
        // Sessions that stop, go quiet past the hour and resume with another model, beside a Codex turn.
        History h{"sessions resumed, several models", {}};
        // The first session ends, is silent for almost two hours and resumes with another model,
        // so both the listing and the model have to change. Request a3 grows from 90 to 190 output
        // tokens. The time of reading steps back twice, from -7000 to -7100 and from -6900 to
        // -6990, so the read-out cannot count on a clock that only rises.
        h.steps = {
            {"a.jsonl", userLine(t(-7200)), Step::Append, -7200},
            {"a.jsonl", model(t(-7190), "a1", 50, "claude-sonnet-4-5", "\"tool_use\""), Step::Append, -7190},
            {"b.jsonl", userLine(t(-7000)), Step::Append, -7000},
            {"a.jsonl", model(t(-7100), "a2", 70, "claude-sonnet-4-5", "\"end_turn\""), Step::Append, -7100},
            {"codex", codexTotalAt(t(-6900), 400), Step::Append, -6900},
            {"b.jsonl", model(t(-6990), "b1", 30, "claude-opus-4-1", "\"end_turn\""), Step::Append, -6990},
            {"a.jsonl", userLine(t(-60)), Step::Append, -60},
            {"a.jsonl", model(t(-50), "a3", 90, "claude-opus-4-1"), Step::Append, -50},
            {"codex", codexTotalAt(t(-40), 900), Step::Append, -40},
            {"b.jsonl", userLine(t(-30)), Step::Append, -30},
            {"a.jsonl", model(t(-20), "a3", 190, "claude-opus-4-1", "\"end_turn\""), Step::Append, -20},
            {"c.jsonl", model(t(-10), "c1", 11, "claude-haiku-4-5"), Step::Append, -10},
            {"g1", "site", Step::Append, -5, Step::Running},
            {"g2", "docs", Step::Append, -4, Step::AtRest},
            {"g1", "site", Step::Append, -3, Step::AtRest},
            {"g3", "api", Step::Append, -2, Step::Running},
        };
        histories.append(h);
    }
    {
        // Two agents side by side read in turns, a file whose dates go back, a request written again larger.
        History h{"out-of-order dates", {}};
        // In each round the second log is read ten seconds after the first, but its line is dated
        // 200 seconds earlier, so records keep arriving behind the newest one.
        for (int i = 0; i < 12; ++i) {
            const QByteArray x = "x" + QByteArray::number(i), y = "y" + QByteArray::number(i);
            h.steps.append({"x.jsonl", assistantLine(t(-4000 + i * 300), x.constData(), 10 + i, "tool_use"), Step::Append, -3900 + i * 300});
            h.steps.append({"y.jsonl", assistantLine(t(-4200 + i * 300), y.constData(), 20 + i, "tool_use"), Step::Append, -3890 + i * 300});
        }
        // These two are older than anything read before them and can move the hour at which
        // earlier blocks open, so a block kept from the newest records alone would go wrong.
        h.steps.append({"x.jsonl", assistantLine(t(-5 * 3600 - 10), "back", 500), Step::Append, 0});
        h.steps.append({"x.jsonl", assistantLine(t(-9 * 3600), "further", 700), Step::Append, 1});
        // The request from the second round, first written with 21 tokens and now with 2000 under
        // its old date.
        h.steps.append({"y.jsonl", assistantLine(t(-4200 + 300), "y1", 2000), Step::Append, 2});
        histories.append(h);
    }
    {
        // Logs cut short, replaced by another file, and a Codex log that starts over.
        History h{"files rotated or truncated", {}};
        // After the rewrite the first log holds r1 alone, so r2 and r3 have to be taken back, and
        // r4 is then added to what is left. The Codex total falls from 800 to 50: the log has
        // started over and gives 50. The replaced log must lose s1 and with it the turn its user
        // line had opened.
        h.steps = {
            {"r.jsonl", userLine(t(-600)) + assistantLine(t(-590), "r1", 40, "tool_use") + assistantLine(t(-500), "r2", 60), Step::Append, -500},
            {"codex", codexTotalAt(t(-450), 300) + codexTotalAt(t(-400), 800), Step::Append, -400},
            {"r.jsonl", assistantLine(t(-300), "r3", 80), Step::Append, -300},
            {"r.jsonl", assistantLine(t(-590), "r1", 40), Step::Rewrite, -200},
            {"codex", codexTotalAt(t(-150), 50), Step::Rewrite, -150},
            {"s.jsonl", userLine(t(-100)) + assistantLine(t(-90), "s1", 5, "tool_use"), Step::Append, -90},
            {"s.jsonl", assistantLine(t(-80), "s9", 9), Step::Replace, -80},
            {"r.jsonl", assistantLine(t(-70), "r4", 7), Step::Append, -70},
        };
        histories.append(h);
    }

    // The slow counterpart of state(): it goes through everything held each time and keeps nothing
    // between calls. It fills only the fields that compare looks at.
    auto fresh = [&](AgentLogStore& held, const QDateTime& at) {
        // Sums, block, found kinds, sessions and the quiet check counted from the records and files held.
        AgentUsageState::Readout want;
        AgentUsageSnapshot& s = want.snapshot;
        const QDateTime todayStart = at.toTimeZone(kWarsaw).date().startOfDay(kWarsaw).toUTC();
        QList<QPair<QDateTime, qint64>> claude;
        // First is today, second the week.
        QHash<QString, QPair<AgentTokens, AgentTokens>> byAccount;
        for (AIAgentKind kind : {AIAgentKind::Claude, AIAgentKind::Codex}) {
            for (const auto& r : held.usage().records.entries(kind)) {
                // Comes before the week filter, because the block is worked out from all the
                // records held.
                if (kind == AIAgentKind::Claude) claude.append({r.date, r.tokens.sum()});
                if (r.date < at.addSecs(-604800)) continue;
                s.week[kind] += r.tokens;
                byAccount[r.accountID].second += r.tokens;
                // Today is counted inside the week, so a record gets here only if it has passed
                // the week's edge too.
                if (r.date < todayStart) continue;
                s.today[kind] += r.tokens;
                byAccount[r.accountID].first += r.tokens;
            }
        }
        s.claudeBlock = AgentUsageState::currentBlock(claude, at, kWarsaw);
        for (auto it = held.files().constBegin(); it != held.files().constEnd(); ++it) {
            const auto& f = it->session;
            // A log counts as found however old it is; age matters only for listing its session
            // below.
            s.foundLogs.insert(it->kind);
            if (f.isWorking) {
                // A turn with a deadline is due then; any other is due after half an hour of
                // silence. The earliest of these over logs and conversations is when the next
                // check is needed.
                const QDateTime check = f.finishDeadline.value_or(f.lastActivity.addSecs(1800));
                if (!want.nextQuietCheck || check < *want.nextQuietCheck) want.nextQuietCheck = check;
            }
            if (f.isWorking || f.lastActivity.msecsTo(at) < 3600 * 1000)
                s.sessions.append({it.key(), it->kind, it->accountID, f.project, f.model, f.isWorking, f.turnStartedAt, f.lastActivity});
        }
        for (auto it = held.usage().geminiConversations.constBegin(); it != held.usage().geminiConversations.constEnd(); ++it) {
            const auto& c = *it;
            if (c.lastModified >= todayStart) ++s.geminiConversationsToday;
            if (c.isWorking) {
                const QDateTime check = c.lastModified.addSecs(1800);
                if (!want.nextQuietCheck || check < *want.nextQuietCheck) want.nextQuietCheck = check;
            }
            if (c.isWorking || c.lastModified.msecsTo(at) < 3600 * 1000)
                s.sessions.append({it.key(), AIAgentKind::Gemini, c.accountID, c.project, std::nullopt, c.isWorking,
                                   c.isWorking ? c.lastUserInput : std::nullopt, c.lastModified});
        }
        // Newest first; on a tie the log files before the conversations, each by id.
        std::sort(s.sessions.begin(), s.sessions.end(), [](const AgentSession& a, const AgentSession& b) {
            if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
            if ((a.kind == AIAgentKind::Gemini) != (b.kind == AIAgentKind::Gemini)) return b.kind == AIAgentKind::Gemini;
            return a.id < b.id;
        });
        for (const auto& [id, sums] : byAccount.asKeyValueRange()) {
            AgentAccountUsage u;
            u.id = id;
            u.today = sums.first;
            u.week = sums.second;
            s.accounts.append(u);
        }
        return want;
    };
    // The last argument leaves out sessions, found agents, the quiet check and conversations, for
    // comparing stores that were not told the same about those.
    auto compare = [&](const AgentUsageState::Readout& got, const AgentUsageState::Readout& want, const QString& where,
                       bool sessions = true) {
        SCOPED_TRACE(where.toStdString());
        if (sessions) {
            EXPECT_EQ(got.snapshot.foundLogs, want.snapshot.foundLogs);
            EXPECT_EQ(got.snapshot.sessions, want.snapshot.sessions);
            EXPECT_EQ(got.nextQuietCheck, want.nextQuietCheck);
            EXPECT_EQ(got.snapshot.geminiConversationsToday, want.snapshot.geminiConversationsToday);
        }
        EXPECT_EQ(got.snapshot.today, want.snapshot.today);
        EXPECT_EQ(got.snapshot.week, want.snapshot.week);
        EXPECT_EQ(got.snapshot.claudeBlock, want.snapshot.claudeBlock);
        for (const auto& w : want.snapshot.accounts) {
            // Looked up by id because the recount takes its accounts from a hash, in no fixed
            // order. Accounts without records are absent from the recount and are not compared.
            const auto a = std::find_if(got.snapshot.accounts.begin(), got.snapshot.accounts.end(),
                                        [&](const AgentAccountUsage& u) { return u.id == w.id; });
            ASSERT_NE(a, got.snapshot.accounts.end()) << w.id.toStdString();
            EXPECT_EQ(a->today, w.today) << w.id.toStdString();
            EXPECT_EQ(a->week, w.week) << w.id.toStdString();
        }
    };

    for (const History& h : histories) {
        SCOPED_TRACE(h.name);
        // Each history gets its own empty folder, while the store is carried over from the one
        // before. The comparison with a fresh store at the end fails if earlier records linger.
        QTemporaryDir home;
        accounts = {accounts[0], accounts[1],
                    AgentAccount{"gemini:default", AIAgentKind::Gemini, home.path() + "/gemini", true, false,
                                 {home.path() + "/gemini"}, std::nullopt, "Antigravity"}};
        // Only the log folders move to the new home; ids and names stay, so the sums can be
        // matched by account.
        accounts[0].logRoots = {home.path() + "/claude/projects"};
        accounts[1].logRoots = {home.path() + "/codex/sessions"};
        scan();
        auto path = [&](const char* file) {
            return QString::fromLatin1(file) == "codex" ? home.path() + "/codex/sessions/rollout.jsonl"
                                                        : home.path() + "/claude/projects/p/" + file;
        };
        for (int i = 0; i < h.steps.size(); ++i) {
            const Step& step = h.steps[i];
            const QString file = path(step.file);
            const QDateTime at = t(step.at);
            // Conversations do not come from a log here but are handed to the store directly, with
            // the last user input set 30 seconds before the change.
            if (step.conversation != Step::Line) {
                store.setGeminiConversation(step.file, {"gemini:default", QString::fromUtf8(step.bytes),
                                                        step.conversation == Step::Running, at, at.addSecs(-30), true});
            } else {
                if (step.how == Step::Replace) QFile::remove(file);
                if (step.how == Step::Append) append(file, step.bytes);
                else writeFile(file, step.bytes);
                store.ingest({file}, at);
            }
            // The offsets stand on both sides of the hour for idle sessions, at the length of a
            // block, just past two of them, and a day on. The next line is then read at an earlier
            // time again, so each read-out has to leave the store fit for a clock that goes back.
            for (const qint64 later : {0, 3599, 3600, 5 * 3600, 10 * 3600 + 1, 86400}) {
                const QDateTime when = at.addSecs(later);
                // Read before the recount, so that the recount sees the records as this read-out
                // left them.
                const auto got = store.state(when);
                compare(got, fresh(store, when), QStringLiteral("line %1, read-out %2 s later").arg(i + 1).arg(later));
            }
            // Run after the read-outs above, which therefore also saw turns whose deadline had
            // passed but which nobody had ended yet.
            store.resolveQuiet(at);
            compare(store.state(at), fresh(store, at), QStringLiteral("line %1 after the quiet check").arg(i + 1));
        }
        // A fresh store reading the same files from their start counts the same.
        const QDateTime end = t(h.steps.back().at);
        AgentLogStore again{QStringLiteral("/nonexistent/.claude.json")};
        // As in the fixture, the zone has to be set before the scan.
        again.setTimeZone(kWarsaw);
        QList<AgentLogRoot> roots;
        for (const auto& a : accounts)
            for (const auto& r : a.logRoots) roots.append({a.kind, r, a.id});
        again.scanInitial(roots, accounts, end);
        compare(again.state(end), fresh(again, end), QStringLiteral("a fresh read"));
        // The fresh store was never given the conversations, so only the sums and the block are
        // compared.
        compare(store.state(end), again.state(end), QStringLiteral("beside a fresh read"), false);
    }
}
