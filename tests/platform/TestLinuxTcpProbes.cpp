#include "platform/TcpProbes.h"
#include "platform/linux/LinuxTcpProbes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <netdb.h>
#include <thread>

namespace {

// Every answer the prober hands over, by ticket, with the number of hand-overs.
struct Received {
    QHash<quint64, TcpProbes::Answer> answers;
    int duplicates = 0;
    bool insideStart = false;
    bool calledInsideStart = false;
};

std::unique_ptr<TcpProbes> prober(Received& received) {
    auto probes = TcpProbes::system();
    probes->setReceiver([&received](const QList<TcpProbes::Answer>& answers) {
        if (received.insideStart) received.calledInsideStart = true;
        for (const TcpProbes::Answer& a : answers) {
            if (received.answers.contains(a.ticket)) ++received.duplicates;
            received.answers.insert(a.ticket, a);
        }
    });
    return probes;
}

quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

}  // namespace

TEST(LinuxTcpProbes, AddressesAndNamesAnswerConnectedRefusedOrNotFound) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const quint16 open = listener.serverPort();
    const quint16 closed = closedPort();
    struct Case {
        QString host;
        quint16 port;
        bool connected;
        QString error;
    };
    const Case cases[] = {
        {"127.0.0.1", open, true, {}},
        {"localhost", open, true, {}},  // looked up beside the worker
        {"127.0.0.1", closed, false, "Connection refused"},
        {"localhost", closed, false, "Connection refused"},
        // A name that has no address; without a name server (no network) the resolver cannot
        // say so, which is told apart below.
        {"no-such-host.invalid", open, false, "Host not found"},
        {"", open, false, "Host not found"},
        {"bad host\nname", open, false, "Host not found"},
    };
    Received received;
    auto probes = prober(received);
    received.insideStart = true;
    for (quint64 i = 0; i < std::size(cases); ++i) probes->start(i + 1, cases[i].host, cases[i].port);
    received.insideStart = false;
    ASSERT_TRUE(waitUntil([&] { return received.answers.size() == qsizetype(std::size(cases)); }, 10000))
        << received.answers.size() << " answers";
    EXPECT_FALSE(received.calledInsideStart);
    EXPECT_EQ(received.duplicates, 0);
    for (quint64 i = 0; i < std::size(cases); ++i) {
        const TcpProbes::Answer a = received.answers.value(i + 1);
        const std::string name = cases[i].host.toStdString() + ":" + std::to_string(cases[i].port);
        EXPECT_EQ(a.connected, cases[i].connected) << name << " " << a.error.toStdString();
        if (cases[i].host.endsWith(".invalid") && a.error == nameLookupError(EAI_AGAIN)) continue;
        EXPECT_EQ(a.error, cases[i].error) << name;
        if (a.connected) {
            EXPECT_GT(a.elapsedNs, 0) << name;
        }
    }
}

// The same words in every locale; a resolver that cannot answer is not a host that does not exist.
TEST(LinuxTcpProbes, LookupFailuresHaveWordsOfTheirOwn) {
    const struct {
        int result;
        const char* words;
    } cases[] = {
        {EAI_NONAME, "Host not found"},
        {EAI_NODATA, "Host not found"},
        {EAI_ADDRFAMILY, "Host not found"},
        {EAI_FAIL, "Host not found"},
        {EAI_AGAIN, "Temporary failure in name resolution"},
        {EAI_MEMORY, "Out of memory"},
        {EAI_SERVICE, "Name lookup failed (-8)"},
    };
    for (const auto& c : cases) EXPECT_EQ(nameLookupError(c.result), c.words) << c.result;
}

