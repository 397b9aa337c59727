// The store's read-out and its clock rules: usage sums, limits, sessions, the five-hour block,
// the quiet check, and the limits cached in Claude Code's configuration file.
#include "agents/AgentJson.h"
#include "agents/AgentLogStore.h"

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

std::optional<QDateTime> earliest(std::optional<QDateTime> a, const std::optional<QDateTime>& b) {
    if (b && (!a || *b < *a)) return b;
    return a;
}
}  // namespace

std::optional<AgentBlock> AgentLogStore::currentBlock(const QList<QPair<QDateTime, qint64>>& pairs, const QDateTime& now,
                                                      const QTimeZone& zone) {
    QList<QPair<QDateTime, qint64>> recent;
    for (const auto& p : pairs)
        if (p.first.msecsTo(now) < kBlockLookBackSeconds * 1000) recent.append(p);
    std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<AgentBlock> block;
    std::optional<QDateTime> previous;
    for (const auto& [date, count] : recent) {
        if (block && date < block->end && previous && previous->msecsTo(date) < kBlockSeconds * 1000) {
            block->tokens += count;
        } else {
            // The clock hour around the date, taken off the instant so a repeated hour stays right.
            const QTime local = date.toTimeZone(zone).time();
            const QDateTime start =
                local.isValid() ? date.addMSecs(-qint64(local.minute() * 60 + local.second()) * 1000 - local.msec()) : date;
            block = AgentBlock{start, start.addSecs(kBlockSeconds), count};
        }
        previous = date;
    }
    if (block && now < block->end) return block;
    return std::nullopt;
}

QList<AgentFinishedTurn> AgentLogStore::resolveQuiet(const QDateTime& now) {
    QList<AgentFinishedTurn> turns;
    const QStringList paths = m_files.keys();
    for (const QString& path : paths) {
        auto it = m_files.find(path);
        if (it == m_files.end() || !it->session.isWorking) continue;
        Session& s = it->session;
        if (s.finishDeadline && now >= *s.finishDeadline) {
            if (s.notifiable && s.turnStartedAt) {
                const double duration = std::max(0.0, double(s.turnStartedAt->msecsTo(s.lastActivity)) / 1000.0);
                turns.append(finishedTurn(*it, *s.turnStartedAt, s.lastActivity, duration));
            }
            s.isWorking = false;
            s.finishDeadline.reset();
            s.turnStartedAt.reset();
            s.turnTokens = 0;
        } else if (s.lastActivity.msecsTo(now) > kIdleLimitSeconds * 1000) {
            s.isWorking = false;
            s.finishDeadline.reset();
            s.turnStartedAt.reset();
        }
    }
    for (auto& c : m_geminiConversations)
        if (c.isWorking && c.lastModified.msecsTo(now) > kIdleLimitSeconds * 1000) c.isWorking = false;
    return turns;
}

