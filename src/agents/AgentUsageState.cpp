/*
 * Turns the recorded usage, limit windows and conversations into one snapshot for display, and
 * takes the cached quota from Claude Code's configuration file. A readout first prunes the records
 * and moves their windows, then fills one usage per known account, folds together Antigravity
 * accounts with the same e-mail, and sorts the result. The snapshot-wide limits, plans and counts
 * are picked from that sorted list, so these steps must keep their order. Sessions come last and
 * are renamed through the aliases the folding left behind.
 */
#include "agents/AgentUsageState.h"

#include "agents/AgentJson.h"
#include "agents/AgentLogDate.h"

#include "core/Localization.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int kindOrder(AIAgentKind kind) { return int(AIAgentKinds::allCases().indexOf(kind)); }

// An absent date means no candidate, so it loses to a present one; the result is absent only when
// both are.
std::optional<QDateTime> earliest(std::optional<QDateTime> a, const std::optional<QDateTime>& b) {
    if (b && (!a || *b < *a)) return b;
    return a;
}
}  // namespace

std::optional<AgentBlock> AgentUsageState::currentBlock(const QList<QPair<QDateTime, qint64>>& pairs, const QDateTime& now,
                                                      const QTimeZone& zone) {
    std::vector<std::pair<qint64, qint64>> records;
    records.reserve(size_t(pairs.size()));
    for (const auto& p : pairs) records.emplace_back(p.first.toMSecsSinceEpoch(), p.second);
    return currentBlock(std::move(records), now, zone);
}

// Walks the records by date and keeps only the block opened last. With UTC as the zone, records at
// 09:20, 13:50 and 14:10 give a block from 09:00 holding the first two, then one from 14:00
// holding the third. As a block never starts after its first record, a pause of five hours always
// lies past the block's end too, which is why the overload over AgentUsageRecords can go by the
// opening alone.
std::optional<AgentBlock> AgentUsageState::currentBlock(std::vector<std::pair<qint64, qint64>> records,
                                                      const QDateTime& now, const QTimeZone& zone) {
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // A record exactly ten hours old is dropped as well, matching the "dated after" rule of
    // claudeBlock().
    std::erase_if(records, [&](const auto& r) { return nowMs - r.first >= kBlockLookBackSeconds * 1000; });
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<qint64> start, previous;
    qint64 tokens = 0;
    for (const auto& [ms, count] : records) {
        if (start && ms < *start + kBlockSeconds * 1000 && previous && ms - *previous < kBlockSeconds * 1000) {
            tokens = AgentTokens::add(tokens, count);
        } else {
            start = blockStart(ms, zone);
            tokens = count;
        }
        previous = ms;
    }
    // The end is exclusive: at 14:00 sharp a block opened at 09:00 is over and nothing is
    // reported, even though its tokens were counted.
    if (!start || nowMs >= *start + kBlockSeconds * 1000) return std::nullopt;
    const QDateTime begin = QDateTime::fromMSecsSinceEpoch(*start, Qt::UTC);
    return AgentBlock{begin, begin.addSecs(kBlockSeconds), tokens};
}

// Applies the same rules through the time index, so it needs neither a copy nor a sort of the
// records. The block found may already have ended, hence the check against the current time.
std::optional<AgentBlock> AgentUsageState::currentBlock(AgentUsageRecords& records, const QDateTime& now,
                                                      const QTimeZone& zone) {
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const auto block = records.claudeBlock(nowMs - kBlockLookBackSeconds * 1000, kBlockSeconds * 1000,
                                           [&zone](qint64 ms) { return blockStart(ms, zone); });
    if (!block || nowMs >= block->startMs + kBlockSeconds * 1000) return std::nullopt;
    const QDateTime begin = QDateTime::fromMSecsSinceEpoch(block->startMs, Qt::UTC);
    return AgentBlock{begin, begin.addSecs(kBlockSeconds), block->tokens};
}

// Subtracts the local minutes, seconds and milliseconds. In a zone at +05:30, a record at 10:10
// UTC reads 15:40 locally, so 2400 s come off and the block starts at 09:30 UTC, which is 15:00
// there. If the zone gives no valid time, the block starts at the record itself.
qint64 AgentUsageState::blockStart(qint64 ms, const QTimeZone& zone) {
    // The clock hour around the date, taken off the instant so a repeated hour stays right.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QTime local = date.toTimeZone(zone).time();
    return local.isValid() ? ms - qint64(local.minute() * 60 + local.second()) * 1000 - local.msec() : ms;
}

