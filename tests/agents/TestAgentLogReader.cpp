// The incremental reader: byte offsets, partial lines, truncation and replacement, the scan window.
#include "AgentLogFixtures.h"
#include "agents/AgentLogDate.h"
#include "agents/AgentLogStore.h"

#include <QtConcurrent>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace AgentLogFixtures;

namespace {
// Writes Claude and Codex logs as lines of JSON, changes the files the way running programs and
// sync tools do, and checks what the store has counted and announced after each read. The fixture
// first scans empty folders, so the store knows its roots; a test then writes files and either
// reads one directly or passes changed paths to ingest, which looks up the root itself. The store
// carries offsets, unfinished lines and counted records from one read to the next, so most tests
// are sequences in which each step builds on the state before it. Time is a fixed moment handed to
// each call, and file ages are set to match it.
QByteArray claudeUsage(const char* ts, const char* msg, qint64 output, const char* stop = "end_turn") {
    // Input is fixed at one token, so a line adds its output plus one to the sum: 41 gives 42. The
    // request id is derived from the message id, so the same message name means the same record
    // wherever it is repeated.
    return QStringLiteral(R"({"type":"assistant","timestamp":"%1","requestId":"req_%2","message":{"id":"%2","stop_reason":"%3","usage":{"input_tokens":1,"output_tokens":%4}}})")
               .arg(ts, msg, stop)
               .arg(output)
               .toUtf8();
}
// The last part of the working folder, shop, becomes the session's project, which shows whether
// this line was read. Like the usage line it has no newline; callers add one, or leave it out on
// purpose.
QByteArray claudePrompt(const char* ts) {
    return QStringLiteral(R"({"type":"user","timestamp":"%1","cwd":"/home/dev/shop","message":{"role":"user","content":"go"}})").arg(ts).toUtf8();
}
// The payload is inserted as it is and must be a JSON object. Unlike the Claude helpers this one
// ends the line itself, so events can simply be joined.
QByteArray codexEvent(const QDateTime& t, const char* payload) {
    return QStringLiteral(R"({"timestamp":"%1","type":"event_msg","payload":%2})")
               .arg(t.toString(Qt::ISODateWithMs), QString::fromUtf8(payload))
               .toUtf8() + '\n';
}
// A whole Codex turn: started at `t`, a minute long.
QByteArray codexTurn(const QDateTime& t) {
    return codexEvent(t, R"({"type":"task_started"})") + codexEvent(t.addSecs(60), R"({"type":"task_complete"})");
}
// The number is the session's running total, not an increase: 100 followed by 300 stands for 300
// tokens, not 400.
QByteArray codexTotal(const char* ts, qint64 total) {
    return QStringLiteral(R"({"timestamp":"%1","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":%2}}}})")
        .arg(ts)
        .arg(total)
        .toUtf8();
}

// Adds up the records of all files, so a test with several logs expects one common sum.
qint64 claudeSum(const AgentLogStore& s) {
    qint64 sum = 0;
    for (const auto& r : s.usage().records.entries(AIAgentKind::Claude)) sum += r.tokens.sum();
    return sum;
}
qint64 codexSum(const AgentLogStore& s) {
    qint64 sum = 0;
    for (const auto& r : s.usage().records.entries(AIAgentKind::Codex)) sum += r.tokens.sum();
    return sum;
}

class AgentLogReader : public ::testing::Test {
protected:
    void SetUp() override {
        claudeRoot = dir.path() + "/claude/projects";
        codexRoot = dir.path() + "/codex/sessions";
        QDir().mkpath(claudeRoot + "/p");
        QDir().mkpath(codexRoot + "/2026/03/29");
        roots = {{AIAgentKind::Claude, claudeRoot, "claude:default"}, {AIAgentKind::Codex, codexRoot, "codex:default"},
                 {AIAgentKind::Gemini, dir.path() + "/gemini", "gemini:default"}};
        // Without this scan ingest could not tell which root a path belongs to. As the folders are
        // still empty, files written later count as new and not as left over from before.
        store.scanInitial(roots, {}, now);
    }
    QString claudeFile(const char* name = "a.jsonl") { return claudeRoot + "/p/" + name; }
    QString codexFile(const char* name = "rollout.jsonl") { return codexRoot + "/2026/03/29/" + name; }
    // Goes to the reader directly, without a root lookup. With tracks set every line is handled;
    // without it only lines holding certain markers are, which is quicker but leaves prompts
    // unread.
    QList<AgentFinishedTurn> readClaude(const QString& path, bool tracks = true) {
        return store.read(path, AIAgentKind::Claude, "claude:default", true, tracks, now);
    }

