// The Antigravity conversation database, built with the sqlite3 tool: which rows count, how a
// conversation's working state is read, and when its stop is a finished turn.
#include "agents/AgentConversationDatabase.h"
#include "agents/AgentLogStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <gtest/gtest.h>

namespace {

// Writes rows into real SQLite files, lets the log store read them as of a chosen moment, and
// checks which conversations it keeps and which stops it returns as finished turns. Most tests
// create the table, insert rows, read once for a starting state, overwrite rows and read again,
// because a turn comes from the difference between two reads by the same store. Writes normally go
// through the command-line tool; a connection held open in the test stands for a writer still at
// work. Times are offsets from this fixed moment, so limits can be tested to the second. The last
// test checks the parsing of dates and workspace texts directly.
const QDateTime kNow = QDateTime(QDate(2025, 11, 20), QTime(14, 0), Qt::UTC);

// The three zeros are literal text after Qt's milliseconds and make up the six digits the date
// reader asks for: ten to two becomes 13:50:00.000000+00:00. Converting to UTC first is what makes
// the fixed offset true.
QString stamp(const QDateTime& t, bool fraction = false) {
    return t.toUTC().toString(fraction ? "yyyy-MM-dd HH:mm:ss.zzz000" : "yyyy-MM-dd HH:mm:ss") + "+00:00";
}

// Makes an SQL text literal by doubling single quotes, so it's becomes 'it''s'. The replacement is
// done on a copy, as replace changes the string it is called on.
QString quoted(const QString& s) { return "'" + QString(s).replace("'", "''") + "'"; }

class GeminiDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath() + "/antigravity";
        QDir().mkpath(root);
    }

    void sql(const QString& statements, const QString& folder = {}) {
        const QString db = (folder.isEmpty() ? root : folder) + "/conversation_summaries.db";
        QProcess p;
        // The arguments go to the tool as a list without a shell, so quotes and brackets in the
        // SQL need no further escaping.
        p.start("/usr/bin/sqlite3", {db, statements});
        // Waiting for the tool to end means that its changes are committed and its connection is
        // closed before the test reads.
        ASSERT_TRUE(p.waitForFinished(scaledWaitMs(10000)));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    void create(const QString& folder = {}) {
        sql("CREATE TABLE conversation_summaries (conversation_id TEXT PRIMARY KEY, status TEXT, not_fully_idle "
            "INTEGER, killed INTEGER, last_modified_time TEXT, last_user_input_time TEXT, workspace_uris TEXT, "
            "title TEXT);",
            folder);
    }
    // Needs create to have run for the same folder. The id is the primary key, so a second call
    // with it replaces the whole row; that is how tests play a conversation moving on. A null
    // status or user input is stored as NULL, an empty one as empty text.
    void row(const QString& id, const QString& status, int notFullyIdle, int killed, const QString& modified,
             const QString& userInput = {}, const QString& uris = "[\"file:///home/me/code/shop-api\"]",
             const QString& folder = {}) {
        // The workspace text must be filled in by the last arg call. It may hold a percent escape
        // such as docs%20site, and a later call would take %20 for a place marker.
        sql(QString("INSERT OR REPLACE INTO conversation_summaries VALUES (%1, %2, %3, %4, %5, %6, %7, 'x');")
                .arg(quoted(id), status.isNull() ? "NULL" : quoted(status))
                .arg(notFullyIdle)
                .arg(killed)
                .arg(quoted(modified), userInput.isNull() ? "NULL" : quoted(userInput), quoted(uris)),
            folder);
    }
    // A missing key gives a default-made conversation, not a failure, so a test that cares about
    // presence has to check the map itself.
    AgentLogStore::GeminiConversation conversation(const QString& id, const QString& folder = {}) {
        return store.usage().geminiConversations.value((folder.isEmpty() ? root : folder) + "|" + id);
    }
    QList<AgentFinishedTurn> read(bool live, const QDateTime& now = kNow) {
        return store.refreshGemini(root, "gemini:default", live, now);
    }

    QTemporaryDir dir;
    QString root;
    // The path leads nowhere, so the store is not handed a Claude configuration of the machine
    // running the tests.
    AgentLogStore store{QStringLiteral("/nonexistent/.claude.json")};
};

TEST_F(GeminiDatabase, MissingFileOrColumnLeavesTheStoreAlone) {
    EXPECT_TRUE(read(false).isEmpty());
    EXPECT_TRUE(store.usage().foundGemini.isEmpty());
    sql("CREATE TABLE conversation_summaries (conversation_id TEXT, status TEXT);");
    EXPECT_TRUE(read(false).isEmpty());
    // The account id enters this set only after a successful read; a table without the needed
    // columns counts as little as a missing file.
    EXPECT_TRUE(store.usage().foundGemini.isEmpty());
    EXPECT_TRUE(store.usage().geminiConversations.isEmpty());
    // The file was only read: no journal or other file appeared.
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{"conversation_summaries.db"});
}

