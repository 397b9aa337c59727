/*
 * Turns one decoded log line into changes of the file's session and the usage records, or into an
 * entry with its time. Session and context lines, task starts and token counts write straight into
 * the state or the usage and return nothing. Prompts, turn ends, interruptions, tool items and
 * ignored lines leave the session untouched and hand back an entry instead. Token counts are
 * running totals, so the lines of a file must be read in order: each is measured against the
 * totals the previous one left in the state.
 */
#include "agents/CodexLogEntries.h"

#include "agents/AgentJson.h"
#include "agents/AgentLogDate.h"

#include <algorithm>
#include <climits>
#include <simdjson.h>

using namespace AgentJson;

namespace {
// The last field is a duration in seconds; entries built here have none, and only a finished turn
// fills it in.
AgentLogEntry codexEntry(AgentLogEntry::Type type) { return AgentLogEntry{type, false, std::nullopt}; }

const char* const kCodexToolItems[] = {"function_call",         "custom_tool_call",     "local_shell_call",
                                       "web_search_call",       "function_call_output", "custom_tool_call_output"};

// Totals and rate limits are handled apart: a payload without usable totals still updates the plan
// and the limits.
void recordCodexTokens(const object& payload, const QDateTime& t, AgentLogFileState& state, AgentUsageState& usage) {
    const auto info = objectAt(payload, "info");
    const auto totals = info ? objectAt(*info, "total_token_usage") : std::nullopt;
    if (totals) {
        const qint64 rawInput = integer(*totals, "input_tokens");
        const qint64 cached = integer(*totals, "cached_input_tokens");
        const qint64 cacheWrite = integer(*totals, "cache_write_input_tokens");
        const qint64 output = integer(*totals, "output_tokens");
        const qint64 total = integer(*totals, "total_tokens");
        // Negative or absurd totals are bad input: they neither count nor become the base of the next.
        const bool plausible = AgentTokens{rawInput, output, cached, cacheWrite}.isPlausible()
            && total >= 0 && total <= AgentTokens::kMaxCount;
        if (plausible) {
            // Input comes from the total when there is one, and the cached parts are then split
            // off. With total 1500, output 300, cached 800 and no cache writes, input is 1200 and
            // the uncached part 400.
            const qint64 input = total > 0 ? total - output : rawInput;
            const AgentTokens current{std::max<qint64>(0, input - cached - cacheWrite), output, cached, cacheWrite};
            AgentTokens delta = current;
            // Without a base the whole total counts. Otherwise each part is subtracted alone and
            // stops at zero: output 300 followed by 50 counts 0, and as 50 becomes the base, a
            // following 80 counts 30.
            if (state.codexTotal) {
                const AgentTokens& base = *state.codexTotal;
                delta = AgentTokens{std::max<qint64>(0, current.input - base.input),
                                    std::max<qint64>(0, current.output - base.output),
                                    std::max<qint64>(0, current.cacheRead - base.cacheRead),
                                    std::max<qint64>(0, current.cacheWrite - base.cacheWrite)};
            }
            state.codexTotal = current;
            const qint64 sum = delta.sum();
            // A repeated line differs by nothing and adds no record.
            if (sum > 0) {
                // A negative number means the account was not looked up yet; the answer stays in
                // the state for later lines.
                if (state.accountNumber < 0) state.accountNumber = usage.records.account(state.accountID);
                usage.records.addCodex(quint16(state.accountNumber), state.fileNumber, t.toMSecsSinceEpoch(), delta);
                // Usage outside a turn is recorded too, but does not count towards the turn.
                if (state.session.isWorking) state.session.turnTokens = AgentTokens::add(state.session.turnTokens, sum);
            }
        }
    }
    const auto limits = objectAt(payload, "rate_limits");
    if (!limits) return;
    if (const auto plan = string(*limits, "plan_type")) usage.codexPlans.insert(state.accountID, text(*plan));
    for (const char* key : {"primary", "secondary"}) {
        const auto w = objectAt(*limits, key);
        if (!w) continue;
        std::optional<QDateTime> resetsAt;
        // An absolute time, as number or text, goes before the relative one, which counts from the
        // line's time and not from the moment of reading.
        if (const auto at = number(*w, "resets_at")) resetsAt = fromEpochSeconds(*at);
        else if (const auto atText = string(*w, "resets_at")) resetsAt = AgentLogDate::parse(*atText);
        else if (const auto in = number(*w, "resets_in_seconds")) {
            // The bound keeps the product within 64 bits: under 1e12 seconds is under 1e15
            // milliseconds. 90.5 seconds become 90500.
            if (std::isfinite(*in) && std::fabs(*in) < 1e12) resetsAt = t.addMSecs(qint64(std::llround(*in * 1000)));
        }
        const qint64 minutes = integer(*w, "window_minutes");
        AgentRateLimit limit;
        limit.id = QString::fromLatin1(key);
        // Clamped before narrowing, so a huge value cannot wrap around to a wrong sign.
        limit.windowMinutes = int(std::clamp<qint64>(minutes, INT_MIN, INT_MAX));
        limit.usedPercent = number(*w, "used_percent").value_or(0);
        limit.resetsAt = resetsAt;
        limit.observedAt = t;
        auto& windows = usage.codexLimits[state.accountID];
        const auto stored = windows.constFind(limit.id);
        // A line older than the window already known does not replace it.
        if (stored == windows.constEnd() || stored->observedAt <= t) windows.insert(limit.id, limit);
    }
}
}  // namespace