    QTemporaryDir dir;
    QString claudeRoot, codexRoot;
    QList<AgentLogRoot> roots;
    AgentLogStore store{dir.path() + "/.claude.json"};
    const QDateTime now = utc("2026-03-29T12:00:00Z");
};
}  // namespace

TEST(AgentLogStoreDates, ParsesStrictInternetDateTimes) {
    // Fractions are cut to milliseconds and offsets are turned into UTC, which may change the day:
    // 23:30 at -01:30 is 01:00 the next day. Dates that do not exist are refused, not rolled over:
    // 2026 has no 29 February, and neither hour 24 nor second 60 passes.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-03-29T12:00:00Z", "2026-03-29T12:00:00.000Z"},
        {"2026-03-29T12:00:00.5Z", "2026-03-29T12:00:00.500Z"},
        {"2026-03-29T12:00:00.123456789Z", "2026-03-29T12:00:00.123Z"},
        {"2026-03-29T14:00:00.250+02:00", "2026-03-29T12:00:00.250Z"},
        {"2026-03-28T23:30:00-01:30", "2026-03-29T01:00:00.000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        // no zone is never taken as local time
        {"2026-03-29T12:00:00", nullptr},
        {"2026-03-29T12:00:00.123456789", nullptr},
        {"2026-03-29 12:00:00Z", nullptr},
        {"2026-02-29T00:00:00Z", nullptr},
        {"2026-03-29T24:00:00Z", nullptr},
        {"2026-03-29T12:00:60Z", nullptr},
        {"2026-03-29T12:00:00+0200", nullptr},
        {"2026-03-29T12:00:00Zjunk", nullptr},
        {"2026-3-29T12:00:00Z", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, want] : cases) {
        const auto got = AgentLogDate::parse(text);
        if (want) EXPECT_EQ(got, utc(want)) << text;
        else EXPECT_EQ(got, std::nullopt) << text;
    }
}

TEST_F(AgentLogReader, PathsBelongToTheFirstRootThatHoldsThem) {
    EXPECT_EQ(store.root(claudeRoot + "/p/a.jsonl")->accountID, "claude:default");
    // A root does not hold itself, with or without a trailing slash.
    EXPECT_EQ(store.root(claudeRoot), std::nullopt);
    EXPECT_EQ(store.root(claudeRoot + "/"), std::nullopt);
    // The two paths begin alike, so the match has to include the slash after the root's name.
    EXPECT_EQ(store.root(dir.path() + "/claude/projects2/a.jsonl"), std::nullopt);
}

TEST_F(AgentLogReader, LineSplitAcrossWritesIsHandledOnceWhenItsNewlineArrives) {
    const QString path = claudeFile();
    const QByteArray line = claudeUsage("2026-03-29T11:00:00Z", "m1", 41) + '\n';
    writeFile(path, line.left(20));
    readClaude(path);
    // The offset counts every byte taken from the file, including the 20 held back as an
    // unfinished line; otherwise the next read would fetch them twice.
    EXPECT_EQ(store.files()[path].offset, 20u);
    EXPECT_EQ(store.files()[path].partial, line.left(20));
    EXPECT_TRUE(store.usage().records.entries(AIAgentKind::Claude).isEmpty());
    append(path, line.mid(20, line.size() - 21));  // everything but the newline
    readClaude(path);
    // The JSON is already complete here, but only the newline proves that the writer has finished
    // the line.
    EXPECT_TRUE(store.usage().records.entries(AIAgentKind::Claude).isEmpty());
    append(path, "\n");
    readClaude(path);
    // A read without new bytes must change nothing.
    readClaude(path);
    EXPECT_EQ(claudeSum(store), 42);
    EXPECT_EQ(store.files()[path].offset, quint64(line.size()));
    EXPECT_TRUE(store.files()[path].partial.isEmpty());
}

