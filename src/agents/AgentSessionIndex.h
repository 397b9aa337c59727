#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentLogFileState.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <utility>

// The log files' sessions ordered by their last activity, with the running ones apart, so that a
// snapshot costs the sessions it shows and the turns still running, not every file ever read.
// The store tells it every session it stores.
class AgentSessionIndex {
public:
    void update(const QString& id, AIAgentKind kind, const AgentLogFileState::Session& session);
    void clear();

    // Sessions active after `afterMs` and those running, the most recent first (equal times by id).
    QStringList shown(qint64 afterMs) const;
    // The running sessions, in no order that matters.
    QStringList working() const;
    // The running session whose quiet check comes first.
    std::optional<QString> firstQuietCheck() const;
    bool holds(AIAgentKind kind) const { return m_kinds[int(kind)] > 0; }
    qsizetype size() const { return m_entries.size(); }

    static constexpr qint64 kIdleLimitSeconds = 1800;
    // When a running session must be looked at again: its finish deadline, else its idle limit.
    static QDateTime quietCheck(const AgentLogFileState::Session& session);
    static qint64 quietCheckMs(const AgentLogFileState::Session& session);

private:
    struct Entry {
        qint64 activityMs = 0;
        std::optional<qint64> quietMs;  // set while the session runs
    };
    // Newest first, then by id.
    struct Newer {
        bool operator()(const std::pair<qint64, QString>& a, const std::pair<qint64, QString>& b) const {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        }
    };
    QHash<QString, Entry> m_entries;
    std::set<std::pair<qint64, QString>, Newer> m_byActivity;
    std::set<std::pair<qint64, QString>> m_byQuietCheck;
    qsizetype m_kinds[3] = {0, 0, 0};
};
