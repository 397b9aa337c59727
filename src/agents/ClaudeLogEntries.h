#pragma once

#include "agents/AgentLogEntry.h"
#include "agents/AgentLogFileState.h"
#include "agents/AgentUsageState.h"

#include <QDateTime>
#include <optional>
#include <string_view>
#include <utility>

namespace simdjson::dom {
class object;
}

// How one decoded line of a Claude Code log changes its file's state and the usage records.
class ClaudeLogEntries {
public:
    // The entry the line gives the file's turn, at the line's time; nothing when the turn is not concerned.
    static std::optional<std::pair<AgentLogEntry, QDateTime>> read(const simdjson::dom::object& line,
                                                                   AgentLogFileState& state, const QDateTime& now,
                                                                   AgentUsageState& usage);
    // A user message's text: a new prompt, an interruption, or the tool's own bookkeeping.
    static AgentLogEntry classifyUserText(std::string_view text);
};