TEST_F(GeminiDatabase, AWriteAheadLogDatabaseIsReadWithoutFilesAppearingBesideIt) {
    // Also where the folder's name reads like URI syntax.
    root = QFileInfo(dir.path()).canonicalFilePath() + "/anti gravity?mode=rw#x%41";
    // In an SQLite URI '?' starts the parameters, '#' the fragment, and %41 means A. If the path
    // went into a URI unescaped, another file would be opened.
    QDir().mkpath(root);
    // The journal mode is stored in the database file, so the tool's later runs use the
    // write-ahead log as well.
    sql("PRAGMA journal_mode=WAL;");
    create();
    row("c1", "RUNNING", 1, 0, stamp(kNow.addSecs(-20)));
    // The tool has gone: the log was folded into the main file and removed.
    ASSERT_EQ(QDir(root).entryList(QDir::Files), QStringList{"conversation_summaries.db"});
    read(false);
    EXPECT_TRUE(conversation("c1").isWorking);
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{"conversation_summaries.db"});

    // With a writer at work the read goes through its log as usual, and sees its last commit.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((root + "/conversation_summaries.db").toUtf8().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "UPDATE conversation_summaries SET killed = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList withWriter = QDir(root).entryList(QDir::Files);
    // The open connection keeps the log and its shared-memory index beside the database: three
    // files. The update is committed but still in the log, so a reader looking at the main file
    // alone would miss it.
    ASSERT_EQ(withWriter.size(), 3);
    read(false);
    EXPECT_FALSE(conversation("c1").isWorking);
    // The reader must neither remove the writer's files nor leave its own.
    EXPECT_EQ(QDir(root).entryList(QDir::Files), withWriter);
    sqlite3_close(writer);
}

