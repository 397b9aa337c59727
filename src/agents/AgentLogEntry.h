#pragma once

#include <optional>

// The classified form of one log entry as it affects a file's turn.
struct AgentLogEntry {
    enum class Type { Reply, TurnEnded, NewPrompt, ToolResult, Interrupted, Ignored };
    Type type = Type::Ignored;
    bool endsTurn = false;            // Reply
    std::optional<double> duration;   // TurnEnded, seconds
    bool operator==(const AgentLogEntry&) const = default;
};
