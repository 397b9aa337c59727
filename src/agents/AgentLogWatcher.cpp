/*
 * Filters raw file-change batches down to the paths of agent data and passes on what is left.
 */
#include "agents/AgentLogWatcher.h"

AgentLogWatcher::AgentLogWatcher(std::shared_ptr<FileEvents> events, std::function<void(const QStringList&)> handler)
    : m_events(std::move(events)), m_handler(std::move(handler)) {}

AgentLogWatcher::~AgentLogWatcher() { stop(); }

QStringList AgentLogWatcher::relevant(const QStringList& paths) {
    QStringList kept;
    // Matching anywhere in the path also keeps names with a suffix, such as
    // conversation_summaries.db-wal.
    for (const QString& p : paths)
        if (p.endsWith(QLatin1String(".jsonl")) || p.contains(QLatin1String("/conversation_summaries.db"))) kept << p;
    return kept;
}

void AgentLogWatcher::start(const QStringList& paths) {
    if (m_stream || paths.isEmpty() || !m_events) return;
    // The callback holds its own copy of the handler, not a pointer to this watcher.
    m_stream = m_events->watch(paths, kLatencyMs, [handler = m_handler](const QStringList& batch) {
        const QStringList kept = relevant(batch);
        if (!kept.isEmpty() && handler) handler(kept);
    });
}

void AgentLogWatcher::stop() { m_stream.reset(); }
