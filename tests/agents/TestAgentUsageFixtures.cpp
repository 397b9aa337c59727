// The whole engine over real-format logs of two Claude Code accounts and Codex across nine days
// and a change of clock, checked against an independent reckoning in Python.
#include "AgentLogFixtures.h"
#include "agents/AgentLogStoreExecutor.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace AgentLogFixtures;

namespace {
const QTimeZone kZone("Europe/Warsaw");

// The order of the four counts is part of the comparison: the Python script has to print them the
// same way.
QJsonArray tokenArray(const AgentTokens& t) { return {t.input, t.output, t.cacheRead, t.cacheWrite}; }

// An absent time becomes JSON null, so the key stays in the object and the script has to give null
// as well.
QJsonValue ms(const std::optional<QDateTime>& d) { return d ? QJsonValue(d->toMSecsSinceEpoch()) : QJsonValue(); }

QJsonArray limits(const QList<AgentRateLimit>& list) {
    QJsonArray out;
    for (const auto& l : list)
        out.append(QJsonObject{{"id", l.id}, {"windowMinutes", l.windowMinutes}, {"usedPercent", l.usedPercent},
                               {"resetsAt", ms(l.resetsAt)}, {"observedAt", l.observedAt.toMSecsSinceEpoch()}});
    return out;
}

// QHash gives its entries in no fixed order, but QJsonObject keeps its keys sorted, so the text
// compared later does not depend on the hash.
QJsonObject kindMap(const QHash<AIAgentKind, AgentTokens>& map) {
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(AIAgentKinds::rawValue(it.key()), tokenArray(*it));
    return out;
}

QJsonObject turnJson(const AgentFinishedTurn& t) {
    return {{"startedAt", t.startedAt.toMSecsSinceEpoch()}, {"finishedAt", t.finishedAt.toMSecsSinceEpoch()},
            {"duration", t.duration}, {"tokens", t.tokens}};
}

class AgentUsageFixtures : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a machine without the time zone
    // data fails on the first check and not on wrong sums.
    void SetUp() override {
        ASSERT_TRUE(kZone.isValid());
        root = dir.path();
        // Tests append to, empty and rewrite these logs, so they work on a copy in the temporary
        // folder.
        copyAgentFixtures(root);
        work = root + "/work-claude";
        accounts = {
            AgentAccount{"claude:default", AIAgentKind::Claude, root + "/.claude", true, false,
                         {root + "/.claude/projects"}, root + "/.claude.json", "Claude Code"},
            AgentAccount{"claude:" + work, AIAgentKind::Claude, work, false, true, {work + "/projects"},
                         work + "/.claude.json", "work-claude"},
            AgentAccount{"codex:default", AIAgentKind::Codex, root + "/.codex", true, false,
                         {root + "/.codex/sessions"}, std::nullopt, "Codex"},
        };
        for (const auto& a : accounts)
            for (const auto& path : a.logRoots) roots.append(AgentLogRoot{a.kind, path, a.id});
        // Waits so that the zone is in force before a test asks for its first scan; the day sums
        // depend on it.
        store.setTimeZone(kZone).waitForFinished();
    }

