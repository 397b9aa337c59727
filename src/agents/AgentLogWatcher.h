#pragma once

#include "platform/FileEvents.h"

#include <QStringList>
#include <functional>
#include <memory>

// Tells which agent files changed below the watched log folders: JSON-lines logs and the
// Antigravity conversation database with its side files. One watcher serves one monitoring run.
class AgentLogWatcher {
public:
    static constexpr int kLatencyMs = 500;

    // The handler is called on the watch's own thread with each non-empty filtered batch.
    AgentLogWatcher(std::shared_ptr<FileEvents> events, std::function<void(const QStringList&)> handler);
    ~AgentLogWatcher();  // stops

    // Does nothing while running or for an empty list. A refused watch leaves the watcher idle.
    void start(const QStringList& paths);
    // After it returns no handler call runs or follows. Harmless when idle.
    void stop();
    bool isRunning() const { return m_stream != nullptr; }

    // The paths the log store reads, in order and with repetitions.
    static QStringList relevant(const QStringList& paths);

private:
    std::shared_ptr<FileEvents> m_events;
    std::function<void(const QStringList&)> m_handler;
    std::unique_ptr<FileEventStream> m_stream;
};
