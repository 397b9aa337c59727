// The Antigravity quota reader: the status answer, the servers found from processes and hub
// files (with the token only for a hub whose own process holds the port), and real requests to
// a stub server on loopback.
#include "agents/GeminiQuotaReader.h"
#include "support/FakeClock.h"
#include "support/FakeProcessRunner.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// A fixed time handed to parse, so that observedAt and whole results can be compared exactly. It
// lies five hours before the 19:00 reset expected below.
const QDateTime kReaderNow(QDate(2025, 11, 20), QTime(14, 0), Qt::UTC);

// A file that cannot be opened gives empty bytes and no failure here; the test that parses them
// has to notice.
QByteArray fixture() {
    QFile f(fixturePath("agents/antigravity/user-status.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and leaves only this one, so a test goes on after a failed
// write. The parent folders are made first because opening a QFile does not create them, and the
// file is closed, with its bytes written out, on return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Models are grouped into pools and the pools sorted by use, highest first: 100, then 60, then
// 59.98.
TEST(GeminiQuotaParse, PlanPeopleAndTheThreeMostUsedPools) {
    const auto result = GeminiQuotaReader::parse(fixture(), kReaderNow);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->plan, "Pro");
    EXPECT_EQ(result->email, "ada@example.com");
    EXPECT_EQ(result->name, "Ada Lovelace");
    // Stops the test here on any other count, since the lines below index 0 to 2.
    ASSERT_EQ(result->limits.size(), 3);

    const auto& gpt = result->limits[0];
    // The id is the pool's names followed directly by the reset text as it was received, so it
    // still holds the time that could not be parsed.
    EXPECT_EQ(gpt.id, "MODEL_GPT_OSS2025-11-21T01:00:00.500Z");
    EXPECT_EQ(gpt.usedPercent, 100);  // no fraction: all used
    EXPECT_EQ(gpt.resetsAt, std::nullopt);  // fractional seconds do not parse
    EXPECT_EQ(gpt.label, "MODEL_GPT_OSS");

    const auto& pro = result->limits[1];
    // Two models share this pool: the id joins their names with a bar, while the label joins them
    // with a comma.
    EXPECT_EQ(pro.id, "Gemini 3 Pro|Gemini 3 Flash2025-11-20T19:00:00Z");
    EXPECT_EQ(pro.label, "Gemini 3 Pro, Gemini 3 Flash");
    // The percentage is computed from a fraction in floating point, so it is compared with a
    // tolerance and not for equality.
    EXPECT_NEAR(pro.usedPercent, 60, 1e-9);
    EXPECT_EQ(pro.resetsAt, QDateTime(QDate(2025, 11, 20), QTime(19, 0), Qt::UTC));
    EXPECT_EQ(pro.windowMinutes, 0);
    EXPECT_EQ(pro.observedAt, kReaderNow);

    EXPECT_EQ(result->limits[2].label, "Claude Sonnet 4.5");  // 0.4002 is a pool of its own
    // 100 × (1 − 0.4002) = 59.98, just under the 60 of the pool above, which puts it last.
    EXPECT_NEAR(result->limits[2].usedPercent, 59.98, 1e-9);
}

// An answer without a userStatus object is no result at all; one with it is a result even when
// everything inside is absent.
TEST(GeminiQuotaParse, AnswersWithoutStatusOrModels) {
    EXPECT_FALSE(GeminiQuotaReader::parse("not json", kReaderNow));
    EXPECT_FALSE(GeminiQuotaReader::parse("[]", kReaderNow));
    EXPECT_FALSE(GeminiQuotaReader::parse(R"({"status":{}})", kReaderNow));
    // The email is a number here. It is dropped and not turned into text, and it does not spoil
    // the rest of the answer.
    const auto empty = GeminiQuotaReader::parse(R"({"userStatus":{"email":7}})", kReaderNow);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->limits.isEmpty());
    EXPECT_EQ(empty->email, std::nullopt);
    EXPECT_EQ(empty->plan, std::nullopt);

    // Equal use keeps the order of the pools; different reset texts stay apart.
    const auto ties = GeminiQuotaReader::parse(
        R"json({"userStatus":{"cascadeModelConfigData":{"clientModelConfigs":[
            {"label":"A","quotaInfo":{"remainingFraction":0.5,"resetTime":"x"}},
            {"label":"B","quotaInfo":{"remainingFraction":0.5,"resetTime":"y"}},
            {"label":"C (Thinking)","quotaInfo":{"remainingFraction":true}},
            {"label":"D","quotaInfo":{"remainingFraction":-3}}]}}})json",
        kReaderNow);
    ASSERT_TRUE(ties);
    QStringList labels;
    for (const auto& l : ties->limits) labels << *l.label;
    // D, with a fraction below zero, ranks as the most used. A and B are both at 50 percent and
    // follow in input order, not merged because their reset texts x and y differ. C is not among
    // the three.
    EXPECT_EQ(labels, (QStringList{"D", "A", "B"}));
}