    // Runs the Python reckoning over the same folder and clock and returns its JSON. Times are
    // handed over in whole seconds. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value; output that does not parse gives an empty object, which then
    // fails the caller's comparison too.
    QJsonObject expected(const QDateTime& now, const QStringList& liveFiles = {}) {
        QProcess python;
        python.start("/usr/bin/python3", QStringList{fixturePath("../agents/agent_usage_expected.py"),
                                                     root, QString::number(now.toSecsSinceEpoch()),
                                                     QString::number(scanTime.toSecsSinceEpoch()), kZone.id()}
                                             + liveFiles);
        EXPECT_TRUE(python.waitForFinished(scaledWaitMs(30000)));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // The engine's read-out in the same shape as the Python reckoning.
    QJsonObject actual(const AgentUsageSnapshot& s) {
        QJsonObject accountSums, claudeLimits, emails;
        for (const auto& a : s.accounts) {
            accountSums.insert(a.id, QJsonObject{{"today", tokenArray(a.today)}, {"week", tokenArray(a.week)}});
            // Each Claude Code account gets an entry, an empty array when it has no limits, while
            // an account without a detail is left out of the emails.
            if (a.kind == AIAgentKind::Claude) claudeLimits.insert(a.id, limits(a.limits));
            if (a.detail) emails.insert(a.id, *a.detail);
        }
        QJsonValue block;
        if (s.claudeBlock)
            block = QJsonObject{{"start", s.claudeBlock->start.toMSecsSinceEpoch()},
                                {"end", s.claudeBlock->end.toMSecsSinceEpoch()}, {"tokens", s.claudeBlock->tokens}};
        return {{"today", kindMap(s.today)}, {"week", kindMap(s.week)}, {"accounts", accountSums},
                {"block", block}, {"claudeLimits", claudeLimits}, {"emails", emails},
                {"codexLimits", limits(s.codexLimits)},
                {"codexPlan", s.codexPlan ? QJsonValue(*s.codexPlan) : QJsonValue()}};
    }

    // Both sides are turned into text so that a mismatch prints in full; sorted keys make equal
    // objects give equal text. Turns are taken out because the snapshot does not carry them.
    void expectSameUsage(const QDateTime& now) {
        const AgentUsageSnapshot snapshot = store.state(now).result().snapshot;
        QJsonObject want = expected(now);
        want.remove("turns");
        EXPECT_EQ(QJsonDocument(actual(snapshot)).toJson().toStdString(), QJsonDocument(want).toJson().toStdString());
    }

    QString claudeLog(const char* name) { return root + "/.claude/projects/-home-dev-tolvane/" + name; }
    QString codexLog(const char* day) {
        // value(0) gives an empty path when the day has no log, where indexing would run past the
        // list.
        return QDir(root + "/.codex/sessions/2026/03/" + day).entryInfoList({"*.jsonl"}).value(0).filePath();
    }

    // Declared before the store, and members are destroyed in reverse order, so the store is gone
    // before its folder is removed.
    QTemporaryDir dir;
    QString root, work;
    QList<AgentAccount> accounts;
    QList<AgentLogRoot> roots;
    AgentLogStoreExecutor store;
    const QDateTime scanTime = utc("2026-03-29T12:30:00Z");
};
}  // namespace

TEST_F(AgentUsageFixtures, InitialScanMatchesIndependentReckoningAndWritesNothing) {
    const auto before = folderDigest(root);
    store.scanInitial(roots, accounts, scanTime).waitForFinished();
    expectSameUsage(scanTime);
    EXPECT_EQ(folderDigest(root), before);

    const AgentUsageSnapshot s = store.state(scanTime).result().snapshot;
    // The figures the reckoning is trusted for, spelled out once: the DST day starts at 23:00 UTC.
    EXPECT_EQ(s.today.value(AIAgentKind::Codex), (AgentTokens{2000, 400, 3000, 0}));
    ASSERT_TRUE(s.claudeBlock);
    // The block opens on a full hour and lasts five: 10:00 to 15:00 UTC, with the scan at 12:30
    // inside it.
    EXPECT_EQ(s.claudeBlock->start, utc("2026-03-29T10:00:00Z"));
    EXPECT_EQ(s.claudeBlock->end, utc("2026-03-29T15:00:00Z"));
    // Usage-limit error of the 24th names a reset still ahead.
    EXPECT_EQ(s.claudeLimitResetAt, utc("2026-03-29T15:00:00Z"));
    EXPECT_EQ(s.foundLogs, (QSet<AIAgentKind>{AIAgentKind::Claude, AIAgentKind::Codex}));
    ASSERT_EQ(s.accounts.size(), 3);
    EXPECT_EQ(s.accounts[0].id, "claude:default");
    EXPECT_EQ(s.accounts[0].detail, "dev@example.com");
    EXPECT_EQ(s.accounts[2].plan, "plus");
    // The turn left running five minutes ago is still shown working.
    EXPECT_TRUE(s.isWorking("claude:default"));
    EXPECT_EQ(s.workingProject("claude:default"), "tolvane");
}

TEST_F(AgentUsageFixtures, WorkRunsOnTheStoresOwnThreadInOrder) {
    // Appended to without a lock: the calls run one after another on the store's thread, and the
    // test reads the list only after all results are in.
    QList<int> order;
    QList<QFuture<QThread*>> threads;
    for (int i = 0; i < 5; ++i)
        threads.append(store.run([i, &order](AgentLogStore&) {
            order.append(i);
            return QThread::currentThread();
        }));
    for (auto& f : threads) {
        EXPECT_NE(f.result(), QThread::currentThread());
        EXPECT_EQ(f.result(), store.thread());
    }
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4}));
}