TEST_F(AgentLogReader, LineAcrossTheChunkBoundaryIsReadOnce) {
    // Both ways of reading have their own handling of lines and must both join the pieces. The
    // message ids differ, because a repeated id would be counted once.
    for (bool tracks : {true, false}) {
        const QString path = claudeFile(tracks ? "tracked.jsonl" : "marked.jsonl");
        QByteArray filler = R"({"type":"summary","summary":")" + QByteArray(200, 's') + "\"}\n";
        QByteArray bytes;
        while (bytes.size() + filler.size() < AgentLogStore::kChunkSize - 40) bytes += filler;
        // The filler ends more than 40 bytes before the chunk limit and the lines added here are
        // long enough to pass it, so one of them is cut by the boundary.
        bytes += claudeUsage("2026-03-29T11:00:00Z", tracks ? "t" : "m", 99) + '\n' + filler;
        writeFile(path, bytes);
        readClaude(path, tracks);
        EXPECT_EQ(store.files()[path].offset, quint64(bytes.size()));
    }
    // Each file holds one usage line of 1 + 99 tokens.
    EXPECT_EQ(claudeSum(store), 200);
}

TEST_F(AgentLogReader, MarkedLinesAreFoundAtEveryAlignment) {
    const QString path = claudeFile();
    QByteArray bytes;
    // Each round makes the line one byte longer, so the marker lands at changing positions,
    // whatever block size a fast search compares at once.
    for (int pad = 0; pad < 70; ++pad) {
        const QByteArray id = "m" + QByteArray::number(pad);
        bytes += R"({"type":"assistant","pad":")" + QByteArray(pad, 'u') + R"(","requestId":"r","message":{"id":")" + id +
                 R"(","usage":{"output_tokens":1}}})" "\n";
        // Here the word stands in a user's text with escaped quotes or in another spelling. Such a
        // line must add nothing.
        bytes += R"({"type":"user","message":{"content":"usage \"usag\" \"Usage\""}})" "\n";
    }
    bytes += R"({"type":"assistant","message":{"id":"last","usage":{"output_tokens":1}}})" "\n";
    writeFile(path, bytes);
    readClaude(path, false);
    // Seventy padded lines and the last one, one token each. The last has no request id and counts
    // all the same.
    EXPECT_EQ(claudeSum(store), 71);

    // A marker in the very last bytes of a read.
    const QString codex = codexFile();
    writeFile(codex, R"({"payload":{"cwd":"/w/api"},"type":"turn_context"})" "\n");
    store.read(codex, AIAgentKind::Codex, "codex:default", true, false, now);
    // The type that marks the line comes after the folder, at its very end, so a search stopping a
    // few bytes early would miss the project.
    EXPECT_EQ(store.files()[codex].session.project, "api");
}

TEST_F(AgentLogReader, BadLinesAreSkippedWithoutStoppingTheRead) {
    const QString path = claudeFile();
    // Empty lines, JSON cut short, valid JSON that is not a message, and bytes that are not UTF-8.
    // The good line at the end shows that the reader got past them all.
    writeFile(path, "\n\n{\"type\":\"assistant\",\"message\":{\n[1,2]\n\"text\"\n{\"usage\":1}\nnull\n\xff\xfe\n" +
                        claudeUsage("2026-03-29T11:00:00Z", "m1", 9) + '\n');
    readClaude(path);
    EXPECT_EQ(claudeSum(store), 10);
}