// A port is taken only from the three loopback spellings. A wildcard or a network address gives
// nullopt, even with a valid port.
TEST(GeminiQuotaServers, LoopbackAddressesAndListenerOutput) {
    EXPECT_EQ(GeminiQuotaReader::loopbackPort("127.0.0.1:42100"), 42100);
    EXPECT_EQ(GeminiQuotaReader::loopbackPort("localhost:80"), 80);
    EXPECT_EQ(GeminiQuotaReader::loopbackPort("[::1]:9000"), 9000);
    EXPECT_EQ(GeminiQuotaReader::loopbackPort("*:9000"), std::nullopt);
    EXPECT_EQ(GeminiQuotaReader::loopbackPort("192.168.1.2:9000"), std::nullopt);
    // A p line sets the process for the n lines after it. The first address has no process yet and
    // px is no number, so ports 1 and 2 are dropped; p42 then claims port 3, and the f line
    // between them changes nothing.
    const auto parsed = GeminiQuotaReader::parseListeners("n127.0.0.1:1\npx\nn127.0.0.1:2\np42\nf3\nn127.0.0.1:3\n");
    EXPECT_EQ(parsed, (QList<QPair<qint32, QString>>{{42, "127.0.0.1:3"}}));
}

class QuotaServers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The reader resolves links in folder paths, so the expected paths must start from a
        // resolved home as well; a temporary folder reached through a link would otherwise compare
        // unequal.
        home = QFileInfo(dir.path()).canonicalFilePath();
        QDir().mkpath(home + "/g2");
        // A second name for g2, used to check that a folder given through a link is reported under
        // its real path.
        ASSERT_TRUE(QFile::link(home + "/g2", home + "/g2-link"));
        // The user the reader works for. Processes of other people are given uid 1001 in the
        // tests.
        runner->uid = 1000;
    }
    // Each call builds a new reader over the same runner, so processes added before the call are
    // seen and the runs it makes can be counted afterwards.
    GeminiQuotaReader reader() {
        return GeminiQuotaReader(runner, Tools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}}, home, clock);
    }
    // The host is the address text that stands before the port in the listing, so IPv6 needs its
    // brackets.
    FakeProcess process(qint32 pid, const QString& args, QList<int> ports, const QString& host = "127.0.0.1") {
        FakeProcess p = fakeProcess(pid, 1, args, ports);
        p.listenHost = host;
        return p;
    }
    // The path is relative to the home folder, so it has to include .gemini.
    void hub(const QString& relative, const QByteArray& json) { writeFile(home + "/" + relative, json); }

    QTemporaryDir dir;
    QString home;
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// The process list is looked at first; with no matching command line the listing of open ports is
// never started.
TEST_F(QuotaServers, NoAntigravityProcessRunsNoListing) {
    runner->add(process(10, "/usr/bin/python3 app.py", {8000}));
    EXPECT_TRUE(reader().processServers().isEmpty());
    EXPECT_EQ(runner->runsOf("/usr/bin/lsof", "-nP"), 0);
}

// Five processes, of which two give servers. The others fall out through a wildcard address, a
// program name that only begins like the right one, and a foreign uid.
TEST_F(QuotaServers, TheUsersAntigravityProcessesAndTheirLoopbackPorts) {
    runner->add(process(10, "/opt/Antigravity/antigravity --type=main", {41000}));
    runner->add(process(11, "/opt/x/language_server_linux_x64 --gemini-dir=" + home + "/g2-link --port 0", {41001, 41002},
                        "[::1]"));
    runner->add(process(12, "/usr/local/bin/Agy", {41003}, "*"));  // all interfaces: not used
    runner->add(process(13, "/opt/antigravity2", {41004}));
    FakeProcess other = process(14, "/opt/x/language_server_linux_x64", {41005});
    // Name and port would both fit; the owner alone rules this process out.
    other.uid = 1001;
    runner->add(other);

    const auto servers = reader().processServers();
    using S = GeminiQuotaReader::Server;
    // Process 10 names no folder and gets the default .gemini under home. Process 11 gives one
    // entry for each of its two ports, with the link resolved. A process listing yields no token,
    // hence nullopt.
    EXPECT_EQ(servers, (QList<S>{{41000, std::nullopt, home + "/.gemini"},
                                 {41001, std::nullopt, home + "/g2"},
                                 {41002, std::nullopt, home + "/g2"}}));
}

