#pragma once

#include "agents/AgentLogEntry.h"
#include "agents/AgentLogFileState.h"
#include "agents/AgentUsageState.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

namespace simdjson::dom {
class object;
}

// How one decoded line of a Codex log changes its file's state and the usage records.
class CodexLogEntries {
public:
    // The entry the line gives the file's turn, at the line's time; nothing when the turn is not concerned.
    // A turn started on a live read may be announced when it ends.
    static std::optional<std::pair<AgentLogEntry, QDateTime>> read(const simdjson::dom::object& line,
                                                                   AgentLogFileState& state, bool live,
                                                                   const QDateTime& now, AgentUsageState& usage);
};