TEST_F(AgentLogReader, UnusableFilesAreSkippedAndNothingIsThrown) {
    QDir().mkpath(claudeRoot + "/p/folder.jsonl");
    const QString fifo = claudeFile("fifo.jsonl");
    // Opening a fifo for reading normally waits until somebody writes to it, so the reader has to
    // notice that it is no regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    writeFile(claudeFile("notes.json"), claudeUsage("2026-03-29T11:00:00Z", "m", 5) + '\n');
    // Run off the main thread so that a reader blocking on the fifo fails the test instead of hanging it.
    auto done = QtConcurrent::run([&] {
        // The last name holds a perfectly good line and is refused for its extension alone.
        for (const char* name : {"missing.jsonl", "folder.jsonl", "fifo.jsonl", "notes.json"})
            EXPECT_TRUE(readClaude(claudeFile(name)).isEmpty()) << name;
        return true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 10000));
    EXPECT_TRUE(store.files().isEmpty());
    EXPECT_TRUE(store.usage().records.entries(AIAgentKind::Claude).isEmpty());
    // A root that does not exist contributes nothing.
    store.scanInitial({{AIAgentKind::Claude, dir.path() + "/nowhere", "claude:default"}}, {}, now);
    EXPECT_TRUE(store.files().isEmpty());
}

TEST_F(AgentLogReader, TruncatedOrReplacedFilesStartOverWithoutCountingTwice) {
    const QString claude = claudeFile();
    const QString codex = codexFile();
    const QByteArray claudeLines = claudeUsage("2026-03-29T11:00:00Z", "m1", 9) + '\n';
    const QByteArray codexLines = codexTotal("2026-03-29T11:00:00Z", 100) + '\n' + codexTotal("2026-03-29T11:01:00Z", 300) + '\n';
    writeFile(claude, claudeLines + claudeUsage("2026-03-29T11:05:00Z", "m2", 19) + '\n');
    writeFile(codex, codexLines);
    store.ingest({claude, codex}, now);
    EXPECT_EQ(claudeSum(store), 30);
    EXPECT_EQ(codexSum(store), 300);

    // Shorter than the stored offset: read again from the start.
    writeFile(claude, claudeLines);
    // Cut after the first newline, which leaves only the total of 100.
    writeFile(codex, codexLines.left(codexLines.indexOf('\n') + 1));
    store.ingest({claude, codex}, now);
    EXPECT_EQ(claudeSum(store), 10);  // m1 once; m2 went with the lines that held it
    EXPECT_EQ(codexSum(store), 100);

    // Another file moved into place, of the same size.
    const QString other = codexFile("other.tmp");
    writeFile(other, codexTotal("2026-03-29T11:00:00Z", 555) + '\n');
    // The equal size is part of the test: size alone could not reveal the replacement.
    ASSERT_EQ(QFileInfo(other).size(), QFileInfo(codex).size());
    ASSERT_TRUE(QFile::remove(codex) && QFile::rename(other, codex));
    // With this line the file is longer than the stored offset and looks as if it had merely
    // grown. Reading on from there would measure 600 against the old total.
    append(codex, codexTotal("2026-03-29T11:02:00Z", 600) + '\n');
    store.ingest({codex}, now);
    EXPECT_EQ(codexSum(store), 600);

    // Rewritten in place, longer than before, without ever being seen shorter.
    writeFile(codex, codexTotal("2026-03-29T11:00:00Z", 7) + '\n' + codexTotal("2026-03-29T11:00:00Z", 70) + '\n' +
                         codexTotal("2026-03-29T11:00:00Z", 700) + '\n');
    // It is still the same file and has grown, so only its changed beginning gives the rewrite
    // away. Read from the start, the totals add 7, 63 and 630.
    store.ingest({codex}, now);
    EXPECT_EQ(codexSum(store), 700);

    // Emptied: the state is fresh and nothing of the file remains.
    writeFile(codex, {});
    // An empty file has no line that could trigger a correction, so the old tokens must go when
    // the shrinking is noticed.
    store.ingest({codex}, now);
    EXPECT_EQ(codexSum(store), 0);
    EXPECT_EQ(store.files()[codex].offset, 0u);
}