// A hub file is only a claim. It counts when its pid is alive, belongs to the user and is itself
// the listener on the named port, because the token in it will be sent to that port.
TEST_F(QuotaServers, HubFilesCountOnlyForTheUsersLiveProcessHoldingThePort) {
    runner->add(process(20, "/opt/x/language_server_linux_x64", {42000}));
    runner->add(process(21, "/opt/x/language_server_linux_x64", {42001}));
    FakeProcess foreign = process(22, "/opt/x/language_server_linux_x64", {42002});
    foreign.uid = 1001;
    runner->add(foreign);
    runner->add(process(23, "/usr/bin/python3 squatter.py", {42003}));

    const QString g = home + "/.gemini";
    hub(".gemini/antigravity/daemon/hub_a.json", R"({"pid":20,"httpPort":42000,"csrfToken":"secret-a"})");
    hub(".gemini/antigravity/daemon/hub_b.json", R"({"pid":21,"httpPort":42001})");
    // Port 42000 is really in use, but by process 20; pid 99 does not exist, so the entry is
    // dropped.
    hub(".gemini/antigravity-ide/daemon/hub_gone.json", R"({"pid":99,"httpPort":42000,"csrfToken":"x"})");
    hub(".gemini/antigravity-ide/daemon/hub_foreign.json", R"({"pid":22,"httpPort":42002,"csrfToken":"x"})");
    // The port is held by another process than the hub file's.
    hub(".gemini/antigravity-acp/daemon/hub_squat.json", R"({"pid":20,"httpPort":42003,"csrfToken":"x"})");
    hub(".gemini/antigravity-acp/daemon/hub_noport.json", R"({"pid":20,"httpPort":0})");
    hub(".gemini/antigravity-acp/daemon/hub_text.json", "pid=20");
    hub(".gemini/antigravity-acp/daemon/other.json", R"({"pid":20,"httpPort":42000})");

    // Eight files, five entries: port 0, text that is not JSON and a name without the hub_ prefix
    // are dropped while reading. The dead, foreign and squatted ones are still in and fall out
    // only in hubServers.
    EXPECT_EQ(GeminiQuotaReader::hubEntries({g}).size(), 5);
    auto servers = reader().hubServers({g});
    // Sorted by port so that the comparison does not depend on the order in which the files were
    // found.
    std::sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) { return a.port < b.port; });
    using S = GeminiQuotaReader::Server;
    // A hub without a token is still a server, with nullopt in its place.
    EXPECT_EQ(servers, (QList<S>{{42000, QString("secret-a"), g}, {42001, std::nullopt, g}}));
}

// A stub language server on loopback that records what it is asked and answers a fixed body.
class StubServer : public QObject {
public:
    // Header names are kept in lower case, so lookups must use lower case too.
    struct Request {
        QByteArray method, path, body;
        QHash<QByteArray, QByteArray> headers;
    };
    explicit StubServer(QByteArray answer, int status = 200) : m_answer(std::move(answer)), m_status(status) {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // Counted on connecting, before any byte is read, so a count of 0 proves that
                // nobody even connected.
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }
    int port() const { return server.serverPort(); }

    QTcpServer server;
    QList<Request> requests;
    int connections = 0;
    // When set, requests are still recorded but never answered and the socket stays open, which
    // leaves the client to its own time limit.
    bool silent = false;

private:
    // A request may arrive in several pieces. Bytes are collected per socket, and the method
    // returns early until both the headers and the whole body are there.
    void onRead(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Splitting at the line feed leaves a carriage return on each line; the trimming below
        // takes it off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request r;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // HTTP header names are case-insensitive, so they are lowered before being stored.
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without a content-length this is 0, and the request is complete at the blank line.
        const int length = r.headers.value("content-length").toInt();
        // The 4 is the blank line's CR LF CR LF. With headers ending at 200 and a body of 82,
        // nothing happens before 286 bytes are in.
        if (buffer.size() < end + 4 + length) return;
        r.body = buffer.mid(end + 4, length);
        // Recorded before the silent check, so a test can wait for the request of a server that
        // does not answer.
        requests.append(r);
        if (silent) return;
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(m_answer.size()) + "\r\nConnection: close\r\n\r\n" + m_answer);
        // Qt closes the socket only after the written bytes have gone out, so the answer is not
        // cut off.
        socket->disconnectFromHost();
    }

    QByteArray m_answer;
    int m_status;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Real processes, tools and sockets, but a fake clock: a request's time limit passes only when a