std::optional<std::pair<AgentLogEntry, QDateTime>> CodexLogEntries::read(const object& line, AgentLogFileState& state,
                                                                        bool live, const QDateTime& now,
                                                                        AgentUsageState& usage) {
    const auto type = string(line, "type");
    if (!type) return std::nullopt;
    const auto timestamp = string(line, "timestamp");
    // A missing or unreadable timestamp falls back to the time of reading.
    const QDateTime t = (timestamp ? AgentLogDate::parse(*timestamp) : std::nullopt).value_or(now);
    object payload;
    const bool hasPayload = !line.at_key("payload").get_object().get(payload);
    AgentLogFileState::Session& session = state.session;
    auto payloadString = [&](std::string_view key) {
        return hasPayload ? string(payload, key) : std::nullopt;
    };

    if (*type == "session_meta" || *type == "turn_context") {
        // The raw bytes are compared first, so the project name is worked out again only when the
        // folder really changes.
        if (const auto cwd = payloadString("cwd"); cwd && !cwd->empty() && std::string_view(state.cwd.constData(), size_t(state.cwd.size())) != *cwd) {
            state.cwd = QByteArray(cwd->data(), qsizetype(cwd->size()));
            session.project = lastPathComponent(*cwd);
        }
        if (const auto model = payloadString("model")) session.model = text(*model);
        return std::nullopt;
    }
    if (*type == "event_msg") {
        const auto event = payloadString("type").value_or(std::string_view());
        if (event == "task_started") {
            const auto started = hasPayload ? number(payload, "started_at") : std::nullopt;
            const QDateTime s = (started ? fromEpochSeconds(*started) : std::nullopt).value_or(t);
            // The last activity only moves forward; a start time older than it leaves it alone.
            if (s > session.lastActivity) session.lastActivity = s;
            session.isWorking = true;
            session.turnStartedAt = s;
            // Cleared here so that the token counts that follow add up for this turn alone.
            session.turnTokens = 0;
            session.finishDeadline.reset();
            if (live) session.notifiable = true;
            return std::nullopt;
        }
        if (event == "user_message") {
            // Within a running turn the message is no new prompt, as the task start has already
            // opened the turn.
            if (session.isWorking) return std::nullopt;
            return std::pair{codexEntry(AgentLogEntry::Type::NewPrompt), t};
        }
        if (event == "task_complete") {
            const auto ms = hasPayload ? number(payload, "duration_ms") : std::nullopt;
            // The log gives milliseconds, the entry holds seconds: 2500 becomes 2.5.
            return std::pair{AgentLogEntry{AgentLogEntry::Type::TurnEnded, false, ms ? std::optional<double>(*ms / 1000.0) : std::nullopt}, t};
        }
        if (event == "turn_aborted") return std::pair{codexEntry(AgentLogEntry::Type::Interrupted), t};
        if (event == "token_count") {
            recordCodexTokens(payload, t, state, usage);
            return std::nullopt;
        }
        return std::pair{codexEntry(AgentLogEntry::Type::Ignored), t};
    }
    if (*type == "response_item") {
        const auto item = payloadString("type").value_or(std::string_view());
        // Calls and their outputs both count as tool results.
        const bool tool = std::any_of(std::begin(kCodexToolItems), std::end(kCodexToolItems),
                                      [&](const char* name) { return item == name; });
        return std::pair{codexEntry(tool ? AgentLogEntry::Type::ToolResult : AgentLogEntry::Type::Ignored), t};
    }
    return std::nullopt;
}