TEST_F(AgentLogReader, AnotherFileWithTheSameBeginningIsReadFromItsStart) {
    // The first line is longer than the bytes kept to recognise a file, so only its identity tells them apart.
    QByteArray first = claudeUsage("2026-03-29T11:00:00Z", "a", 10);
    // The padding goes just after the opening brace, so the line stays valid JSON while its first
    // 400 bytes are the same in both files.
    first.insert(1, "\"pad\":\"" + QByteArray(400, 'x') + "\",");
    const QString path = claudeFile();
    writeFile(path, first + '\n' + claudeUsage("2026-03-29T11:01:00Z", "b", 20) + '\n');
    readClaude(path);
    ASSERT_EQ(claudeSum(store), 11 + 21);

    // The replacement goes on past the old end; its second line straddles where the old file ended.
    const QString other = claudeFile("a.tmp");
    writeFile(other, first + '\n' + claudeUsage("2026-03-29T11:02:00Z", "c-with-a-longer-message-id", 50) + '\n' +
                         claudeUsage("2026-03-29T11:03:00Z", "d", 7) + '\n');
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(other, path));
    readClaude(path);
    EXPECT_EQ(claudeSum(store), 11 + 51 + 8);  // "a" again, "c" and "d"; "b" went with the old file
    EXPECT_EQ(store.files()[path].offset, quint64(QFileInfo(path).size()));
}

TEST_F(AgentLogReader, AnUnterminatedLineIsBoundedAndDropped) {
    const QString path = claudeFile();
    // One piece stays within the limit, two together exceed it.
    const QByteArray junk(AgentLogStore::kMaxLineBytes / 2 + 1, 'x');
    writeFile(path, claudeUsage("2026-03-29T11:00:00Z", "m1", 9) + '\n' + junk);
    readClaude(path);
    EXPECT_EQ(store.files()[path].partial.size(), junk.size());
    // The limit applies to what was held back plus what is new, not to a single read.
    append(path, junk + junk);
    readClaude(path);
    EXPECT_TRUE(store.files()[path].partial.isEmpty());
    // The flag must outlive this read, otherwise the tail of the broken line would be taken for
    // the start of a new one.
    EXPECT_TRUE(store.files()[path].discardingLine);
    // The end of the broken line is dropped with it; the next line counts.
    append(path, "tail of the broken line\n" + claudeUsage("2026-03-29T11:05:00Z", "m2", 19) + '\n');
    readClaude(path);
    EXPECT_EQ(claudeSum(store), 30);
    EXPECT_FALSE(store.files()[path].discardingLine);
}

TEST_F(AgentLogReader, InitialScanReadsEightDaysAndTracksOnlyRecentFilesInFull) {
    struct Case { const char* name; qint64 age; bool read; bool full; };
    // The limits are tested to the second. Ages below 600 seconds are read in full, 600 and above
    // by markers only; 691200 seconds, eight days, is still read and one second more is not.
    const Case cases[] = {
        {"recent.jsonl", 599, true, true},    // every line: the prompt names the project
        {"older.jsonl", 600, true, false},    // usage lines only
        {"edge.jsonl", 691200, true, false},
        {"stale.jsonl", 691201, false, false},
    };
    for (const auto& c : cases) {
        const QString path = claudeFile(c.name);
        writeFile(path, claudePrompt("2026-03-29T11:59:00Z") + '\n' + claudeUsage("2026-03-29T11:59:30Z", c.name, 9) + '\n');
        // Writing sets the modification time, so the age has to be set afterwards.
        setModified(path, now.addSecs(-c.age));
    }
    // Hidden files and folders are passed over. The large count would stand out in the sum.
    writeFile(claudeFile(".hidden.jsonl"), claudeUsage("2026-03-29T11:00:00Z", "h", 1000) + '\n');
    QDir().mkpath(claudeRoot + "/.old");
    writeFile(claudeRoot + "/.old/a.jsonl", claudeUsage("2026-03-29T11:00:00Z", "o", 1000) + '\n');
    store.scanInitial(roots, {}, now);
    for (const auto& c : cases) {
        const QString path = claudeFile(c.name);
        EXPECT_EQ(store.files().contains(path), c.read) << c.name;
        // Only a full read sees the prompt, so the project tells which way the file was read.
        EXPECT_EQ(store.files().value(path).session.project == "shop", c.full) << c.name;
    }
    // Three files are read, each with 9 + 1 tokens.
    EXPECT_EQ(claudeSum(store), 30);
}

