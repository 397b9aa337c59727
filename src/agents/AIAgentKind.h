#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

// The AI coding agents whose usage the program follows. Stored by raw value.
enum class AIAgentKind { Claude, Codex, Gemini };

namespace AIAgentKinds {
// In display order; every loop over kinds uses it.
const QList<AIAgentKind>& allCases();
QString rawValue(AIAgentKind kind);  // "claude", "codex", "gemini"
std::optional<AIAgentKind> fromRawValue(const QString& raw);
// The same in both languages.
QString displayName(AIAgentKind kind);
}  // namespace AIAgentKinds

inline size_t qHash(AIAgentKind kind, size_t seed = 0) noexcept { return ::qHash(int(kind), seed); }
