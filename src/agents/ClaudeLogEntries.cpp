/*
 * Turns one parsed line of a Claude Code log into an entry for the course of a turn, and on the
 * way books tokens, model, project and limit resets. The file's state carries the working folder,
 * model and account number from line to line, while tokens and resets go to the shared usage
 * state. This booking comes before the sidechain test, so an assistant line from a sidechain gives
 * no entry yet its tokens still count.
 */
#include "agents/ClaudeLogEntries.h"

#include "agents/AgentJson.h"
#include "agents/AgentLogDate.h"

#include <simdjson.h>
#include <vector>

using namespace AgentJson;

namespace {
using Entry = AgentLogEntry;

Entry entry(Entry::Type type) { return Entry{type, false, std::nullopt}; }

// The message's content items; absent unless "content" is a list made only of objects.
std::optional<std::vector<object>> contentItems(const object& message) {
    simdjson::dom::array list;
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
    // Goes on to the next item whenever one does not yield a date, and treats unusable content as
    // an empty list.
    for (const object& item : contentItems(message).value_or(std::vector<object>())) {
        const auto raw = string(item, "text");
        if (!raw) continue;
        const QString t = text(*raw);
        if (!t.contains(QLatin1String("limit reached"), Qt::CaseInsensitive)) continue;
        // The last bar counts, so earlier ones in the text do no harm, and reading stops at the
        // first character that is not a digit. A bar with no digits after it gives an empty
        // number, which fails to convert.
        const qsizetype bar = t.lastIndexOf(QLatin1Char('|'));
        if (bar < 0) continue;
        qsizetype end = bar + 1;
        while (end < t.size() && t.at(end) >= QLatin1Char('0') && t.at(end) <= QLatin1Char('9')) ++end;
        bool ok = false;
        const qint64 seconds = t.mid(bar + 1, end - bar - 1).toLongLong(&ok);
        if (!ok) continue;
        if (auto date = fromEpochSeconds(double(seconds))) return date;
    }
    return std::nullopt;
}
}  // namespace

// Only the beginning of the text is compared, so a prompt that mentions "<command-" further on is
// still a new prompt.
AgentLogEntry ClaudeLogEntries::classifyUserText(std::string_view t) {
    if (t.starts_with("[Request interrupted")) return entry(Entry::Type::Interrupted);
    if (t.starts_with("<command-") || t.starts_with("<local-command") || t.starts_with("This session is being continued"))
        return entry(Entry::Type::Ignored);
    return entry(Entry::Type::NewPrompt);
}