TEST_F(AgentLogReader, InitialScanSettlesTurnsFoundRunning) {
    struct Case { const char* name; qint64 idle; bool deadline; bool working; };
    // A prompt without an answer still counts as work after 599 seconds and no longer after 600.
    // The third has its answer, which would normally start a waiting time before the turn is
    // called finished; the scan settles it at once.
    const Case cases[] = {
        {"a.jsonl", 599, false, true}, {"b.jsonl", 600, false, false}, {"c.jsonl", 10, true, false}};
    for (const auto& c : cases) {
        const QString path = claudeFile(c.name);
        const QByteArray last = now.addSecs(-c.idle).toString(Qt::ISODate).toUtf8();
        QByteArray bytes = claudePrompt(last.constData()) + '\n';
        if (c.deadline) bytes += claudeUsage(last.constData(), c.name, 5) + '\n';
        writeFile(path, bytes);
        // A recent file time makes the scan read all three in full. What decides is the time
        // written in the lines, not that of the file.
        setModified(path, now.addSecs(-5));
    }
    store.scanInitial(roots, {}, now);
    for (const auto& c : cases) {
        const auto session = store.files()[claudeFile(c.name)].session;
        EXPECT_EQ(session.isWorking, c.working) << c.name;
        EXPECT_EQ(session.notifiable, c.working) << c.name;
        // A deadline left over from the scan would later announce a turn that ended before the
        // store was looking.
        EXPECT_EQ(session.finishDeadline, std::nullopt) << c.name;
    }
}

TEST_F(AgentLogReader, IngestReadsEachChangedLogOnceAndIgnoresOthers) {
    const QString path = claudeFile();
    writeFile(path, claudeUsage("2026-03-29T11:00:00Z", "m1", 9) + '\n');
    writeFile(dir.path() + "/gemini/a.jsonl", claudeUsage("2026-03-29T11:00:00Z", "g", 9) + '\n');
    writeFile(dir.path() + "/elsewhere.jsonl", claudeUsage("2026-03-29T11:00:00Z", "e", 9) + '\n');
    // The same path twice in one batch, a log under the Gemini root and one outside the roots: one
    // file is read.
    store.ingest({path, path, dir.path() + "/gemini/a.jsonl", dir.path() + "/elsewhere.jsonl"}, now);
    EXPECT_EQ(claudeSum(store), 10);
    EXPECT_EQ(store.files().size(), 1);
}

TEST_F(AgentLogReader, AnOldLogTheScanLeftIsTakenInQuietlyOnItsFirstChange) {
    const QString path = codexFile("old.jsonl");
    const QDateTime past = now.addDays(-10);
    writeFile(path, codexTurn(past) + codexTurn(past.addSecs(600)) + codexTurn(past.addSecs(1200)));
    // Ten days old, so the scan leaves the file out and the store knows nothing of its three
    // turns.
    setModified(path, past.addSecs(1300));
    store.scanInitial(roots, {}, now);
    ASSERT_FALSE(store.files().contains(path));

    // The session is resumed: its past turns are not news, the turn it runs now is.
    append(path, codexEvent(now.addSecs(-30), R"({"type":"task_started"})"));
    // The first read takes in the whole file, and its three finished turns stay silent because the
    // file was there at the scan. The open turn is remembered.
    EXPECT_TRUE(store.ingest({path}, now).isEmpty());
    append(path, codexEvent(now, R"({"type":"task_complete"})"));
    const auto turns = store.ingest({path}, now);
    ASSERT_EQ(turns.size(), 1);
    // The start lies in the earlier read, so it has been carried over to the line that ends the
    // turn.
    EXPECT_EQ(turns.first().startedAt, now.addSecs(-30));
    // A log that appears later is new: its turns are announced.
    const QString fresh = codexFile("new.jsonl");
    writeFile(fresh, codexTurn(now.addSecs(-90)));
    EXPECT_EQ(store.ingest({fresh}, now).size(), 1);
}

