// The two log formats: how one decoded line of a Claude Code or Codex log changes the store.
#include "agents/AgentJson.h"
#include "agents/AgentLogStore.h"

#include <simdjson.h>
#include <vector>

using namespace AgentJson;

namespace {
using Entry = AgentLogStore::Entry;

// Shorthand for entries that carry neither an end-of-turn flag nor a duration.
Entry entry(Entry::Type type) { return Entry{type, false, std::nullopt}; }

// The message's content items; absent unless "content" is a list made only of objects.
std::optional<std::vector<object>> contentItems(const object& message) {
    simdjson::dom::array list;
    // get() returns an error code that is nonzero on failure, so a missing key and a value of
    // another type both end here.
    if (message.at_key("content").get_array().get(list)) return std::nullopt;
    std::vector<object> items;
    for (simdjson::dom::element item : list) {
        object o;
        if (item.get_object().get(o)) return std::nullopt;
        items.push_back(o);
    }
    return items;
}

// "…limit reached|1767225600": the reset time a usage-limit error carries.
std::optional<QDateTime> claudeLimitReset(const object& message) {
    // Items are tried in order until one yields a usable date; an item that fails any step is
    // passed over rather than ending the search.
    for (const object& item : contentItems(message).value_or(std::vector<object>())) {
        const auto raw = string(item, "text");
        if (!raw) continue;
        const QString t = text(*raw);
        if (!t.contains(QLatin1String("limit reached"), Qt::CaseInsensitive)) continue;
        const qsizetype bar = t.lastIndexOf(QLatin1Char('|'));
        if (bar < 0) continue;
        // Takes just the digits after the last bar, so text following the number does no harm.
        // With no digits, or too many for 64 bits, the conversion fails and the item is skipped.
        qsizetype end = bar + 1;
        while (end < t.size() && t.at(end) >= QLatin1Char('0') && t.at(end) <= QLatin1Char('9')) ++end;
        bool ok = false;
        const qint64 seconds = t.mid(bar + 1, end - bar - 1).toLongLong(&ok);
        if (!ok) continue;
        if (auto date = fromEpochSeconds(double(seconds))) return date;
    }
    return std::nullopt;
}

// Codex item types that show a tool at work. Calls and their outputs are both listed, since either
// means that the turn is still going on.
const char* const kCodexToolItems[] = {"function_call",         "custom_tool_call",     "local_shell_call",
                                       "web_search_call",       "function_call_output", "custom_tool_call_output"};

// Gives "proj" for "/home/u/proj/"; the trailing slashes must go first or the last section would
// be empty. A bare "/" gives an empty name.
QString lastPathComponent(std::string_view path) {
    QString p = text(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p.section(QLatin1Char('/'), -1);
}
}  // namespace

// Decides by the start of the text alone, so the same words further inside a prompt have no
// effect. Anything not recognised counts as a prompt and therefore starts a new turn in apply.
AgentLogStore::Entry AgentLogStore::classifyClaudeUserText(std::string_view t) {
    if (t.starts_with("[Request interrupted")) return entry(Entry::Type::Interrupted);
    if (t.starts_with("<command-") || t.starts_with("<local-command") || t.starts_with("This session is being continued"))
        return entry(Entry::Type::Ignored);
    return entry(Entry::Type::NewPrompt);
}

// Takes usage, model and limit data from assistant lines and feeds both line types to apply as
// turn entries. No entry built here is a TurnEnded, so a Claude turn is not closed by a line of
// its own: a reply sets a deadline, and resolveQuiet ends the turn once that has passed.
std::optional<AgentFinishedTurn> AgentLogStore::handleClaude(const object& line, FileState& state, bool live,
                                                             const QDateTime& now) {
    const auto type = string(line, "type");
    if (!type || (*type != "assistant" && *type != "user")) return std::nullopt;
    const auto message = objectAt(line, "message");
    if (!message) return std::nullopt;
    const auto timestamp = string(line, "timestamp");
    // A missing or unreadable timestamp falls back to the time of reading.
    const QDateTime t = (timestamp ? parseDate(*timestamp) : std::nullopt).value_or(now);
    Session& session = state.session;
    if (const auto cwd = string(line, "cwd"); cwd && !cwd->empty()) session.project = lastPathComponent(*cwd);
    // Sidechain lines still count towards usage, but they must not start, prolong or end the main
    // turn.
    const bool sidechain = boolean(line, "isSidechain").value_or(false);

    if (*type == "assistant") {
        if (const auto usage = objectAt(*message, "usage")) {
            const auto id = string(*message, "id").value_or(std::string_view());
            const auto request = string(line, "requestId").value_or(std::string_view());
            // With neither id, repeated lines could not be told apart, so such usage is not
            // counted.
            if (!id.empty() || !request.empty()) {
                // The key leaves out the file, so the same request met again under the same
                // account lands on the same record.
                const QString key = state.accountID + QLatin1Char('|') + text(id) + QLatin1Char('|') + text(request);
                const AgentTokens tokens{integer(*usage, "input_tokens"), integer(*usage, "output_tokens"),
                                         integer(*usage, "cache_read_input_tokens"),
                                         integer(*usage, "cache_creation_input_tokens")};
                auto existing = m_claudeRecords.find(key);
                const qint64 before = existing != m_claudeRecords.end() ? existing->tokens.sum() : 0;
                const qint64 after = tokens.sum();
                // A request is written several times as it streams: keep its largest count once.
                if (before < after) {
                    // The record keeps the date first seen even when a later line raises its
                    // count.
                    const QDateTime date = existing != m_claudeRecords.end() ? existing->date : t;
                    m_claudeRecords.insert(key, Record{date, AIAgentKind::Claude, state.accountID, tokens, {}});
                    // Adds only the growth: counts of 100 and then 250 for one request add 100 and
                    // then 150, so the turn ends up with 250.
                    if (!sidechain && session.isWorking) session.turnTokens += after - before;
                }
            }
        }
        // A name starting with '<' is not taken over; the last real model name stays.
        if (const auto model = string(*message, "model"); model && !model->starts_with('<')) session.model = text(*model);
        if (boolean(line, "isApiErrorMessage").value_or(false)) {
            if (auto reset = claudeLimitReset(*message)) m_claudeLimitResetAt.insert(state.accountID, *reset);
        }
        if (sidechain) return std::nullopt;
        // The stop reason may be absent or different while the content already holds a tool call,
        // so the items are searched as well.
        bool toolUse = isString(*message, "stop_reason", "tool_use");
        if (!toolUse) {
            for (const object& item : contentItems(*message).value_or(std::vector<object>()))
                toolUse = toolUse || isString(item, "type", "tool_use");
        }
        // A tool call means more will follow. Passing it as ToolResult clears the finish deadline
        // that an earlier reply may have set.
        if (toolUse) return apply(entry(Entry::Type::ToolResult), state, t, live);
        const auto stop = string(*message, "stop_reason");
        // Only these two reasons mark the reply as final, which gives it the short deadline in
        // apply instead of the long one.
        const bool endsTurn = stop && (*stop == "end_turn" || *stop == "stop_sequence");
        return apply(Entry{Entry::Type::Reply, endsTurn, std::nullopt}, state, t, live);
    }

    if (sidechain || boolean(line, "isMeta").value_or(false)) return std::nullopt;
    Entry e;
    std::string_view s;
    // Content is either a plain string or a list of items; each form is classified in its own way.
    if (!message->at_key("content").get_string().get(s)) {
        e = classifyClaudeUserText(s);
    } else if (const auto items = contentItems(*message)) {
        // A tool result decides the entry wherever it stands in the list, so the loop stops there.
        // Otherwise the first text item decides and later ones are not looked at.
        std::optional<Entry> found;
        std::optional<Entry> firstText;
        for (const object& item : *items) {
            if (isString(item, "type", "tool_result")) {
                found = entry(Entry::Type::ToolResult);
                break;
            }
            if (!firstText && isString(item, "type", "text")) {
                const auto itemText = string(item, "text");
                firstText = itemText ? classifyClaudeUserText(*itemText) : entry(Entry::Type::NewPrompt);
            }
        }
        // A list with neither a tool result nor a text item, an empty one included, counts as a
        // new prompt.
        e = found.value_or(firstText.value_or(entry(Entry::Type::NewPrompt)));
    } else {
        return std::nullopt;
    }
    // The result can be dropped: the entries possible here are NewPrompt, ToolResult, Interrupted
    // and Ignored, and apply returns a turn for none of them.
    apply(e, state, t, live);
    return std::nullopt;
}

// Codex marks the start and end of a task explicitly, so turns are driven by events here, and a
// task_complete line can return a finished turn at once.
std::optional<AgentFinishedTurn> AgentLogStore::handleCodex(const object& line, FileState& state, bool live,
                                                            const QDateTime& now, const QString& path) {
    const auto type = string(line, "type");
    if (!type) return std::nullopt;
    const auto timestamp = string(line, "timestamp");
    const QDateTime t = (timestamp ? parseDate(*timestamp) : std::nullopt).value_or(now);
    object payload;
    // Payload is filled only if this succeeds; reads of it go through hasPayload or follow a value
    // already found in it.
    const bool hasPayload = !line.at_key("payload").get_object().get(payload);
    Session& session = state.session;
    auto payloadString = [&](std::string_view key) {
        return hasPayload ? string(payload, key) : std::nullopt;
    };

    // These lines describe the session and leave both the turn and the last activity untouched.
    if (*type == "session_meta" || *type == "turn_context") {
        if (const auto cwd = payloadString("cwd"); cwd && !cwd->empty()) session.project = lastPathComponent(*cwd);
        if (const auto model = payloadString("model")) session.model = text(*model);
        return std::nullopt;
    }
    if (*type == "event_msg") {
        const auto event = payloadString("type").value_or(std::string_view());
        if (event == "task_started") {
            const auto started = hasPayload ? number(payload, "started_at") : std::nullopt;
            // Prefers the start time stated by the event over the time of the line. The turn is
            // set up here rather than through apply because the two may differ.
            const QDateTime s = (started ? fromEpochSeconds(*started) : std::nullopt).value_or(t);
            if (s > session.lastActivity) session.lastActivity = s;
            session.isWorking = true;
            session.turnStartedAt = s;
            session.turnTokens = 0;
            session.finishDeadline.reset();
            if (live) session.notifiable = true;
            return std::nullopt;
        }
        if (event == "user_message") {
            // A message sent during a running turn belongs to that turn. Passing it on as a new
            // prompt would reset the start time and the token count.
            if (session.isWorking) return std::nullopt;
            return apply(entry(Entry::Type::NewPrompt), state, t, live);
        }
        if (event == "task_complete") {
            const auto ms = hasPayload ? number(payload, "duration_ms") : std::nullopt;
            // Milliseconds become seconds, 12500 giving 12.5. Without a value, apply measures from
            // the start of the turn.
            return apply(Entry{Entry::Type::TurnEnded, false, ms ? std::optional<double>(*ms / 1000.0) : std::nullopt},
                         state, t, live);
        }
        if (event == "turn_aborted") return apply(entry(Entry::Type::Interrupted), state, t, live);
        if (event == "token_count") {
            // The event name was read from the payload, so the payload is known to exist here.
            recordCodexTokens(payload, t, state, path);
            return std::nullopt;
        }
        // Other events only move the last activity forward, which keeps a long turn from being
        // taken for idle.
        return apply(entry(Entry::Type::Ignored), state, t, live);
    }
    if (*type == "response_item") {
        const auto item = payloadString("type").value_or(std::string_view());
        const bool tool = std::any_of(std::begin(kCodexToolItems), std::end(kCodexToolItems),
                                      [&](const char* name) { return item == name; });
        return apply(entry(tool ? Entry::Type::ToolResult : Entry::Type::Ignored), state, t, live);
    }
    return std::nullopt;
}

// Codex reports running totals per file, so usage is the difference from the previous report. Rate
// limits on the same line are handled separately and are stored even when the totals are missing.
void AgentLogStore::recordCodexTokens(const object& payload, const QDateTime& t, FileState& state, const QString& path) {
    const auto info = objectAt(payload, "info");
    const auto totals = info ? objectAt(*info, "total_token_usage") : std::nullopt;
    if (totals) {
        qint64 input = integer(*totals, "input_tokens");
        const qint64 cached = integer(*totals, "cached_input_tokens");
        const qint64 cacheWrite = integer(*totals, "cache_write_input_tokens");
        const qint64 output = integer(*totals, "output_tokens");
        const qint64 total = integer(*totals, "total_tokens");
        // The input count includes cached tokens, which are taken out below. With total 1200,
        // output 200, cached 600 and cache write 100, input becomes 1000 and its uncached part
        // 300; the four parts add up to 1200 again.
        if (total > 0) input = total - output;
        const AgentTokens current{std::max<qint64>(0, input - cached - cacheWrite), output, cached, cacheWrite};
        AgentTokens delta = current;
        // The first report in a file counts in full. After that, a total going from 200 to 350
        // adds 150, and a counter that went down adds nothing.
        if (state.codexTotal) {
            const AgentTokens& base = *state.codexTotal;
            delta = AgentTokens{std::max<qint64>(0, current.input - base.input),
                                std::max<qint64>(0, current.output - base.output),
                                std::max<qint64>(0, current.cacheRead - base.cacheRead),
                                std::max<qint64>(0, current.cacheWrite - base.cacheWrite)};
        }
        // The baseline is replaced even when the totals fell, so that counting goes on from the
        // lower value.
        state.codexTotal = current;
        const qint64 sum = delta.sum();
        if (sum > 0) {
            m_codexRecords.append(Record{t, AIAgentKind::Codex, state.accountID, delta, path});
            if (state.session.isWorking) state.session.turnTokens += sum;
        }
    }
    const auto limits = objectAt(payload, "rate_limits");
    if (!limits) return;
    if (const auto plan = string(*limits, "plan_type")) m_codexPlans.insert(state.accountID, text(*plan));
    for (const char* key : {"primary", "secondary"}) {
        const auto w = objectAt(*limits, key);
        if (!w) continue;
        std::optional<QDateTime> resetsAt;
        // The reset time may be epoch seconds, a date text or a number of seconds counted from the
        // time of this line. The first form present is used, even if it then gives no valid date.
        if (const auto at = number(*w, "resets_at")) resetsAt = fromEpochSeconds(*at);
        else if (const auto atText = string(*w, "resets_at")) resetsAt = parseDate(*atText);
        else if (const auto in = number(*w, "resets_in_seconds")) {
            // The bound keeps the product below 1e15, well inside 64 bits, and rejects NaN and
            // infinity before rounding.
            if (std::isfinite(*in) && std::fabs(*in) < 1e12) resetsAt = t.addMSecs(qint64(std::llround(*in * 1000)));
        }
        const qint64 minutes = integer(*w, "window_minutes");
        AgentRateLimit limit;
        limit.id = QString::fromLatin1(key);
        // Clamped because a plain conversion of a huge value to int would change it.
        limit.windowMinutes = int(std::clamp<qint64>(minutes, INT_MIN, INT_MAX));
        limit.usedPercent = number(*w, "used_percent").value_or(0);
        limit.resetsAt = resetsAt;
        limit.observedAt = t;
        auto& windows = m_codexLimits[state.accountID];
        // On equal times the later line wins, so the newest report within one file prevails.
        const auto stored = windows.constFind(limit.id);
        // A line older than the window already known does not replace it.
        if (stored == windows.constEnd() || stored->observedAt <= t) windows.insert(limit.id, limit);
    }
}