TEST_F(GeminiDatabase, RowsAndTheirWorkingState) {
    create();
    struct Case {
        const char* id;
        QString status;
        int notFullyIdle;
        int killed;
        QString modified;
        QString userInput;
        bool stored;
        bool working;
        std::optional<QDateTime> lastUserInput;
    };
    // Ten minutes is well inside the half hour after which a conversation counts as quiet, so in
    // rows using this time the status and flags decide.
    const QDateTime m = kNow.addSecs(-600);
    // Work needs a running status or the busy flag, no kill, and a change less than 1800 seconds
    // ago: 1799 works, 1800 does not. Rows stay up to and including 691200 seconds, eight days;
    // one second more drops them, as does a time that cannot be read. User input counts if less
    // than 86400 seconds before the change, and also if after it.
    const std::vector<Case> cases = {
        {"empty-status", "", 0, 0, stamp(m), {}, true, false, {}},
        {"null-status", QString(), 0, 0, stamp(m), {}, true, false, {}},
        {"running", "CASCADE_RUN_STATUS_RUNNING", 0, 0, stamp(m, true), {}, true, true, {}},
        {"idle-but-busy", "CASCADE_RUN_STATUS_IDLE", 1, 0, stamp(m), {}, true, true, {}},
        {"idle", "CASCADE_RUN_STATUS_IDLE", 0, 0, stamp(m), {}, true, false, {}},
        {"killed", "CASCADE_RUN_STATUS_RUNNING", 1, 1, stamp(m), {}, true, false, {}},
        {"recent-enough", "RUNNING", 0, 0, stamp(kNow.addSecs(-1799)), {}, true, true, {}},
        {"too-quiet", "RUNNING", 0, 0, stamp(kNow.addSecs(-1800)), {}, true, false, {}},
        {"future", "RUNNING", 0, 0, stamp(kNow.addSecs(60)), {}, true, true, {}},
        {"no-zone", "RUNNING", 0, 0, "2025-11-20 13:50:00", {}, false, false, {}},
        {"empty-time", "RUNNING", 0, 0, "", {}, false, false, {}},
        {"eight-days", "RUNNING", 0, 0, stamp(kNow.addSecs(-691200)), {}, true, false, {}},
        {"older", "RUNNING", 0, 0, stamp(kNow.addSecs(-691201)), {}, false, false, {}},
        {"input-within-day", "", 0, 0, stamp(m), stamp(m.addSecs(-86399)), true, false, m.addSecs(-86399)},
        {"input-a-day-before", "", 0, 0, stamp(m), stamp(m.addSecs(-86400)), true, false, {}},
        {"input-after", "", 0, 0, stamp(m), stamp(m.addSecs(1)), true, false, m.addSecs(1)},
        {"input-unreadable", "", 0, 0, stamp(m), "yesterday", true, false, {}},
    };
    for (const auto& c : cases) row(c.id, c.status, c.notFullyIdle, c.killed, c.modified, c.userInput);
    EXPECT_TRUE(read(false).isEmpty());
    EXPECT_EQ(store.usage().foundGemini, QSet<QString>{"gemini:default"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(store.usage().geminiConversations.contains(root + "|" + c.id), c.stored);
        // For a row left out, the lookup would return a default-made conversation and the checks
        // below would say nothing.
        if (!c.stored) continue;
        const auto conv = conversation(c.id);
        EXPECT_EQ(conv.isWorking, c.working);
        // On a first read only a conversation found working can announce a stop later.
        EXPECT_EQ(conv.notifiable, c.working);
        EXPECT_EQ(conv.lastUserInput, c.lastUserInput);
        EXPECT_EQ(conv.project, "shop-api");
        EXPECT_EQ(conv.accountID, "gemini:default");
    }
    EXPECT_EQ(conversation("running").lastModified, m);
}

TEST_F(GeminiDatabase, AStopSeenLiveAfterWorkIsOneTurn) {
    create();
    const QDateTime input = kNow.addSecs(-300);
    row("c1", "RUNNING", 1, 0, stamp(kNow.addSecs(-200)), stamp(input));
    row("first-idle", "", 0, 0, stamp(kNow.addSecs(-200)));
    row("k", "RUNNING", 1, 0, stamp(kNow.addSecs(-200)));
    row("late-input", "RUNNING", 1, 0, stamp(kNow.addSecs(-200)));
    // This read only sets the starting state: three conversations at work, one idle.
    EXPECT_TRUE(read(false).isEmpty());

    const QDateTime later = kNow.addSecs(100);
    row("c1", "CASCADE_RUN_STATUS_IDLE", 0, 0, stamp(kNow.addSecs(50)), stamp(input),
        "[\"file:///home/me/code/docs%20site\", \"file:///x/other\"]");
    row("first-idle", "", 0, 0, stamp(kNow.addSecs(60)));
    row("k", "RUNNING", 1, 1, stamp(kNow.addSecs(60)));
    row("late-input", "", 0, 0, stamp(kNow.addSecs(60)), stamp(kNow.addSecs(90)));
    const auto turns = read(true, later);
    // The turns are c1 and late-input. The one first seen idle has no work to finish, and the
    // killed one was broken off.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].kind, AIAgentKind::Gemini);
    EXPECT_EQ(turns[0].project, "docs site");
    EXPECT_EQ(turns[0].startedAt, input);
    EXPECT_EQ(turns[0].finishedAt, kNow.addSecs(50));
    // From the input 300 seconds before the base time to the change 50 seconds after it: 350. The
    // project is the first workspace of the new row, with %20 decoded to a space.
    EXPECT_EQ(turns[0].duration, 350);
    EXPECT_EQ(turns[0].tokens, 0);
    EXPECT_EQ(turns[0].accountName, std::nullopt);
    EXPECT_EQ(turns[1].duration, 0);  // started after it finished
    EXPECT_FALSE(conversation("c1").notifiable);
    EXPECT_TRUE(conversation("k").notifiable);  // killed: no turn, still notifiable
    EXPECT_FALSE(conversation("k").isWorking);
    EXPECT_FALSE(conversation("first-idle").notifiable);

    EXPECT_TRUE(read(true, later).isEmpty());  // nothing twice
}

TEST_F(GeminiDatabase, TheSameConversationUnderTwoRootsIsTwoConversations) {
    const QString other = QFileInfo(dir.path()).canonicalFilePath() + "/antigravity-ide";
    QDir().mkpath(other);
    create();
    create(other);
    for (const QString& folder : {root, other}) row("same", "RUNNING", 1, 0, stamp(kNow.addSecs(-10)), {}, "[]", folder);
    store.refreshGemini(root, "gemini:default", false, kNow);
    store.refreshGemini(other, "gemini:default", false, kNow);
    // The root is part of the key, so equal ids under one account do not overwrite each other.
    EXPECT_EQ(store.usage().geminiConversations.size(), 2);
    int turns = 0;
    for (const QString& folder : {root, other}) {
        row("same", "", 0, 0, stamp(kNow), {}, "[]", folder);
        // Each root is compared with its own earlier state, so the stop in one folder does not use
        // up the stop in the other.
        turns += store.refreshGemini(folder, "gemini:default", true, kNow).size();
    }
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(conversation("same", other).project, "");
}

TEST_F(GeminiDatabase, TheStoreReadsItAtTheScanAndWhenItsFilesChange) {
    create();
    row("c1", "RUNNING", 1, 0, stamp(kNow.addSecs(-20)), stamp(kNow.addSecs(-30)));
    const AgentLogRoot r{AIAgentKind::Gemini, root, "gemini:default"};
    AgentAccount account;
    account.id = "gemini:default";
    account.kind = AIAgentKind::Gemini;
    account.defaultName = "Gemini";
    store.scanInitial({r}, {account}, kNow);
    EXPECT_TRUE(conversation("c1").isWorking);

    row("c1", "", 0, 0, stamp(kNow.addSecs(5)), stamp(kNow.addSecs(-30)));
    // The row has already changed, so a read here would return the turn; another file in the same
    // root must not set one off.
    EXPECT_TRUE(store.ingest({root + "/notes.txt"}, kNow.addSecs(10)).isEmpty());
    // One write can report both the log and the main file. The second must not give the turn
    // again.
    const auto turns = store.ingest({root + "/conversation_summaries.db-wal", root + "/conversation_summaries.db"},
                                    kNow.addSecs(10));
    ASSERT_EQ(turns.size(), 1);
    // Input at minus 30 seconds, stop at plus 5.
    EXPECT_EQ(turns[0].duration, 35);
}

TEST_F(GeminiDatabase, AWriterHoldingTheDatabaseDelaysTheReadOnlyBriefly) {
    create();
    row("c1", "RUNNING", 1, 0, stamp(kNow.addSecs(-20)));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((root + "/conversation_summaries.db").toUtf8().constData(), &writer), SQLITE_OK);
    // A write under way but not committed: the committed rows are read at once.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE conversation_summaries SET killed = 1", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // BEGIN IMMEDIATE reserves the write but still lets readers in, and the change to killed is
    // not visible to them.
    read(false);
    EXPECT_TRUE(conversation("c1").isWorking);
    ASSERT_EQ(sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // Forgets the conversation just read, so that finding none below proves the failed read stored
    // nothing.
    store.reset();
    // A writer holding the whole file: the read gives up after the busy timeout.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(read(true).isEmpty());
    // Bounded by the busy timeout (with room for a slow machine), not by the writer.
    EXPECT_LT(timer.elapsed(), scaledWaitMs(3000));
    EXPECT_TRUE(store.usage().geminiConversations.isEmpty());
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // Once the lock is gone an ordinary read succeeds, so the failed attempt has no lasting
    // effect.
    read(false);
    EXPECT_TRUE(conversation("c1").isWorking);
}

TEST(GeminiDatabaseTexts, DatesAndProjectNames) {
    const QDateTime base(QDate(2025, 11, 20), QTime(14, 3, 7), Qt::UTC);
    // Digits beyond the millisecond are cut: .123456 counts as 123 ms.
    EXPECT_EQ(AgentConversationDatabase::sqliteDate("2025-11-20 14:03:07.123456+00:00"), base.addMSecs(123));
    // An offset of one hour ahead means 13:03:07 in UTC, 3600 seconds before the base.
    EXPECT_EQ(AgentConversationDatabase::sqliteDate("2025-11-20 14:03:07+01:00"), base.addSecs(-3600));
    // Only the database's own form passes: a space between date and time, a fraction of six digits
    // or none, and a numeric offset. A T, a Z or three digits are refused even though other date
    // formats allow them.
    for (const char* bad : {"", "2025-11-20 14:03:07", "2025-11-20T14:03:07+00:00", "2025-11-20 14:03:07Z",
                            "2025-11-20 14:03:07.123+00:00", "2025-13-20 14:03:07+00:00"})
        EXPECT_EQ(AgentConversationDatabase::sqliteDate(bad), std::nullopt) << bad;

    // The first file address decides, and its last path part is the name. The text need not be
    // valid JSON, as the single-quoted case shows, and a trailing slash is ignored. If the first
    // address is broken the name is empty; the next one is not tried.
    const std::pair<const char*, const char*> names[] = {
        {"[\"file:///Users/me/code/shop-api\", \"file:///Users/me/code/docs\"]", "shop-api"},
        {"[]", ""},
        {"", ""},
        {"[\"/Users/me/code\"]", ""},
        {"{'a': 'file:///srv/app/'}", "app"},
        {"[\"file://%zz/x\", \"file:///ok\"]", ""},
    };
    for (const auto& [text, name] : names) EXPECT_EQ(AgentConversationDatabase::projectName(text), name) << text;
}

}  // namespace