// test advances it.
class QuotaRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        gemini = QFileInfo(dir.path()).canonicalFilePath() + "/.gemini";
    }
    // The home is the temporary folder, which keeps the default .gemini of the person running the
    // tests out of it.
    GeminiQuotaReader realReader() {
        return GeminiQuotaReader(ProcessRunner::system(), Tools::system(), QFileInfo(dir.path()).canonicalFilePath(), clock);
    }
    static std::optional<GeminiQuotaReader::Fetch> wait(QFuture<GeminiQuotaReader::Fetch> f) {
        // The stub answers on this same thread, so the wait has to keep events running; blocking
        // on the future would stop the answer from ever coming. A timeout gives nullopt.
        if (!waitUntil([&] { return f.isFinished(); }, 20000)) return std::nullopt;
        return f.result();
    }

    QTemporaryDir dir;
    QString gemini;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

TEST_F(QuotaRequests, TheHubsOwnServerIsAskedWithItsTokenAndAnswersTheQuota) {
    StubServer stub(fixture());
    // A server that failed to listen reports port 0.
    ASSERT_GT(stub.port(), 0);
    // This process is the language server: it holds the port the hub file names.
    writeFile(gemini + "/antigravity/daemon/hub_1.json",
              QString(R"({"pid":%1,"httpPort":%2,"csrfToken":"tok-123"})").arg(getpid()).arg(stub.port()).toUtf8());
    // Kept in a variable so that the reader outlives the request it starts.
    auto reader = realReader();
    const auto fetch = wait(reader.fetch({gemini}, kReaderNow));
    ASSERT_TRUE(fetch);
    ASSERT_EQ(stub.requests.size(), 1);
    const auto& r = stub.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/exa.language_server_pb.LanguageServerService/GetUserStatus");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_EQ(r.headers.value("connect-protocol-version"), "1");
    EXPECT_EQ(r.headers.value("x-codeium-csrf-token"), "tok-123");
    EXPECT_EQ(r.body, R"({"metadata":{"ideName":"antigravity","extensionName":"antigravity","locale":"en"}})");
    // The exact size rules out stray spaces or a trailing line break in the body.
    EXPECT_EQ(r.body.size(), 82);
    // The time passed to fetch ends up in the limits, so parsing the same bytes with the same time
    // must give an equal result.
    EXPECT_EQ(fetch->results.value(gemini), GeminiQuotaReader::parse(fixture(), kReaderNow));
    EXPECT_EQ(fetch->results.value(gemini).plan, "Pro");
    EXPECT_TRUE(fetch->discovered.isEmpty());
}

TEST_F(QuotaRequests, AListenerThatIsNotTheHubsProcessGetsNoToken) {
    StubServer stub(fixture());
    QProcess other;  // alive and the user's own, but it does not hold the port
    // With no arguments cat waits on its input, so it stays alive until it is killed.
    other.start("/bin/cat", {});
    // The process id is valid only once the process has started.
    ASSERT_TRUE(other.waitForStarted(scaledWaitMs(30000)));
    writeFile(gemini + "/antigravity/daemon/hub_1.json",
              QString(R"({"pid":%1,"httpPort":%2,"csrfToken":"tok-123"})").arg(other.processId()).arg(stub.port()).toUtf8());
    auto reader = realReader();
    const auto fetch = wait(reader.fetch({gemini}, kReaderNow));
    // Ended before the checks, because a failed ASSERT leaves the test at once.
    other.kill();
    other.waitForFinished(scaledWaitMs(30000));
    ASSERT_TRUE(fetch);
    EXPECT_TRUE(fetch->results.isEmpty());
    // Stronger than a withheld token: the port is not contacted at all.
    EXPECT_EQ(stub.connections, 0);
}