AgentLogStore::UsageState AgentLogStore::state(const QDateTime& now) {
    const QDateTime cutoff = now.addSecs(-kScanWindowSeconds);
    m_claudeRecords.removeIf([&](const QHash<QString, Record>::iterator it) { return it->date < cutoff; });
    m_codexRecords.removeIf([&](const Record& r) { return r.date < cutoff; });

    UsageState result;
    AgentUsageSnapshot& snap = result.snapshot;
    QHash<QString, AgentAccountUsage> usages;
    for (auto it = m_accountMeta.constBegin(); it != m_accountMeta.constEnd(); ++it) {
        AgentAccountUsage u;
        u.id = it.key();
        u.kind = it->kind;
        u.name = it->name;
        u.detail = it->detail;
        usages.insert(it.key(), u);
    }

    const QTimeZone zone = timeZone();
    const QDateTime todayStart = now.toTimeZone(zone).date().startOfDay(zone).toUTC();
    const QDateTime weekStart = now.addSecs(-kWeekSeconds);
    auto count = [&](const Record& r) {
        if (r.date < weekStart) return;
        const bool today = r.date >= todayStart;
        snap.week[r.kind] += r.tokens;
        if (today) snap.today[r.kind] += r.tokens;
        auto u = usages.find(r.accountID);
        if (u == usages.end()) return;
        u->week += r.tokens;
        if (today) u->today += r.tokens;
    };
    for (const auto& r : std::as_const(m_claudeRecords)) count(r);
    for (const auto& r : std::as_const(m_codexRecords)) count(r);

    auto current = [&](QList<AgentRateLimit> limits) {
        for (auto& l : limits) {
            if (l.resetsAt && *l.resetsAt <= now) {
                l.usedPercent = 0;
                l.resetsAt.reset();
            }
        }
        return limits;
    };
    for (auto it = m_claudeQuotas.constBegin(); it != m_claudeQuotas.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end()) u->limits = current(it->limits);
    for (auto it = m_claudeLimitResetAt.constBegin(); it != m_claudeLimitResetAt.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end() && *it > now) u->limitResetAt = *it;
    for (auto it = m_codexLimits.constBegin(); it != m_codexLimits.constEnd(); ++it) {
        auto u = usages.find(it.key());
        if (u == usages.end()) continue;
        QList<AgentRateLimit> windows = current(it->values());
        std::stable_sort(windows.begin(), windows.end(),
                         [](const auto& a, const auto& b) { return a.windowMinutes < b.windowMinutes; });
        u->limits = windows;
    }
    for (auto it = m_codexPlans.constBegin(); it != m_codexPlans.constEnd(); ++it)
        if (auto u = usages.find(it.key()); u != usages.end()) u->plan = *it;
    for (auto it = m_geminiQuotas.constBegin(); it != m_geminiQuotas.constEnd(); ++it) {
        auto u = usages.find(it.key());
        if (u == usages.end()) continue;
        u->limits = current(it->limits);
        u->plan = it->plan;
        if (it->email) u->detail = it->email;
    }
    for (const auto& c : std::as_const(m_geminiConversations))
        if (c.lastModified >= todayStart)
            if (auto u = usages.find(c.accountID); u != usages.end()) ++u->conversationsToday;

    // Antigravity accounts showing the same e-mail are one account seen from two folders.
    QHash<QString, QString> aliases;
    QHash<QString, QString> byEmail;
    QStringList ids = usages.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& k : ids) {
        const auto u = usages.constFind(k);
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
            if (target->limits.isEmpty()) {
                target->limits = merged.limits;
                target->plan = merged.plan;
            }
            if (k == QLatin1String("gemini:default")) target->name = merged.name;
        }
        usages.remove(k);
    }

    // The interface language's order; the C locale would ignore numeric mode.
    QCollator collator{QLocale(formattingLocaleName())};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    snap.accounts = usages.values();
    std::stable_sort(snap.accounts.begin(), snap.accounts.end(), [&](const AgentAccountUsage& a, const AgentAccountUsage& b) {
        if (a.kind != b.kind) return kindOrder(a.kind) < kindOrder(b.kind);
        const bool aDefault = a.id.endsWith(QLatin1String(":default")), bDefault = b.id.endsWith(QLatin1String(":default"));
        if (aDefault != bDefault) return aDefault;
        return collator.compare(a.name, b.name) < 0;
    });

    QList<QPair<QDateTime, qint64>> pairs;
    pairs.reserve(m_claudeRecords.size());
    for (const auto& r : std::as_const(m_claudeRecords)) pairs.append({r.date, r.tokens.sum()});
    snap.claudeBlock = currentBlock(pairs, now, zone);

    auto first = [&](AIAgentKind kind, auto test) -> const AgentAccountUsage* {
        for (const auto& a : std::as_const(snap.accounts))
            if (a.kind == kind && test(a)) return &a;
        return nullptr;
    };
    auto hasLimits = [](const AgentAccountUsage& a) { return !a.limits.isEmpty(); };
    auto hasPlan = [](const AgentAccountUsage& a) { return a.plan.has_value(); };
    for (const auto& a : std::as_const(snap.accounts)) snap.claudeLimitResetAt = earliest(snap.claudeLimitResetAt, a.limitResetAt);
    if (auto a = first(AIAgentKind::Claude, hasLimits)) snap.claudeLimits = a->limits;
    for (const auto& q : std::as_const(m_claudeQuotas))
        if (q.updatedAt && (!snap.claudeQuotaUpdatedAt || *q.updatedAt > *snap.claudeQuotaUpdatedAt))
            snap.claudeQuotaUpdatedAt = q.updatedAt;
    if (auto a = first(AIAgentKind::Codex, hasLimits)) snap.codexLimits = a->limits;
    if (auto a = first(AIAgentKind::Codex, hasPlan)) snap.codexPlan = a->plan;
    if (auto a = first(AIAgentKind::Gemini, hasLimits)) snap.geminiLimits = a->limits;
    if (auto a = first(AIAgentKind::Gemini, hasPlan)) snap.geminiPlan = a->plan;
    for (const auto& a : std::as_const(snap.accounts))
        if (a.kind == AIAgentKind::Gemini) snap.geminiConversationsToday += a.conversationsToday;

    for (const auto& f : std::as_const(m_files)) snap.foundLogs.insert(f.kind);
    if (!m_foundGemini.isEmpty()) snap.foundLogs.insert(AIAgentKind::Gemini);

    auto aliased = [&](const QString& id) { return aliases.value(id, id); };
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        const Session& s = it->session;
        if (!s.isWorking && s.lastActivity.msecsTo(now) >= kSessionShownSeconds * 1000) continue;
        snap.sessions.append(AgentSession{it.key(), it->kind, aliased(it->accountID), s.project, s.model, s.isWorking,
                                          s.turnStartedAt, s.lastActivity});
    }
    for (auto it = m_geminiConversations.constBegin(); it != m_geminiConversations.constEnd(); ++it) {
        if (!it->isWorking && it->lastModified.msecsTo(now) >= kSessionShownSeconds * 1000) continue;
        snap.sessions.append(AgentSession{it.key(), AIAgentKind::Gemini, aliased(it->accountID), it->project,
                                          std::nullopt, it->isWorking,
                                          it->isWorking ? it->lastUserInput : std::nullopt, it->lastModified});
    }
    std::stable_sort(snap.sessions.begin(), snap.sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) { return a.lastActivity > b.lastActivity; });

    for (const auto& f : std::as_const(m_files)) {
        if (!f.session.isWorking) continue;
        result.nextQuietCheck = earliest(result.nextQuietCheck,
                                         f.session.finishDeadline.value_or(f.session.lastActivity.addSecs(kIdleLimitSeconds)));
    }
    for (const auto& c : std::as_const(m_geminiConversations))
        if (c.isWorking) result.nextQuietCheck = earliest(result.nextQuietCheck, c.lastModified.addSecs(kIdleLimitSeconds));
    return result;
}