// Measures everything against the one `now` passed in, so the windows, resets and cutoffs agree
// with each other. It changes `records` by pruning and moving the windows; the other stored data
// is only read. Ids from `sessions` are looked up in `files`, and one without a file there is left
// out.
AgentUsageState::Readout AgentUsageState::readout(const QDateTime& now, const QTimeZone& zone,
                                                  const QHash<QString, AgentLogFileState>& files,
                                                  const AgentSessionIndex& sessions) {
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Eight days are kept while the week window needs seven, so pruning never takes a record the
    // week still counts.
    records.prune(nowMs - kScanWindowSeconds * 1000);
    // The day begins at its first valid moment in the user's zone, which need not be 00:00 where a
    // clock change skips midnight.
    const QDateTime todayStart = now.toTimeZone(zone).date().startOfDay(zone).toUTC();
    records.setWindows(nowMs - kWeekSeconds * 1000, todayStart.toMSecsSinceEpoch());

    Readout result;
    AgentUsageSnapshot& snap = result.snapshot;
    QHash<QString, AgentAccountUsage> usages;
    // Each known account gets an entry before any usage is added, so one without records still
    // appears, with zero tokens.
    for (auto it = accountMeta.constBegin(); it != accountMeta.constEnd(); ++it) {
        AgentAccountUsage u;
        u.id = it.key();
        u.kind = it->kind;
        u.name = it->name;
        u.detail = it->detail;
        usages.insert(it.key(), u);
    }

    const auto& totals = records.totals();
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it) {
        // A pair stays in the totals after its records have left the window. The test uses record
        // counts rather than tokens, so a kind without records this week gets no entry in the maps
        // at all.
        if (it->weekRecords <= 0) continue;
        const AIAgentKind kind = AgentUsageRecords::totalsKind(it.key());
        snap.week[kind] += it->week;
        if (it->todayRecords > 0) snap.today[kind] += it->today;
        auto u = usages.find(records.accountID(AgentUsageRecords::totalsAccount(it.key())));
        // The sums per kind were already raised above, so records of an account without metadata
        // still count there.
        if (u == usages.end()) continue;
        u->week += it->week;
        if (it->todayRecords > 0) u->today += it->today;
    }

    // A window whose reset time has come is shown as unused until newer figures arrive: 80 % with
    // a reset at 14:00 reads 0 % from 14:00 on. The list is taken by value, so the stored figures
    // stay as they were observed.
    auto current = [&](QList<AgentRateLimit> limits) {
        for (auto& l : limits) {
            if (l.resetsAt && *l.resetsAt <= now) {
                l.usedPercent = 0;
                l.resetsAt.reset();
            }
        }
        return limits;
    };
    for (auto it = claudeQuotas.constBegin(); it != claudeQuotas.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end()) u->limits = current(it->limits);
    // Reset times that have passed stay in the map but are not shown, so the earliest one chosen
    // further down always lies ahead of `now`.
    for (auto it = claudeLimitResetAt.constBegin(); it != claudeLimitResetAt.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end() && *it > now) u->limitResetAt = *it;
    for (auto it = codexLimits.constBegin(); it != codexLimits.constEnd(); ++it) {
        auto u = usages.find(it.key());
        if (u == usages.end()) continue;
        QList<AgentRateLimit> windows = current(it->values());
        // The values come out of a hash in no fixed order; sorting by window length keeps the
        // display steady.
        std::stable_sort(windows.begin(), windows.end(),
                         [](const auto& a, const auto& b) { return a.windowMinutes < b.windowMinutes; });
        u->limits = windows;
    }
    for (auto it = codexPlans.constBegin(); it != codexPlans.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end()) u->plan = *it;
    for (auto it = geminiQuotas.constBegin(); it != geminiQuotas.constEnd(); ++it) {
        auto u = usages.find(it.key());
        if (u == usages.end()) continue;
        u->limits = current(it->limits);
        u->plan = it->plan;
        // Has to happen before the folding below, which matches accounts by this detail.
        if (it->email) u->detail = it->email;
    }
    // The index only narrows the candidates; the date test in the loop decides, so a cutoff one
    // millisecond before the day's start cannot count a conversation from yesterday.
    const QStringList changedToday = conversations.shown(todayStart.toMSecsSinceEpoch() - 1);
    for (const QString& key : changedToday) {
        const auto c = geminiConversations.constFind(key);
        if (c == geminiConversations.constEnd() || c->lastModified < todayStart) continue;  // running since before
        if (auto u = usages.find(c->accountID); u != usages.end()) ++u->conversationsToday;
    }

    // Antigravity accounts showing the same e-mail are one account seen from two folders.
    QHash<QString, QString> aliases;
    // Maps each e-mail to the first id that showed it; later ids with the same e-mail fold into
    // that one.
    QHash<QString, QString> byEmail;
    // A sorted copy of the keys makes the surviving id the same at each readout, whatever the hash
    // order, and lets the loop remove entries from `usages` while it runs.
    QStringList ids = usages.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& k : ids) {
        const auto u = usages.constFind(k);
        // Without an e-mail there is nothing to match on, so such accounts stay separate.
        if (u == usages.constEnd() || u->kind != AIAgentKind::Gemini || !u->detail) continue;
        const auto first = byEmail.constFind(*u->detail);
        if (first == byEmail.constEnd()) {
            byEmail.insert(*u->detail, k);
            continue;
        }
        const QString c = *first;
        aliases.insert(k, c);
        const AgentAccountUsage merged = *u;
        auto target = usages.find(c);
        if (target != usages.end()) {
            target->conversationsToday += merged.conversationsToday;
            // Limits and plan move as a pair, so the plan shown belongs to the same folder as the
            // limits, even where the target had a plan of its own.
            if (target->limits.isEmpty()) {
                target->limits = merged.limits;
                target->plan = merged.plan;
            }
            // The default folder's name wins even when its id does not: "gemini:a" sorts before
            // "gemini:default", so the former survives and takes the latter's name.
            if (k == QLatin1String("gemini:default")) target->name = merged.name;
        }
        usages.remove(k);
    }

    // The interface language's order; the C locale would ignore numeric mode.
    QCollator collator{QLocale(formattingLocaleName())};
    // Numeric mode puts "Account 2" before "Account 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    snap.accounts = usages.values();
    // Orders by kind, then the default account, then the name. The picks below take the first
    // fitting account of a kind, so this order also decides whose limits and plan represent it.
    std::stable_sort(snap.accounts.begin(), snap.accounts.end(), [&](const AgentAccountUsage& a, const AgentAccountUsage& b) {
        if (a.kind != b.kind) return kindOrder(a.kind) < kindOrder(b.kind);
        const bool aDefault = a.id.endsWith(QLatin1String(":default")), bDefault = b.id.endsWith(QLatin1String(":default"));
        if (aDefault != bDefault) return aDefault;
        return collator.compare(a.name, b.name) < 0;
    });

    snap.claudeBlock = currentBlock(records, now, zone);

    // The pointer returned leads into snap.accounts and stays good only while that list is not
    // changed.
    auto first = [&](AIAgentKind kind, auto test) -> const AgentAccountUsage* {
        for (const auto& a : std::as_const(snap.accounts))
            if (a.kind == kind && test(a)) return &a;
        return nullptr;
    };
    auto hasLimits = [](const AgentAccountUsage& a) { return !a.limits.isEmpty(); };
    auto hasPlan = [](const AgentAccountUsage& a) { return a.plan.has_value(); };
    for (const auto& a : std::as_const(snap.accounts)) snap.claudeLimitResetAt = earliest(snap.claudeLimitResetAt, a.limitResetAt);
    if (auto a = first(AIAgentKind::Claude, hasLimits)) snap.claudeLimits = a->limits;
    // The newest update among all quotas, which need not belong to the account whose limits were
    // picked above.
    for (const auto& q : std::as_const(claudeQuotas))
        if (q.updatedAt && (!snap.claudeQuotaUpdatedAt || *q.updatedAt > *snap.claudeQuotaUpdatedAt))
            snap.claudeQuotaUpdatedAt = q.updatedAt;
    if (auto a = first(AIAgentKind::Codex, hasLimits)) snap.codexLimits = a->limits;
    // Searched separately from the limits, so the two may come from different accounts.
    if (auto a = first(AIAgentKind::Codex, hasPlan)) snap.codexPlan = a->plan;
    if (auto a = first(AIAgentKind::Gemini, hasLimits)) snap.geminiLimits = a->limits;
    if (auto a = first(AIAgentKind::Gemini, hasPlan)) snap.geminiPlan = a->plan;
    for (const auto& a : std::as_const(snap.accounts))
        if (a.kind == AIAgentKind::Gemini) snap.geminiConversationsToday += a.conversationsToday;

    for (AIAgentKind kind : AIAgentKinds::allCases())
        if (sessions.holds(kind)) snap.foundLogs.insert(kind);
    // Gemini is also marked as found from its own set, as its conversations are kept apart from
    // the log files behind `sessions`.
    if (!foundGemini.isEmpty()) snap.foundLogs.insert(AIAgentKind::Gemini);

    // Sessions recorded under a folded id must carry the surviving one, or isWorking() would not
    // find them for the account on display.
    auto aliased = [&](const QString& id) { return aliases.value(id, id); };
    const QStringList shown = sessions.shown(nowMs - kSessionShownSeconds * 1000);
    for (const QString& id : shown) {
        const auto it = files.constFind(id);
        if (it == files.constEnd()) continue;
        const AgentLogFileState::Session& s = it->session;
        snap.sessions.append(AgentSession{it.key(), it->kind, aliased(it->accountID), s.project, s.model, s.isWorking,
                                          s.turnStartedAt, s.lastActivity});
    }
    const QStringList shownConversations = conversations.shown(nowMs - kSessionShownSeconds * 1000);
    for (const QString& key : shownConversations) {
        const auto it = geminiConversations.constFind(key);
        if (it == geminiConversations.constEnd()) continue;
        // A start of the turn is given only while the conversation is running; a finished one has
        // none.
        snap.sessions.append(AgentSession{it.key(), AIAgentKind::Gemini, aliased(it->accountID), it->project,
                                          std::nullopt, it->isWorking,
                                          it->isWorking ? it->lastUserInput : std::nullopt, it->lastModified});
    }
    // Most recent first, which makes workingProject() return the project of the account's latest
    // active session.
    std::stable_sort(snap.sessions.begin(), snap.sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) { return a.lastActivity > b.lastActivity; });

    // Each index names the one session due first, so the earlier of the two dates is when a quiet
    // turn must next be looked for. It stays absent when neither names one.
    if (const auto first = sessions.firstQuietCheck())
        if (const auto it = files.constFind(*first); it != files.constEnd())
            result.nextQuietCheck = AgentSessionIndex::quietCheck(it->session);
    if (const auto first = conversations.firstQuietCheck())
        if (const auto c = geminiConversations.constFind(*first); c != geminiConversations.constEnd())
            result.nextQuietCheck = earliest(result.nextQuietCheck, c->lastModified.addSecs(kIdleLimitSeconds));
    return result;
}