// An absent result means the line does not move the turn, not that nothing happened: project,
// model, tokens and limit reset may have been updated by then. A line without a readable timestamp
// is dated `now`.
std::optional<std::pair<AgentLogEntry, QDateTime>> ClaudeLogEntries::read(const object& line, AgentLogFileState& state,
                                                                         const QDateTime& now, AgentUsageState& usageState) {
    const auto type = string(line, "type");
    if (!type || (*type != "assistant" && *type != "user")) return std::nullopt;
    const auto message = objectAt(line, "message");
    if (!message) return std::nullopt;
    const auto timestamp = string(line, "timestamp");
    const QDateTime t = (timestamp ? AgentLogDate::parse(*timestamp) : std::nullopt).value_or(now);
    AgentLogFileState::Session& session = state.session;
    // The project comes from the working folder, decoded only when that changes.
    if (const auto cwd = string(line, "cwd");
        cwd && !cwd->empty() && std::string_view(state.cwd.constData(), size_t(state.cwd.size())) != *cwd) {
        // The raw bytes are copied because the view belongs to the parsed line and the next line
        // is compared with them.
        state.cwd = QByteArray(cwd->data(), qsizetype(cwd->size()));
        session.project = lastPathComponent(*cwd);
    }
    const bool sidechain = boolean(line, "isSidechain").value_or(false);

    if (*type == "assistant") {
        if (const auto usage = objectAt(*message, "usage")) {
            const auto id = string(*message, "id").value_or(std::string_view());
            const auto request = string(line, "requestId").value_or(std::string_view());
            const AgentTokens tokens{integer(*usage, "input_tokens"), integer(*usage, "output_tokens"),
                                     integer(*usage, "cache_read_input_tokens"),
                                     integer(*usage, "cache_creation_input_tokens")};
            // Negative or absurd counts are bad input: the request is not counted at all.
            if ((!id.empty() || !request.empty()) && tokens.isPlausible()) {
                // A negative number means the account has not been looked up for this file;
                // afterwards the number is reused.
                if (state.accountNumber < 0) state.accountNumber = usageState.records.account(state.accountID);
                // A request is written several times as it streams: keep its largest count once.
                const qint64 grew = usageState.records.addClaude(quint16(state.accountNumber), state.fileNumber, id,
                                                                 request, t.toMSecsSinceEpoch(), tokens);
                // Only the growth is added, so repeats do not inflate the turn: sums of 100, 250
                // and 250 for one request add 100, 150 and 0. Sidechain usage counts for the
                // account but not for this turn.
                if (grew > 0 && !sidechain && session.isWorking)
                    session.turnTokens = AgentTokens::add(session.turnTokens, grew);
            }
        }
        // A name beginning with '<' is passed over, and the session keeps the model it had.
        if (const auto model = string(*message, "model"); model && !model->starts_with('<')) {
            // Every reply names the model: decode it only when it changes.
            if (!session.model || std::string_view(state.modelBytes.constData(), size_t(state.modelBytes.size())) != *model) {
                state.modelBytes = QByteArray(model->data(), qsizetype(model->size()));
                session.model = text(*model);
            }
        }
        if (boolean(line, "isApiErrorMessage").value_or(false)) {
            if (auto reset = claudeLimitReset(*message)) usageState.claudeLimitResetAt.insert(state.accountID, *reset);
        }
        // From here on the line would steer the turn, which a sidechain must not do.
        if (sidechain) return std::nullopt;
        bool toolUse = isString(*message, "stop_reason", "tool_use");
        // The content is searched only when the stop reason does not already tell of a tool call.
        if (!toolUse) {
            // The same rule as contentItems(): a list made only of objects, one of them a tool call.
            simdjson::dom::array list;
            // get() returns an error code, so the negation means the content is a list.
            if (!message->at_key("content").get_array().get(list)) {
                bool allObjects = true, anyTool = false;
                for (simdjson::dom::element item : list) {
                    object o;
                    if (item.get_object().get(o)) {
                        allObjects = false;
                        break;
                    }
                    anyTool = anyTool || isString(o, "type", "tool_use");
                }
                toolUse = allObjects && anyTool;
            }
        }
        // A tool call is reported with the same entry type as a tool's result, not as a reply.
        if (toolUse) return std::pair{entry(Entry::Type::ToolResult), t};
        const auto stop = string(*message, "stop_reason");
        // With another stop reason, or none, the reply does not end the turn.
        const bool endsTurn = stop && (*stop == "end_turn" || *stop == "stop_sequence");
        return std::pair{Entry{Entry::Type::Reply, endsTurn, std::nullopt}, t};
    }

    if (sidechain || boolean(line, "isMeta").value_or(false)) return std::nullopt;
    Entry e;
    std::string_view s;
    // Content may be a plain string or a list of objects; in any other form the line gives no
    // entry.
    if (!message->at_key("content").get_string().get(s)) {
        e = classifyUserText(s);
    } else if (const auto items = contentItems(*message)) {
        std::optional<Entry> found;
        std::optional<Entry> firstText;
        // A tool result anywhere in the list decides, even after a text; otherwise the first text
        // item does.
        for (const object& item : *items) {
            if (isString(item, "type", "tool_result")) {
                found = entry(Entry::Type::ToolResult);
                break;
            }
            if (!firstText && isString(item, "type", "text")) {
                const auto itemText = string(item, "text");
                firstText = itemText ? classifyUserText(*itemText) : entry(Entry::Type::NewPrompt);
            }
        }
        // A list with neither, an empty one included, counts as a new prompt.
        e = found.value_or(firstText.value_or(entry(Entry::Type::NewPrompt)));
    } else {
        return std::nullopt;
    }
    return std::pair{e, t};
}