TEST(LinuxTcpProbes, ACancelledProbeNeverAnswersAndOthersStillDo) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    Received received;
    auto probes = prober(received);
    // Cancelled at once, after its connection is surely made, and while its name is looked up.
    probes->start(1, "127.0.0.1", listener.serverPort());
    probes->cancel(1);
    probes->start(2, "127.0.0.1", listener.serverPort());
    probes->start(3, "localhost", listener.serverPort());
    probes->cancel(3);
    // Without running the event loop: probe 2 connects meanwhile and its answer waits for this
    // thread, which cancels it first. (The outcome is the same if it had not connected yet.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    probes->cancel(2);
    probes->start(4, "127.0.0.1", listener.serverPort());
    ASSERT_TRUE(waitUntil([&] { return received.answers.contains(4); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(received.answers.keys(), QList<quint64>{4});
}

TEST(LinuxTcpProbes, ManyProbesAtOnceEachAnswerOnce) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    listener.setMaxPendingConnections(1000);
    const quint16 closed = closedPort();
    Received received;
    auto probes = prober(received);
    constexpr int kProbes = 300;
    // Half asked for one by one, half together.
    for (int i = 1; i <= kProbes / 2; ++i) probes->start(i, "127.0.0.1", i % 2 ? listener.serverPort() : closed);
    QList<TcpProbes::Request> together;
    for (int i = kProbes / 2 + 1; i <= kProbes; ++i)
        together << TcpProbes::Request{quint64(i), "127.0.0.1", quint16(i % 2 ? listener.serverPort() : closed)};
    probes->start(together);
    ASSERT_TRUE(waitUntil([&] { return received.answers.size() == kProbes; }, 20000)) << received.answers.size();
    EXPECT_EQ(received.duplicates, 0);
    for (int i = 1; i <= kProbes; ++i) EXPECT_EQ(received.answers.value(i).connected, i % 2 == 1) << i;
}

namespace {

// The TCP sockets of this machine (IPv4) whose far end is the given loopback port, by state as
// /proc/net/tcp writes it (06 TIME_WAIT, 05 FIN_WAIT2, …).
QStringList socketsTo(quint16 port) {
    QFile file("/proc/net/tcp");
    if (!file.open(QIODevice::ReadOnly)) return {"unreadable"};
    const QString far = QString("0100007F:%1").arg(port, 4, 16, QChar('0')).toUpper();
    QStringList states;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(' ');
        if (fields.size() > 3 && fields[2] == far) states << fields[3];
    }
    return states;
}

}  // namespace

TEST(LinuxTcpProbes, AConnectedProbeLeavesNoSocketBehind) {
    // Closed with a reset: a check of many servers holds no port in TIME_WAIT (or waiting for
    // the server's close) for each server it reached.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    Received received;
    auto probes = prober(received);
    for (quint64 ticket = 1; ticket <= 5; ++ticket) probes->start(ticket, "127.0.0.1", listener.serverPort());
    ASSERT_TRUE(waitUntil([&] { return received.answers.size() == 5; }, 10000));
    for (const TcpProbes::Answer& a : received.answers) EXPECT_TRUE(a.connected) << a.error.toStdString();
    EXPECT_EQ(socketsTo(listener.serverPort()), QStringList());
}

TEST(LinuxTcpProbes, ProbesOneAfterAnotherEachConnectAfreshAndLeaveNoDescriptor) {
    // The sockets of finished probes serve the next ones: each later probe still makes a
    // connection of its own or is refused anew, whatever the socket did before, and the prober
    // takes every socket with it when it goes.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const quint16 closed = closedPort();
    const qsizetype descriptors = QDir("/proc/self/fd").count();
    const bool reachable[] = {true, true, false, false, true, false, true, true};
    {
        Received received;
        auto probes = prober(received);
        for (quint64 i = 0; i < std::size(reachable); ++i) {
            probes->start(i + 1, "127.0.0.1", reachable[i] ? listener.serverPort() : closed);
            ASSERT_TRUE(waitUntil([&] { return received.answers.contains(i + 1); }, 10000)) << i;
            const TcpProbes::Answer a = received.answers.value(i + 1);
            EXPECT_EQ(a.connected, reachable[i]) << i << " " << a.error.toStdString();
            EXPECT_EQ(a.error, reachable[i] ? QString() : QString("Connection refused")) << i;
        }
        EXPECT_EQ(received.duplicates, 0);
        const int connections = int(std::count(std::begin(reachable), std::end(reachable), true));
        int accepted = 0;
        waitUntil([&] {
            while (QTcpSocket* s = listener.nextPendingConnection()) {
                ++accepted;
                delete s;
            }
            return accepted == connections;
        }, 10000);
        EXPECT_EQ(accepted, connections);
        EXPECT_EQ(socketsTo(listener.serverPort()), QStringList());
    }
    EXPECT_EQ(QDir("/proc/self/fd").count(), descriptors);
}
