/*
 * Turns limits and account counts into what the usage views show: percentages, tones, bilingual
 * texts and layout numbers. The functions keep no state, and those that depend on time take the
 * current moment as an argument. Tone and spoken text both start from the same rounded remaining
 * percentage, so they agree with each other. The second namespace decides how many accounts fit
 * and words the summaries of those at work.
 */
#include "agents/AgentQuotaStyle.h"

#include "core/Localization.h"

#include <QtMath>
#include <algorithm>

namespace AgentQuotaStyle {

double remainingFraction(const AgentRateLimit& limit) {
    return 1.0 - std::clamp(limit.usedPercent, 0.0, 100.0) / 100.0;
}

int remainingPercent(const AgentRateLimit& limit) {
    // Clamping comes before rounding, so the result stays within 0 to 100 even for out-of-range
    // input.
    return qRound(100.0 - std::clamp(limit.usedPercent, 0.0, 100.0));
}

QuotaTone tone(int remainingPercent) {
    if (remainingPercent <= 10) return QuotaTone::red;
    if (remainingPercent <= 30) return QuotaTone::orange;
    return QuotaTone::green;
}

// Judging the rounded value keeps the colour in step with the number: 89.6 used leaves 10.4, which
// rounds to 10 and is red.
QuotaTone tone(const AgentRateLimit& limit) { return tone(remainingPercent(limit)); }

QString limitName(const AgentRateLimit& limit) {
    // An explicit label wins over the window length; 300 minutes is five hours and 10080 is seven
    // days.
    if (limit.label) return *limit.label;
    if (limit.windowMinutes == 300) return locDirect(QStringLiteral("5 godz."), QStringLiteral("5-hour"));
    if (limit.windowMinutes == 10080) return locDirect(QStringLiteral("Tydzień"), QStringLiteral("Weekly"));
    return limit.title();
}

std::optional<double> timeRemainingFraction(const AgentRateLimit& limit, const QDateTime& now) {
    // A window below one minute would make the division below run by zero or a negative length.
    if (!limit.resetsAt || limit.windowMinutes < 1) return std::nullopt;
    const double seconds = double(now.msecsTo(*limit.resetsAt)) / 1000.0;
    // With a 300-minute window and a reset 90 minutes away this is 5400 / 18000 = 0.3. A reset
    // already passed gives 0, one further off than the window gives 1.
    return std::clamp(seconds / (double(limit.windowMinutes) * 60.0), 0.0, 1.0);
}

std::optional<QString> countdown(const std::optional<QDateTime>& resetsAt, const QDateTime& now) {
    if (!resetsAt) return std::nullopt;
    // Division drops the started minute, so 59 seconds left reads as 0 minutes; a reset in the
    // past also counts as 0.
    const qint64 minutes = std::max<qint64>(now.msecsTo(*resetsAt) / 60000, 0);
    const QString days = QString::number(minutes / 1440);
    // From a full day on, leftover minutes are dropped: 1530 minutes gives 1 day and 1 hour, while
    // 1439 still gives 23 hours and 59 minutes.
    if (minutes >= 1440) {
        const QString hours = QString::number((minutes % 1440) / 60);
        return locDirect(days + " d " + hours + " h", days + "d " + hours + "h");
    }
    if (minutes < 60) {
        const QString rest = QString::number(minutes);
        return locDirect(rest + " min", rest + "m");
    }
    const QString hours = QString::number(minutes / 60);
    const QString rest = QString::number(minutes % 60);
    return locDirect(hours + " h " + rest + " min", hours + "h " + rest + "m");
}

QString limitAccessibleText(const AgentRateLimit& limit) {
    const QString name = limitName(limit);
    const QString percent = QString::number(remainingPercent(limit));
    return locDirect(name + ": zostało " + percent + " procent", name + ": " + percent + " percent left");
}

QString ringAccessibleText(AIAgentKind kind, const QList<AgentRateLimit>& limits, bool working) {
    QStringList parts{AIAgentKinds::displayName(kind),
                      working ? locDirect(QStringLiteral("pracuje"), QStringLiteral("working"))
                              : locDirect(QStringLiteral("bezczynny"), QStringLiteral("idle"))};
    for (const AgentRateLimit& limit : limits) parts << limitAccessibleText(limit);
    return parts.join(QStringLiteral(", "));
}

QString fallback(const AgentAccountUsage& account) {
    switch (account.kind) {
    case AIAgentKind::Claude:
        return locDirect(QStringLiteral("Brak zapisanych limitów. Otwórz /usage w Claude Code, aby je odświeżyć."),
                         QStringLiteral("No cached limits. Open /usage in Claude Code to refresh them."));
    case AIAgentKind::Codex:
        return locDirect(QStringLiteral("Limity pojawią się po następnej odpowiedzi Codex."),
                         QStringLiteral("Limits appear after the next Codex reply."));
    case AIAgentKind::Gemini:
        break;
    }
    // Only the Gemini case leaves the switch by break; the other two have returned their own text.
    const QString count = QString::number(account.conversationsToday);
    return locDirect("Uruchom Antigravity na tym koncie, aby odczytać limity. Rozmowy dziś: " + count + ".",
                     "Run Antigravity on this account to read limits. Chats today: " + count + ".");
}

QString statusText(bool working, const std::optional<QString>& project) {
    if (!working) return locDirect(QStringLiteral("bezczynny"), QStringLiteral("idle"));
    // An empty project name is treated like a missing one, so the text does not end in a bare
    // separator.
    if (project && !project->isEmpty())
        return locDirect(QStringLiteral("pracuje \u00B7 "), QStringLiteral("working \u00B7 ")) + *project;
    return locDirect(QStringLiteral("pracuje"), QStringLiteral("working"));
}

}  // namespace AgentQuotaStyle

