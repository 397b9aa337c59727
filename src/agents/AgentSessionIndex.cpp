/*
 * Keeps sessions sorted by last activity in one set and the running ones by quiet check in
 * another, while a hash holds the times each id is filed under. update() uses those stored times
 * to find the old set entries; the queries then read this index alone.
 */
#include "agents/AgentSessionIndex.h"

#include <algorithm>

QDateTime AgentSessionIndex::quietCheck(const AgentLogFileState::Session& session) {
    return session.finishDeadline.value_or(session.lastActivity.addSecs(kIdleLimitSeconds));
}

qint64 AgentSessionIndex::quietCheckMs(const AgentLogFileState::Session& session) {
    return quietCheck(session).toMSecsSinceEpoch();
}

void AgentSessionIndex::update(const QString& id, AIAgentKind kind, const AgentLogFileState::Session& session) {
    Entry next;
    next.activityMs = session.lastActivity.toMSecsSinceEpoch();
    if (session.isWorking) next.quietMs = quietCheckMs(session);
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        // A kind is counted once, at a session's first sight, and only clear() lowers it.
        ++m_kinds[int(kind)];
        it = m_entries.insert(id, next);
    } else {
        if (it->activityMs == next.activityMs && it->quietMs == next.quietMs) return;
        // The sets are keyed by the times themselves, so the old pairs must go before the entry is
        // overwritten, or stale ones would stay.
        m_byActivity.erase({it->activityMs, id});
        if (it->quietMs) m_byQuietCheck.erase({*it->quietMs, id});
        *it = next;
    }
    m_byActivity.insert({next.activityMs, id});
    if (next.quietMs) m_byQuietCheck.insert({*next.quietMs, id});
}

void AgentSessionIndex::clear() { *this = AgentSessionIndex(); }

QStringList AgentSessionIndex::shown(qint64 afterMs) const {
    QStringList out;
    for (auto it = m_byActivity.begin(); it != m_byActivity.end() && it->first > afterMs; ++it) out.append(it->second);
    // Running sessions quiet for longer: fewer than the running ones.
    std::vector<std::pair<qint64, QString>> older;
    for (const auto& [quietMs, id] : m_byQuietCheck) {
        const qint64 activity = m_entries.value(id).activityMs;
        // Newer sessions are already listed, so only the others are added, and the order holds.
        if (activity <= afterMs) older.emplace_back(activity, id);
    }
    std::sort(older.begin(), older.end(), Newer());
    for (auto& [activity, id] : older) out.append(std::move(id));
    return out;
}

QStringList AgentSessionIndex::working() const {
    QStringList out;
    out.reserve(qsizetype(m_byQuietCheck.size()));
    for (const auto& entry : m_byQuietCheck) out.append(entry.second);
    return out;
}

std::optional<QString> AgentSessionIndex::firstQuietCheck() const {
    if (m_byQuietCheck.empty()) return std::nullopt;
    return m_byQuietCheck.begin()->second;
}