TEST_F(AgentLogReader, AReplacedLogAnnouncesEachTurnOnce) {
    const QString path = codexFile();
    const QByteArray meta = R"({"timestamp":"2026-03-29T11:00:00Z","type":"session_meta","payload":{"cwd":"/home/dev/api"}})" "\n";
    const QDateTime first = now.addSecs(-600), second = now.addSecs(-120);
    writeFile(path, meta + codexTurn(first));
    ASSERT_EQ(store.ingest({path}, now).size(), 1);

    // A sync tool writes the log anew, its beginning changed, with a further turn at the end.
    const QString other = codexFile("sync.tmp");
    // The new file is read from its start and so contains the first turn once more. Which turns
    // were announced must therefore be remembered apart from the reading position.
    writeFile(other, QByteArray(meta).replace("/home/dev/api", "/home/dev/api-synced-copy") + codexTurn(first) +
                         codexTurn(second));
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(other, path));
    const auto turns = store.ingest({path}, now);
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns.first().startedAt, second);
    // The name comes from the rewritten first line, so the session was rebuilt and not continued.
    EXPECT_EQ(turns.first().project, "api-synced-copy");
    // Written again, shorter: nothing is announced again.
    writeFile(path, meta + codexTurn(first));
    // Starting over a second time must not lose the memory of announced turns either.
    EXPECT_TRUE(store.ingest({path}, now).isEmpty());
}

