/*
 * Turns each store operation into a job queued on a worker thread and returns a future for its
 * result. The named operations all go through run(), and their lambdas capture arguments by value
 * because they execute after the calling function has returned. Once built, the store is touched
 * here only from inside such jobs, which is why no lock is needed.
 */
#include "agents/AgentLogStoreExecutor.h"

#include "platform/ThreadScheduling.h"

AgentLogStoreExecutor::AgentLogStoreExecutor(std::optional<QString> claudeConfigPath)
    : m_context(std::make_unique<QObject>()), m_store(std::make_unique<AgentLogStore>(std::move(claudeConfigPath))) {
    m_thread.setObjectName(QStringLiteral("AgentLogStore"));
    // A queued call runs in the thread its context object belongs to, so this move must precede
    // the first one; otherwise jobs would land on the constructing thread.
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // A line an agent writes is read and published in well under a millisecond; with the default
    // slice, a loaded machine keeps it waiting for a core for several.
    QMetaObject::invokeMethod(m_context.get(), [] { ThreadScheduling::preferSlice(kSlice); }, Qt::QueuedConnection);
}

AgentLogStoreExecutor::~AgentLogStoreExecutor() {
    // Quitting alone would still run every job queued before it.
    m_thread.requestInterruption();
    m_thread.quit();
    // Members are destroyed in reverse order, the store first, so the thread must have ended
    // before this body returns or a running job would use a deleted store.
    m_thread.wait();
}

QFuture<void> AgentLogStoreExecutor::setTimeZone(const QTimeZone& zone) {
    return run([zone](AgentLogStore& s) { s.setTimeZone(zone); });
}

QFuture<void> AgentLogStoreExecutor::reset() {
    return run([](AgentLogStore& s) { s.reset(); });
}

QFuture<void> AgentLogStoreExecutor::scanInitial(const QList<AgentLogRoot>& roots, const QList<AgentAccount>& accounts,
                                                 const QDateTime& now) {
    return run([roots, accounts, now](AgentLogStore& s) { s.scanInitial(roots, accounts, now); });
}

QFuture<QList<AgentFinishedTurn>> AgentLogStoreExecutor::ingest(const QStringList& paths, const QDateTime& now) {
    return run([paths, now](AgentLogStore& s) { return s.ingest(paths, now); });
}

QFuture<AgentLogStore::UsageState> AgentLogStoreExecutor::state(const QDateTime& now) {
    return run([now](AgentLogStore& s) { return s.state(now); });
}

QFuture<QList<AgentFinishedTurn>> AgentLogStoreExecutor::resolveQuiet(const QDateTime& now) {
    return run([now](AgentLogStore& s) { return s.resolveQuiet(now); });
}

QFuture<void> AgentLogStoreExecutor::refreshClaudeQuotas(const QDateTime& now) {
    return run([now](AgentLogStore& s) {
        // The ids are copied into their own list, so the loop does not depend on the quota map
        // staying unchanged during the refreshes.
        const QStringList ids = s.usage().claudeQuotas.keys();
        for (const QString& id : ids) s.refreshClaudeQuota(id, now, false);
    });
}

QFuture<void> AgentLogStoreExecutor::setGeminiQuota(const QString& accountID, const AgentLogStore::GeminiQuota& quota) {
    return run([accountID, quota](AgentLogStore& s) { s.setGeminiQuota(accountID, quota); });
}

QFuture<void> AgentLogStoreExecutor::setAccountDetail(const QString& accountID, const std::optional<QString>& detail) {
    return run([accountID, detail](AgentLogStore& s) { s.setAccountDetail(accountID, detail); });
}