// Replaces the account's limits only after the whole chain of open, parse and lookup has
// succeeded; each early return leaves the previous figures in place. `force` skips the ten-second
// wait but not the comparison of file dates, so an unchanged file is not read again either way.
void AgentUsageState::refreshClaudeQuota(const QString& accountID, const QDateTime& now, bool force) {
    auto it = claudeQuotas.find(accountID);
    if (it == claudeQuotas.end()) return;
    // The reference stays valid to the end because nothing below inserts into claudeQuotas;
    // setAccountDetail() touches accountMeta alone.
    ClaudeQuota& quota = *it;
    if (!force && quota.checkedAt && quota.checkedAt->msecsTo(now) < 10000) return;
    quota.checkedAt = now;
    const QFileInfo info(quota.configPath);
    const QDateTime modified = info.exists() ? info.lastModified().toUTC() : QDateTime();
    if (!modified.isValid() || (quota.fileDate && *quota.fileDate == modified)) return;
    // Noted before the read, so a file that cannot be opened or parsed is tried again only once
    // its date changes.
    quota.fileDate = modified;

    // Read-only, and never blocking on a fifo or device that carries the file's name: the store's
    // thread would hang, and with it the program's exit.
    const int fd = ::open(QFile::encodeName(quota.configPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    QFile file;
    // Testing the open descriptor rather than the path means the file checked is the one read. The
    // QFile opens last: from then on it closes the descriptor, while on failure that is still this
    // method's task.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The parser owns the parsed document, so it must outlive `root` and the string views taken
    // from it.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    simdjson::dom::object root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(doc) || doc.get_object().get(root)) return;

    using namespace AgentJson;
    // Read ahead of the quota, so the account gets its e-mail even when the file holds no cached
    // usage.
    if (const auto account = objectAt(root, "oauthAccount")) {
        const auto email = string(*account, "emailAddress");
        if (email && !email->empty()) setAccountDetail(accountID, text(*email));
    }
    const auto cached = objectAt(root, "cachedUsageUtilization");
    const auto utilization = cached ? objectAt(*cached, "utilization") : std::nullopt;
    if (!utilization) return;
    // The figures carry the time they were fetched, given in milliseconds, or `now` when the file
    // does not tell.
    const auto fetchedMs = number(*cached, "fetchedAtMs");
    const QDateTime observed = (fetchedMs ? fromEpochSeconds(*fetchedMs / 1000.0) : std::nullopt).value_or(now);
    QList<AgentRateLimit> limits;
    // The order here is the order of the resulting list; 300 minutes are five hours and 10080 are
    // seven days.
    const std::pair<const char*, int> windows[] = {{"five_hour", 300}, {"seven_day", 10080}};
    for (const auto& [key, minutes] : windows) {
        const auto w = objectAt(*utilization, key);
        const auto used = w ? number(*w, "utilization") : std::nullopt;
        // A window without a figure is left out, not shown as 0 %.
        if (!used) continue;
        AgentRateLimit limit;
        limit.id = QString::fromLatin1(key);
        limit.windowMinutes = minutes;
        limit.usedPercent = *used;
        if (const auto resets = string(*w, "resets_at")) limit.resetsAt = AgentLogDate::parse(*resets);
        limit.observedAt = observed;
        limits.append(limit);
    }
    quota.limits = limits;
    quota.updatedAt = observed;
}

// The conversations and their index are emptied together, since readout() looks up the keys of one
// in the other. The quotas lose their configuration paths too, so refreshClaudeQuota() does
// nothing until an entry is set again.
void AgentUsageState::clear() {
    accountMeta.clear();
    records.clear();
    codexLimits.clear();
    codexPlans.clear();
    claudeLimitResetAt.clear();
    geminiConversations.clear();
    conversations.clear();
    foundGemini.clear();
    claudeQuotas.clear();
    geminiQuotas.clear();
}

// An unknown account is ignored rather than created; passing no detail erases the present one.
void AgentUsageState::setAccountDetail(const QString& accountID, const std::optional<QString>& detail) {
    auto it = accountMeta.find(accountID);
    if (it != accountMeta.end()) it->detail = detail;
}

// Writes the map and the index in one step under the same key, because readout() skips an indexed
// key that the map lacks. The index gets a session holding only the last change and the working
// flag.
void AgentUsageState::setGeminiConversation(const QString& key, const GeminiConversation& conversation) {
    geminiConversations.insert(key, conversation);
    AgentLogFileState::Session session;
    session.lastActivity = conversation.lastModified;
    session.isWorking = conversation.isWorking;
    conversations.update(key, AIAgentKind::Gemini, session);
}

// Looks for a second account of the same kind and stops at the first one. With one present, the
// result is the agent's name, a middle dot and the detail, or the plain account name if there is
// no detail.
std::optional<QString> AgentUsageState::displayName(const QString& accountID) const {
    auto it = accountMeta.constFind(accountID);
    if (it == accountMeta.constEnd()) return std::nullopt;
    bool another = false;
    for (auto o = accountMeta.constBegin(); o != accountMeta.constEnd() && !another; ++o)
        another = o.key() != accountID && o->kind == it->kind;
    if (!another) return std::nullopt;
    if (!it->detail) return it->name;
    return AIAgentKinds::displayName(it->kind) + QStringLiteral(" \u00B7 ") + *it->detail;
}