TEST_F(QuotaRequests, FailuresGiveNothingAndTheTimeLimitEndsASilentServer) {
    StubServer notFound(fixture(), 404);
    StubServer garbage("<html>");
    auto reader = realReader();
    // The 404 carries a perfectly good body, so the status must be checked; the second has status
    // 200, so its text must fail to parse.
    for (StubServer* s : {&notFound, &garbage}) {
        auto f = reader.request({s->port(), std::nullopt, gemini}, kReaderNow);
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
        EXPECT_EQ(f.result(), std::nullopt);
        EXPECT_FALSE(s->requests.first().headers.contains("x-codeium-csrf-token"));
    }

    StubServer silent(fixture());
    silent.silent = true;
    auto f = reader.request({silent.port(), QString(""), gemini}, kReaderNow);
    // The request has to have arrived before the clock moves, so that what ends it is the wait for
    // an answer.
    ASSERT_TRUE(waitUntil([&] { return silent.requests.size() == 1; }));
    EXPECT_FALSE(silent.requests.first().headers.contains("x-codeium-csrf-token"));  // empty token: no header
    // The limit is exactly 3000 ms: still open at 2999, ended by one more.
    clock->advance(2999);
    // Gives a timer that fired too early the chance to finish the future before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
    EXPECT_EQ(f.result(), std::nullopt);
}

}  // namespace

TEST(GeminiQuotaSockets, OnlyTheUsersOwnIPv4ListenersCountForLoopback) {
    // /proc/net/tcp as the kernel prints it; port 42100 is A474.
    const QByteArray head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    auto line = [](const char* local, const char* state, int uid) {
        return QByteArray("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
               QByteArray::number(uid) + "        0 81234 1 0000000000000000 100 0 0 10 0\n";
    };
    const struct {
        const char* name;
        QByteArray table;
        bool owned;
    } cases[] = {
        {"the user's 127.0.0.1", head + line("0100007F:A474", "0A", 1000), true},
        {"the user's IPv4 wildcard", head + line("00000000:A474", "0A", 1000), true},
        // The user's server listens on the IPv6 wildcard only (lsof's *:42100); nothing else does.
        {"no IPv4 listener", head, false},
        {"another user on 127.0.0.1", head + line("0100007F:A474", "0A", 65534), false},
        {"another user beside the user's wildcard",
         head + line("00000000:A474", "0A", 1000) + line("0100007F:A474", "0A", 65534), false},
        {"another port", head + line("0100007F:A475", "0A", 1000), false},
        {"another address", head + line("0200007F:A474", "0A", 1000), false},
        {"a connection, not a listener", head + line("0100007F:A474", "01", 1000), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeminiQuotaReader::ownsLoopbackPort(c.table, 42100, 1000), c.owned) << c.name;
}

namespace {
// The machine's own processes and tools, with the IPv4 socket table chosen by the test.
class TableRunner : public ProcessRunner {
public:
    explicit TableRunner(QByteArray table) : m_table(std::move(table)) {}
    ProcessRun run(const QString& p, const QStringList& a, int t) override { return m_system->run(p, a, t); }
    int sendSignal(qint32 pid, int signal) override { return m_system->sendSignal(pid, signal); }
    // Just this one path is replaced; every other file, and the tools run above, show the real
    // machine.
    std::optional<QByteArray> readFile(const QString& path) override {
        return path == "/proc/net/tcp" ? std::optional<QByteArray>(m_table) : m_system->readFile(path);
    }
    std::optional<QString> readLink(const QString& path) override { return m_system->readLink(path); }
    // The real uid is compared with the 65534 in the table, so the test below needs to run as some
    // other user.
    quint32 userId() const override { return m_system->userId(); }
    qint32 ownPid() const override { return m_system->ownPid(); }
    void sleepMs(int ms) override { m_system->sleepMs(ms); }

private:
    std::shared_ptr<ProcessRunner> m_system = ProcessRunner::system();
    QByteArray m_table;
};
}  // namespace

TEST_F(QuotaRequests, TheTokenGoesNowhereWhenAnotherUserHoldsTheLoopbackPort) {
    StubServer stub(fixture());
    ASSERT_GT(stub.port(), 0);
    // Another user has bound 127.0.0.1 on the port of the user's IPv6-only server.
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:" + QByteArray::number(stub.port(), 16).toUpper().rightJustified(4, '0') +
        " 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 81234 1\n";
    GeminiQuotaReader reader(std::make_shared<TableRunner>(table), Tools::system(),
                             QFileInfo(dir.path()).canonicalFilePath(), clock);
    // Calls request directly, which shows that the check is made there too and not only while
    // servers are being searched for.
    auto f = reader.request({stub.port(), QString("tok-123"), gemini}, kReaderNow);
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
    EXPECT_EQ(f.result(), std::nullopt);
    // A connection already on its way would be counted here, before the check for 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(stub.connections, 0);
}
