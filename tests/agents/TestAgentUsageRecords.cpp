// How Claude Code requests are told apart by their ids, including lines that lack one, and the
// running totals and block kept over the records.
#include "agents/AgentUsageRecords.h"
#include "agents/AgentUsageState.h"

#include <QRandomGenerator>
#include <QTimeZone>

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

// The totals and the five-hour block are kept as records come, grow and go; here they are checked
// against a recount of the records held, through agents writing side by side, files read again
// with old dates (more than the index keeps apart), a bulk first read, and a week of pruning.
TEST(AgentUsageRecords, TotalsAndTheBlockAgreeWithARecountWhateverTheOrderRecordsComeIn) {
    struct Case {
        const char* name;
        int records;
        int stepSeconds;  // the clock moves up to this far between two records
        qint64 lateMs;    // how far before the clock a late record may be dated
        int latePerTen;   // how many records in ten are late
        int bulkFirst;    // records read in bulk before the clock starts
        bool quietSpells = true;  // now and then hours without a record, which end a block
    };
    const Case cases[] = {
        {"in order, ten days", 9000, 90, 0, 0, 0},
        {"side by side, a minute apart", 9000, 90, 60 * 1000, 5, 0},
        {"busy hours, files read again with dates up to nine hours back", 12000, 2, 9 * 3600 * 1000LL, 9, 0, false},
        {"files read again with dates up to six days back", 9000, 90, 6 * 86400 * 1000LL, 8, 0},
        {"a first read in bulk, then live", 6000, 90, 20 * 3600 * 1000LL, 3, 3000},
    };
    const QTimeZone zone("Europe/Warsaw");
    const qint64 start = QDateTime(QDate(2026, 3, 20), QTime(8, 17), Qt::UTC).toMSecsSinceEpoch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentUsageRecords records;
        const quint16 accounts[] = {records.account("claude:a"), records.account("claude:b")};
        QRandomGenerator random(7);
        qint64 now = start;
        int added = 0;
        auto check = [&] {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
            records.prune(now - AgentUsageState::kScanWindowSeconds * 1000);
            const qint64 weekStart = now - AgentUsageState::kWeekSeconds * 1000;
            const qint64 todayStart = at.toTimeZone(zone).date().startOfDay(zone).toMSecsSinceEpoch();
            records.setWindows(weekStart, todayStart);
            QList<QPair<QDateTime, qint64>> claude;
            QHash<quint32, AgentTokens> week, today;
            for (AIAgentKind kind : {AIAgentKind::Claude, AIAgentKind::Codex}) {
                for (const auto& e : records.entries(kind)) {
                    if (kind == AIAgentKind::Claude) claude.append({e.date, e.tokens.sum()});
                    const qint64 ms = e.date.toMSecsSinceEpoch();
                    const quint32 key = AgentUsageRecords::totalsKey(records.account(e.accountID), kind);
                    if (ms >= weekStart) week[key] += e.tokens;
                    if (ms >= std::max(weekStart, todayStart)) today[key] += e.tokens;
                }
            }
            ASSERT_EQ(AgentUsageState::currentBlock(records, at, zone), AgentUsageState::currentBlock(claude, at, zone))
                << "after " << added << " records";
            for (auto it = records.totals().constBegin(); it != records.totals().constEnd(); ++it) {
                ASSERT_EQ(it->week, week.value(it.key())) << "after " << added << " records";
                ASSERT_EQ(it->today, today.value(it.key())) << "after " << added << " records";
            }
        };
        auto add = [&](qint64 ms, bool codex) {
            const quint32 file = records.file(QStringLiteral("/logs/%1.jsonl").arg(random.bounded(40)));
            const quint16 account = accounts[random.bounded(2)];
            AgentTokens t;
            t.input = 1 + random.bounded(5000);
            t.output = random.bounded(900);
            if (codex) {
                records.addCodex(account, file, ms, t);
            } else {
                const QByteArray id = QByteArray::number(added);
                records.addClaude(account, file, id.toStdString(), "r", ms, t);
                // A streamed request written again, larger, and one read again by another file.
                if (random.bounded(4) == 0) {
                    t.output += 1 + random.bounded(300);
                    records.addClaude(account, file, id.toStdString(), "r", ms + 2000, t);
                }
                if (random.bounded(10) == 0) records.addClaude(account, file + 1, id.toStdString(), "r", ms, t);
            }
            ++added;
        };
        records.setBulk(c.bulkFirst > 0);
        for (int i = 0; i < c.bulkFirst; ++i) add(start - qint64(random.bounded(7 * 24 * 3600)) * 1000, i % 5 == 0);
        records.setBulk(false);
        for (int i = 0; i < c.records; ++i) {
            now += c.quietSpells && random.bounded(200) == 0 ? qint64(random.bounded(6 * 3600)) * 1000
                                            : qint64(random.bounded(c.stepSeconds)) * 1000 + random.bounded(1000);
            const bool late = c.lateMs > 0 && int(random.bounded(10)) < c.latePerTen;
            add(late ? now - qint64(random.bounded(quint32(c.lateMs / 1000))) * 1000 - random.bounded(1000) : now, i % 6 == 0);
            // A file read again from its start takes back what it gave.
            if (i % 1500 == 1499) records.dropFile(records.file(QStringLiteral("/logs/%1.jsonl").arg(random.bounded(40))));
            if (i % 29 == 0) check();
        }
        check();
    }
}