namespace AgentUsageLayout {

RingRow menuCard(int accounts) {
    if (accounts <= 6) return {std::max(accounts, 0), 0};
    // One place is given up for the "+N": 7 accounts become 5 rings and +2. The strip below keeps
    // all 8 places, so 9 become 8 and +1.
    return {5, accounts - 5};
}

bool menuCardShowsSummary(int accounts) { return accounts <= 4; }

RingRow ringStrip(int accounts) {
    if (accounts <= 8) return {std::max(accounts, 0), 0};
    return {8, accounts - 8};
}

namespace {
// The pointers refer to elements of the caller's list, so the result must not outlive that list or
// be used after it changes.
QList<const AgentAccountUsage*> working(const QList<AgentAccountUsage>& accounts, const AgentUsageSnapshot& snapshot) {
    QList<const AgentAccountUsage*> out;
    for (const AgentAccountUsage& a : accounts)
        if (snapshot.isWorking(a.id)) out << &a;
    return out;
}
}  // namespace

QString menuSummary(const QList<AgentAccountUsage>& accounts, const AgentUsageSnapshot& snapshot) {
    const auto busy = working(accounts, snapshot);
    if (busy.isEmpty()) return locDirect(QStringLiteral("Limity AI"), QStringLiteral("AI usage"));
    if (busy.size() == 1) return busy.first()->name + locDirect(QStringLiteral(" pracuje"), QStringLiteral(" working"));
    return locDirect(QStringLiteral("Pracuje: "), QStringLiteral("Working: ")) + QString::number(busy.size());
}

QString stripSummary(const QList<AgentAccountUsage>& accounts, const AgentUsageSnapshot& snapshot) {
    const auto busy = working(accounts, snapshot);
    if (busy.isEmpty()) return locDirect(QStringLiteral("Agenci bezczynni"), QStringLiteral("Agents idle"));
    if (busy.size() == 1)
        return busy.first()->name + locDirect(QStringLiteral(" pracuje"), QStringLiteral(" is working"));
    return locDirect(QStringLiteral("Pracuje: "), QStringLiteral("Working: ")) + QString::number(busy.size());
}

Paging menuPage(int accounts, int requestedPage) {
    Paging p;
    const int n = std::max(accounts, 0);
    // Rounds up: 7 accounts give (7 + 2) / 3 = 3 pages. No accounts still give one empty page,
    // which keeps the clamp below valid.
    p.pageCount = std::max(1, (n + kAccountsPerPage - 1) / kAccountsPerPage);
    p.current = std::clamp(requestedPage, 0, p.pageCount - 1);
    p.first = p.current * kAccountsPerPage;
    // The last page may be partly filled: with 7 accounts, page index 2 starts at 6 and shows
    // min(3, 1) = 1.
    p.shown = std::min(kAccountsPerPage, n - p.first);
    return p;
}

}  // namespace AgentUsageLayout
