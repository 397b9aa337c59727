#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentRateLimit.h"
#include "agents/AgentUsageSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// How full a quota looks: the views map it to red, orange or the quota green.
enum class QuotaTone { red, orange, green };

// The display rules every usage view shares: what is left of a limit, its colour and name, the
// reset countdown and the spoken texts. Texts follow the interface language when made.
namespace AgentQuotaStyle {

// 1 − clamped used share: a negative use counts as nothing used, 100 or more as all used.
double remainingFraction(const AgentRateLimit& limit);
// The remaining share in whole percent, to the nearest.
int remainingPercent(const AgentRateLimit& limit);
// Decided in whole percent, so 70 % used is orange: red at 10 or below, orange at 30 or below.
QuotaTone tone(int remainingPercent);
QuotaTone tone(const AgentRateLimit& limit);
// The label, else "5-hour", "Weekly" or the limit's title.
QString limitName(const AgentRateLimit& limit);
// The share of the window still to run before its reset, 0…1; none without a reset or a window.
std::optional<double> timeRemainingFraction(const AgentRateLimit& limit, const QDateTime& now);
// "1 h 30 min" / "1h 30m", "1 d 0 h" / "1d 0h", "59 min" / "59m"; none without a reset time.
std::optional<QString> countdown(const std::optional<QDateTime>& resetsAt, const QDateTime& now);

// "5-hour: 40 percent left" / "5 godz.: zostało 40 procent".
QString limitAccessibleText(const AgentRateLimit& limit);
// "Codex, working, 5-hour: 40 percent left, Weekly: 82 percent left".
QString ringAccessibleText(AIAgentKind kind, const QList<AgentRateLimit>& limits, bool working);
// What to do to see an account's limits when none are known.
QString fallback(const AgentAccountUsage& account);
// "idle", "working" or "working · <project>".
QString statusText(bool working, const std::optional<QString>& project);

}  // namespace AgentQuotaStyle

// How many accounts the cards and pages show, and their working summaries.
namespace AgentUsageLayout {

struct RingRow {
    int shown = 0;  // rings drawn
    int more = 0;   // the "+N" after them; 0 shows none
    bool operator==(const RingRow&) const = default;
};
// The menu card: all of up to 6, otherwise 5 and "+N".
RingRow menuCard(int accounts);
// The card's visible summary is shown for up to 4 accounts.
bool menuCardShowsSummary(int accounts);
// The ring strip: up to 8 and "+N".
RingRow ringStrip(int accounts);

// "AI usage" / "<name> working" / "Working: N".
QString menuSummary(const QList<AgentAccountUsage>& accounts, const AgentUsageSnapshot& snapshot);
// "Agents idle" / "<name> is working" / "Working: N".
QString stripSummary(const QList<AgentAccountUsage>& accounts, const AgentUsageSnapshot& snapshot);

// The menu page's paging: three accounts a page.
struct Paging {
    int pageCount = 1;
    int current = 0;  // the requested page, clamped to the last one
    int first = 0;    // index of the first account shown
    int shown = 0;    // accounts shown on the page
    bool operator==(const Paging&) const = default;
};
constexpr int kAccountsPerPage = 3;
Paging menuPage(int accounts, int requestedPage);

}  // namespace AgentUsageLayout
