#pragma once

#include "agents/AgentLogStore.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <chrono>
#include <memory>
#include <type_traits>

// Owns the one AgentLogStore and its own thread. Every job runs there, one at a time and in the
// order submitted, so the main thread never reads a log; each call returns a future that the
// caller continues on its own thread with whenFinished (core/Background.h).
class AgentLogStoreExecutor {
public:
    explicit AgentLogStoreExecutor(std::optional<QString> claudeConfigPath = std::nullopt);
    ~AgentLogStoreExecutor();  // waits for the running job; jobs not started are cancelled
    AgentLogStoreExecutor(const AgentLogStoreExecutor&) = delete;
    AgentLogStoreExecutor& operator=(const AgentLogStoreExecutor&) = delete;

    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work, AgentLogStore&>> {
        using Result = std::invoke_result_t<Work, AgentLogStore&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        AgentLogStore* store = m_store.get();
        QMetaObject::invokeMethod(
            m_context.get(),
            [promise, work = std::move(work), store]() mutable {
                // The executor is going away: a job not yet begun is given up (its future is
                // cancelled when the promise goes unfinished).
                if (QThread::currentThread()->isInterruptionRequested()) return;
                if constexpr (std::is_void_v<Result>) work(*store);
                else promise->addResult(work(*store));
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

    QFuture<void> setTimeZone(const QTimeZone& zone);
    QFuture<void> reset();
    QFuture<void> scanInitial(const QList<AgentLogRoot>& roots, const QList<AgentAccount>& accounts, const QDateTime& now);
    QFuture<QList<AgentFinishedTurn>> ingest(const QStringList& paths, const QDateTime& now);
    QFuture<AgentLogStore::UsageState> state(const QDateTime& now);
    QFuture<QList<AgentFinishedTurn>> resolveQuiet(const QDateTime& now);
    // The limit refresh: every Claude Code account's configuration file, throttled per account.
    QFuture<void> refreshClaudeQuotas(const QDateTime& now);
    QFuture<void> setGeminiQuota(const QString& accountID, const AgentLogStore::GeminiQuota& quota);
    QFuture<void> setAccountDetail(const QString& accountID, const std::optional<QString>& detail);

    QThread* thread() { return &m_thread; }

    // The time slice the store's thread asks for: longer than a line's read and publication.
    static constexpr std::chrono::microseconds kSlice{1500};

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<AgentLogStore> m_store;
};
