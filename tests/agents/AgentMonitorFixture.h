/*
 * Builds a real monitor over fakes in a temporary home and writes log lines for it to read. A test
 * prepares folders and logs, calls make(), starts the monitor itself, and waits with settle()
 * before it checks results. The monitor receives pointers to the fixture's members and callbacks
 * that capture the fixture, so it must not outlive them.
 */
#pragma once

// A monitor on a temporary home folder with a clock, file events, defaults, notifications and an
// Antigravity quota source that the test controls.

#include "agents/AgentLogStoreExecutor.h"
#include "agents/LiveAIAgentMonitor.h"
#include "support/FakeDefaults.h"
#include "support/FakeFileEvents.h"
#include "support/FakeClock.h"
#include "support/FakeUserNotifications.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <memory>

namespace AgentMonitorLines {

inline QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

inline QByteArray prompt(const QDateTime& t, const QString& cwd = "/home/u/code/shop-api") {
    // A raw string does not interpret escapes, so the newline that ends the record is a separate
    // literal joined to it.
    return QStringLiteral(R"({"type":"user","timestamp":"%1","cwd":"%2","message":{"role":"user","content":"Fix the build"}})"
                          "\n")
        .arg(iso(t), cwd)
        .toUtf8();
}

inline QByteArray reply(const QDateTime& t, const QString& id, qint64 outputTokens = 1000) {
    // The two-string arg() fills %1 and both places of %2, so id "a" yields req_a and msg_a; the
    // number then goes into the remaining %3.
    return QStringLiteral(R"({"type":"assistant","timestamp":"%1","requestId":"req_%2","message":{"id":"msg_%2","model":"claude-opus-4-1","content":[{"type":"text","text":"Done"}],"stop_reason":"end_turn","usage":{"input_tokens":5,"output_tokens":%3,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}}})"
                          "\n")
        .arg(iso(t), id)
        .arg(outputTokens)
        .toUtf8();
}

}  // namespace AgentMonitorLines

class AgentMonitorFixture {
public:
    AgentMonitorFixture() {
        // Symbolic links in the temporary path are resolved, so paths built from home are
        // canonical.
        home = QFileInfo(dir.path()).canonicalFilePath();
        events = std::make_shared<FakeFileEvents>();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Starts on a whole second close to the real time, which files written by append() also
        // carry as their modification time.
        clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC));
    }

    LiveAIAgentMonitor::Services services(std::shared_ptr<FileEvents> fileEvents = nullptr) {
        LiveAIAgentMonitor::Services s;
        s.defaults = &defaults;
        s.notifications = &notifications;
        s.fileEvents = fileEvents ? fileEvents : events;
        s.clock = clock;
        s.environment.home = home;
        s.claudeConfigPath = home + "/.claude.json";
        s.fetchGeminiQuotas = [this](const QStringList& dirs, const QDateTime&) {
            fetchedDirs.append(dirs);
            // Works on a copy, so fetchAnswer stays complete for later calls: with A and B
            // discovered, asking about A reports only B.
            GeminiQuotaReader::Fetch answer = fetchAnswer;
            // Like the reader: folders it was asked about are not news.
            answer.discovered.removeIf([&](const QString& d) { return dirs.contains(d); });
            return QtFuture::makeReadyFuture(answer);
        };
        s.playSound = [this] { ++sounds; };
        return s;
    }

    LiveAIAgentMonitor& make(bool enabled = true, std::shared_ptr<FileEvents> fileEvents = nullptr) {
        if (enabled) {
            AIAgentConfiguration c;
            c.enabled = true;
            c.save(defaults);
        }
        // A second call constructs the new monitor before the old one is destroyed.
        monitor = std::make_unique<LiveAIAgentMonitor>(services(fileEvents));
        return *monitor;
    }

    void mkdir(const QString& relative) { QDir().mkpath(home + "/" + relative); }
    QString append(const QString& relative, const QByteArray& bytes) {
        const QString path = home + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::Append)) f.write(bytes);
        return path;
    }

    // Until no reading job runs and the store has answered everything asked so far.
    bool settle() {
        // Events handled at the end of a round can start another reading, hence several rounds.
        // Each round queues an empty job behind the store's earlier work, and its completion shows
        // that work is done. The final check fails if reading has begun yet again.
        for (int round = 0; round < 3; ++round) {
            if (!waitUntil([&] { return !monitor->isReading() && !monitor->isScanning(); })) return false;
            auto done = monitor->store().run([](AgentLogStore&) {});
            if (!waitUntil([&] { return done.isFinished(); })) return false;
            QCoreApplication::processEvents();
        }
        return !monitor->isReading();
    }

    // Holds the store's thread until the returned semaphore is released.
    std::shared_ptr<QSemaphore> holdStore() {
        // With no permits the job blocks at acquire(). settle() cannot succeed until the test
        // releases the gate, because its own job waits behind this one.
        auto gate = std::make_shared<QSemaphore>(0);
        monitor->store().run([gate](AgentLogStore&) { gate->acquire(); });
        return gate;
    }

    // Declared first and so destroyed last: the folder is deleted only after the monitor, declared
    // at the end, is gone.
    QTemporaryDir dir;
    QString home;
    FakeDefaults defaults;
    FakeUserNotifications notifications;
    std::shared_ptr<FakeFileEvents> events;
    std::shared_ptr<FakeClock> clock;
    QList<QStringList> fetchedDirs;
    GeminiQuotaReader::Fetch fetchAnswer;
    int sounds = 0;
    std::unique_ptr<LiveAIAgentMonitor> monitor;
};