TEST_F(AgentUsageFixtures, LiveLinesAreReadOnceAndTurnsFinishAtTheirDeadline) {
    store.scanInitial(roots, accounts, scanTime).waitForFinished();
    const QString claude = claudeLog("7e62aa0a-1df9-fd78-9c65-39382b0537e6.jsonl");
    const QString codex = codexLog("29");
    const QList<QByteArray> claudeLines = readAll(fixturePath("agents/live/claude-append.jsonl")).split('\n');

    // A tool result, a reply, and its final copy written in two pieces.
    append(claude, claudeLines[0] + '\n' + claudeLines[1] + '\n');
    const QByteArray last = claudeLines[2] + '\n';
    // This piece ends without a newline, so the store must hold the line back and join it with the
    // rest on the next read.
    append(claude, last.left(300));
    EXPECT_TRUE(store.ingest({claude}, utc("2026-03-29T12:32:01Z")).result().isEmpty());
    append(claude, last.mid(300));
    // Naming the file twice in one call must not count its new line twice.
    EXPECT_TRUE(store.ingest({claude, claude}, utc("2026-03-29T12:32:02Z")).result().isEmpty());
    // Nothing new: reading the same file again adds nothing.
    EXPECT_TRUE(store.ingest({claude}, utc("2026-03-29T12:32:02.100Z")).result().isEmpty());
    // "end_turn" leaves three seconds for more activity.
    EXPECT_TRUE(store.resolveQuiet(utc("2026-03-29T12:32:03.499Z")).result().isEmpty());
    // The deadline itself counts as reached: nothing at 03.499, the turn at 03.500. The check at
    // 10 s then finds it already handed out.
    const QList<AgentFinishedTurn> claudeTurns = store.resolveQuiet(utc("2026-03-29T12:32:03.500Z")).result();
    ASSERT_EQ(claudeTurns.size(), 1);
    EXPECT_TRUE(store.resolveQuiet(utc("2026-03-29T12:32:10Z")).result().isEmpty());

    append(codex, readAll(fixturePath("agents/live/codex-append.jsonl")));
    // The Codex turn comes straight out of ingest, with no quiet check in between.
    const QList<AgentFinishedTurn> codexTurns = store.ingest({codex}, utc("2026-03-29T12:34:05Z")).result();
    ASSERT_EQ(codexTurns.size(), 1);

    const QDateTime now = utc("2026-03-29T12:34:10Z");
    // The live logs are passed along so that the script also lists the finished turns; the Claude
    // Code turn is expected first, the Codex one second.
    const QJsonObject want = expected(now, {claude, codex});
    const QJsonArray turns = want.value("turns").toArray();
    EXPECT_EQ(turnJson(claudeTurns[0]), turns[0].toObject());
    EXPECT_EQ(turnJson(codexTurns[0]), turns[1].toObject());
    EXPECT_EQ(claudeTurns[0].kind, AIAgentKind::Claude);
    EXPECT_EQ(claudeTurns[0].project, "tolvane");
    // Two Claude Code accounts are known, so the turn names its account.
    EXPECT_EQ(claudeTurns[0].accountName, "Claude Code \u00B7 dev@example.com");
    EXPECT_EQ(codexTurns[0].accountName, std::nullopt);
    expectSameUsage(now);
}

TEST_F(AgentUsageFixtures, TruncatedAndRewrittenLogsAreCountedOnce) {
    store.scanInitial(roots, accounts, scanTime).waitForFinished();
    const QString rewritten = codexLog("27");
    const QString truncated = codexLog("23");
    const QString claude = claudeLog("13deef86-ab10-31d0-f646-e1f40a097c97.jsonl");
    const QByteArray oldCodex = readAll(truncated);
    const QByteArray oldClaude = readAll(claude);

    // Rewritten in place with other, longer content: one read must see a new file.
    writeFile(rewritten, readAll(fixturePath("agents/live/codex-rewritten.jsonl")));
    // Truncated, read, then written again from the start.
    writeFile(truncated, QByteArray());
    writeFile(claude, QByteArray());
    // At this read the two emptied logs must take back what they gave at the initial scan.
    // Otherwise writing the same bytes again could count them a second time.
    store.ingest({rewritten, truncated, claude}, utc("2026-03-29T12:31:00Z")).waitForFinished();
    writeFile(truncated, oldCodex);
    writeFile(claude, oldClaude);
    store.ingest({truncated, claude}, utc("2026-03-29T12:31:30Z")).waitForFinished();
    // The script reads the folder as it now stands: the rewritten log with its new content, the
    // other two with their old bytes.
    expectSameUsage(utc("2026-03-29T12:32:00Z"));
}
