/*
 * Looks up an agent kind's stored text and shown name in one table, kKinds, which also serves the
 * way back from text to kind. allCases() has its own list, so a new kind must be added to both.
 */
#include "agents/AIAgentKind.h"

namespace {
struct KindRow {
    AIAgentKind kind;
    const char* raw;
    const char* name;
};
constexpr KindRow kKinds[] = {
    {AIAgentKind::Claude, "claude", "Claude Code"},
    {AIAgentKind::Codex, "codex", "Codex"},
    {AIAgentKind::Gemini, "gemini", "Gemini"},
};

const KindRow& row(AIAgentKind kind) {
    for (const auto& r : kKinds)
        if (r.kind == kind) return r;
    // A kind without a row gets Claude's, so the returned reference is valid for any value.
    return kKinds[0];
}
}  // namespace

namespace AIAgentKinds {
const QList<AIAgentKind>& allCases() {
    static const QList<AIAgentKind> cases{AIAgentKind::Claude, AIAgentKind::Codex, AIAgentKind::Gemini};
    return cases;
}

QString rawValue(AIAgentKind kind) { return QString::fromLatin1(row(kind).raw); }

std::optional<AIAgentKind> fromRawValue(const QString& raw) {
    for (const auto& r : kKinds)
        if (raw == QLatin1String(r.raw)) return r.kind;
    return std::nullopt;
}

QString displayName(AIAgentKind kind) { return QString::fromLatin1(row(kind).name); }
}  // namespace AIAgentKinds