TEST_F(AgentLogReader, ARewriteOfTheSameSizeIsNoticed) {
    // The first line is longer than the bytes kept to recognise a file.
    QByteArray first = claudeUsage("2026-03-29T11:00:00Z", "a", 10);
    first.insert(1, "\"pad\":\"" + QByteArray(400, 'x') + "\",");
    struct Case { const char* name; QByteArray before, after; bool touch; qint64 sum; };
    // Old and new text are equally long: 9 and 8 have one digit each, 20 and 30 two. The expected
    // sum covers the new text alone, 8 + 1 in the first case, so the old records must have been
    // withdrawn.
    const Case cases[] = {
        // a new beginning alone tells
        {"head.jsonl", claudeUsage("2026-03-29T11:00:00Z", "m1", 9), claudeUsage("2026-03-29T11:00:00Z", "m2", 8), false, 9},
        // the same beginning: the modification time tells
        {"tail.jsonl", first + '\n' + claudeUsage("2026-03-29T11:01:00Z", "b1", 20),
         first + '\n' + claudeUsage("2026-03-29T11:01:00Z", "b2", 30), true, 11 + 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = claudeFile(c.name);
        // Both cases share one store, so each looks only at what it added itself.
        const qint64 before = claudeSum(store);
        writeFile(path, c.before + '\n');
        setModified(path, now.addSecs(-60));
        readClaude(path);
        ASSERT_EQ(c.before.size(), c.after.size());
        writeFile(path, c.after + '\n');
        // In the first case the time is set back to the old value, which leaves the changed
        // beginning as the only sign.
        setModified(path, c.touch ? now.addSecs(-30) : now.addSecs(-60));
        readClaude(path);
        EXPECT_EQ(claudeSum(store) - before, c.sum);
        // Unchanged since: nothing is read again.
        readClaude(path);
        EXPECT_EQ(claudeSum(store) - before, c.sum);
    }
}

TEST_F(AgentLogReader, AReplacedClaudeLogTakesBackWhatOnlyItSaid) {
    const QString a = claudeFile("a.jsonl"), b = claudeFile("b.jsonl");
    writeFile(a, claudeUsage("2026-03-29T11:00:00Z", "m1", 9) + '\n' + claudeUsage("2026-03-29T11:01:00Z", "m2", 19) + '\n' +
                     claudeUsage("2026-03-29T11:02:00Z", "m3", 29) + '\n');
    writeFile(b, claudeUsage("2026-03-29T11:01:00Z", "m2", 19) + '\n');  // a resumed session repeats m2
    store.ingest({a, b}, now);
    // The repeated message m2 counts once although two files hold it.
    ASSERT_EQ(claudeSum(store), 10 + 20 + 30);
    writeFile(a, claudeUsage("2026-03-29T11:03:00Z", "m4", 39) + '\n');
    store.ingest({a}, now);
    EXPECT_EQ(claudeSum(store), 20 + 40);  // m2 stays: b still holds it
    // The weekly figure must follow a withdrawal too, not only the records.
    EXPECT_EQ(store.state(now).snapshot.week.value(AIAgentKind::Claude).sum(), 20 + 40);
    writeFile(b, {});
    store.ingest({b}, now);
    // The last file holding m2 is now empty, so its 20 tokens go as well.
    EXPECT_EQ(claudeSum(store), 40);
    EXPECT_EQ(store.state(now).snapshot.week.value(AIAgentKind::Claude).sum(), 40);
}

TEST_F(AgentLogReader, AbsurdTokenCountsAreRejected) {
    const QString claude = claudeFile(), codex = codexFile();
    // The largest 64-bit value; adding even one token to it would overflow.
    const char* huge = "9223372036854775807";
    writeFile(claude, claudeUsage("2026-03-29T11:00:00Z", "ok", 9) + '\n' +
                          QStringLiteral(R"({"type":"assistant","timestamp":"2026-03-29T11:01:00Z","requestId":"r","message":{"id":"big","usage":{"input_tokens":%1,"output_tokens":%1}}})")
                              .arg(huge).toUtf8() + '\n' +
                          R"({"type":"assistant","timestamp":"2026-03-29T11:02:00Z","requestId":"r","message":{"id":"neg","usage":{"input_tokens":-50,"output_tokens":60}}})" "\n" +
                          R"({"type":"assistant","timestamp":"2026-03-29T11:03:00Z","requestId":"r","message":{"id":"f","usage":{"output_tokens":1e300}}})" "\n");
    writeFile(codex, codexTotal("2026-03-29T11:00:00Z", 100) + '\n' +
                         QStringLiteral(R"({"timestamp":"2026-03-29T11:01:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":%1,"output_tokens":-%1}}}})")
                             .arg(huge).toUtf8() + '\n' +
                         codexTotal("2026-03-29T11:02:00Z", 150) + '\n');
    store.ingest({claude, codex}, now);
    // The negative count is refused even though -50 + 60 would give a plausible 10, and so is a
    // number far beyond the integer range.
    EXPECT_EQ(claudeSum(store), 10);
    EXPECT_EQ(codexSum(store), 150);  // the absurd line is neither counted nor the base of the next
    const auto s = store.state(now).snapshot;
    EXPECT_EQ(s.week.value(AIAgentKind::Claude).sum(), 10);
    EXPECT_EQ(s.week.value(AIAgentKind::Codex).sum(), 150);

    const qint64 max = std::numeric_limits<qint64>::max();
    AgentTokens sum{max, 1, 0, 0};
    sum += AgentTokens{1, max, 0, 0};
    // Addition stops at the largest value instead of wrapping round to a negative one, in each
    // field and in the sum over the fields.
    EXPECT_EQ(sum, (AgentTokens{max, max, 0, 0}));
    EXPECT_EQ(sum.sum(), max);
}