void AgentLogStore::refreshClaudeQuota(const QString& accountID, const QDateTime& now, bool force) {
    auto it = m_claudeQuotas.find(accountID);
    if (it == m_claudeQuotas.end()) return;
    ClaudeQuota& quota = *it;
    if (!force && quota.checkedAt && quota.checkedAt->msecsTo(now) < 10000) return;
    quota.checkedAt = now;
    const QFileInfo info(quota.configPath);
    const QDateTime modified = info.exists() ? info.lastModified().toUTC() : QDateTime();
    if (!modified.isValid() || (quota.fileDate && *quota.fileDate == modified)) return;
    quota.fileDate = modified;

    // Read-only, and never blocking on a fifo or device that carries the file's name: the store's
    // thread would hang, and with it the program's exit.
    const int fd = ::open(QFile::encodeName(quota.configPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    simdjson::dom::object root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(doc) || doc.get_object().get(root)) return;

    using namespace AgentJson;
    if (const auto account = objectAt(root, "oauthAccount")) {
        const auto email = string(*account, "emailAddress");
        if (email && !email->empty()) setAccountDetail(accountID, text(*email));
    }
    const auto cached = objectAt(root, "cachedUsageUtilization");
    const auto utilization = cached ? objectAt(*cached, "utilization") : std::nullopt;
    if (!utilization) return;
    const auto fetchedMs = number(*cached, "fetchedAtMs");
    const QDateTime observed = (fetchedMs ? fromEpochSeconds(*fetchedMs / 1000.0) : std::nullopt).value_or(now);
    QList<AgentRateLimit> limits;
    const std::pair<const char*, int> windows[] = {{"five_hour", 300}, {"seven_day", 10080}};
    for (const auto& [key, minutes] : windows) {
        const auto w = objectAt(*utilization, key);
        const auto used = w ? number(*w, "utilization") : std::nullopt;
        if (!used) continue;
        AgentRateLimit limit;
        limit.id = QString::fromLatin1(key);
        limit.windowMinutes = minutes;
        limit.usedPercent = *used;
        if (const auto resets = string(*w, "resets_at")) limit.resetsAt = parseDate(*resets);
        limit.observedAt = observed;
        limits.append(limit);
    }
    quota.limits = limits;
    quota.updatedAt = observed;
}
