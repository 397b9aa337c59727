// The shared display rules of the usage views: quota colour, countdown, limit names, the spoken
// texts, how many rings the cards draw and the menu page's paging.
#include "agents/AgentQuotaStyle.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

// A fixed time that the tests pass in as the present, so no result depends on the real clock.
const QDateTime kStyleNow(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC);

// The window is in minutes and used is a percentage. The id is built from the window, so
// limit(300, 60) has the id "l300", and two limits with the same window share an id.
AgentRateLimit limit(int window, double used, std::optional<QDateTime> resets = std::nullopt,
                     std::optional<QString> label = std::nullopt) {
    return AgentRateLimit{"l" + QString::number(window), window, used, resets, kStyleNow, label};
}

AgentAccountUsage account(const QString& id, const QString& name) {
    AgentAccountUsage a;
    a.id = id;
    a.name = name;
    return a;
}

// Adds one working session for each id given, keeping repeats, so a test can give one account
// several sessions.
AgentUsageSnapshot workingOn(const QStringList& ids) {
    AgentUsageSnapshot s;
    for (const QString& id : ids) {
        AgentSession session;
        session.accountID = id;
        session.isWorking = true;
        s.sessions << session;
    }
    return s;
}

TEST(AgentQuotaStyle, ColourIsDecidedInWholePercent) {
    struct Case {
        double used;
        int remaining;
        QuotaTone tone;
    };
    // The colour follows the rounded percentage, so it agrees with the number shown. With 69.6
    // used, 30.4 is left, which becomes 30 and turns orange, while 31 is still green. Likewise
    // 89.4 leaves 11 and stays orange, but 89.6 leaves 10 and is red. Use below 0 or above 100 is
    // clamped, giving 100 or 0 left.
    const Case cases[] = {
        {-20, 100, QuotaTone::green}, {0, 100, QuotaTone::green},   {69, 31, QuotaTone::green},
        {69.6, 30, QuotaTone::orange}, {70, 30, QuotaTone::orange}, {89.4, 11, QuotaTone::orange},
        {89.6, 10, QuotaTone::red},   {90, 10, QuotaTone::red},     {100, 0, QuotaTone::red},
        {140, 0, QuotaTone::red},
    };
    for (const Case& c : cases) {
        const AgentRateLimit l = limit(300, c.used);
        EXPECT_EQ(AgentQuotaStyle::remainingPercent(l), c.remaining) << c.used;
        EXPECT_EQ(AgentQuotaStyle::tone(l), c.tone) << c.used;
    }
    // The fraction is clamped in the same way, so a ring drawn from it stays between empty and
    // full.
    EXPECT_DOUBLE_EQ(AgentQuotaStyle::remainingFraction(limit(300, -5)), 1.0);
    EXPECT_DOUBLE_EQ(AgentQuotaStyle::remainingFraction(limit(300, 250)), 0.0);
}

TEST(AgentQuotaStyle, Countdown) {
    struct Case {
        qint64 seconds;
        const char* pl;
        const char* en;
    };
    // Seconds are cut off, not rounded: 59 min 54 s gives 59 min. A time already past gives 0 min.
    // From 1440 minutes on, the text changes to days and hours and drops the minutes, so 8 days
    // and 150 minutes become 8 d 2 h.
    const Case cases[] = {
        {-600, "0 min", "0m"},        {0, "0 min", "0m"},           {59 * 60 + 54, "59 min", "59m"},
        {3600, "1 h 0 min", "1h 0m"}, {90 * 60, "1 h 30 min", "1h 30m"}, {1440 * 60 - 1, "23 h 59 min", "23h 59m"},
        {1440 * 60, "1 d 0 h", "1d 0h"}, {1500 * 60, "1 d 1 h", "1d 1h"}, {8 * 1440 * 60 + 150 * 60, "8 d 2 h", "8d 2h"},
    };
    for (const char* language : {"pl", "en"}) {
        // Made anew in each round, so one language is given up before the next is set.
        ScopedLanguage scoped(language);
        for (const Case& c : cases)
            EXPECT_EQ(AgentQuotaStyle::countdown(kStyleNow.addSecs(c.seconds), kStyleNow),
                      QString::fromUtf8(QByteArray(language) == "pl" ? c.pl : c.en))
                << c.seconds;
        // With no known reset there is no text at all, which differs from the "0m" of a reset that
        // has passed.
        EXPECT_EQ(AgentQuotaStyle::countdown(std::nullopt, kStyleNow), std::nullopt);
    }
}

TEST(AgentQuotaStyle, TimeLeftInTheWindow) {
    // Half is left because 150 of the window's 300 minutes remain. A reset in the past gives 0,
    // and one further off than the window is long gives 1.
    EXPECT_DOUBLE_EQ(*AgentQuotaStyle::timeRemainingFraction(limit(300, 0, kStyleNow.addSecs(150 * 60)), kStyleNow), 0.5);
    EXPECT_DOUBLE_EQ(*AgentQuotaStyle::timeRemainingFraction(limit(300, 0, kStyleNow.addSecs(-60)), kStyleNow), 0.0);
    EXPECT_DOUBLE_EQ(*AgentQuotaStyle::timeRemainingFraction(limit(300, 0, kStyleNow.addDays(2)), kStyleNow), 1.0);
    // A window of zero length has no fraction, as there is nothing to divide by. A missing reset
    // time gives no value either.
    EXPECT_EQ(AgentQuotaStyle::timeRemainingFraction(limit(0, 0, kStyleNow.addSecs(60)), kStyleNow), std::nullopt);
    EXPECT_EQ(AgentQuotaStyle::timeRemainingFraction(limit(300, 0), kStyleNow), std::nullopt);
}

TEST(AgentQuotaStyle, NamesAndSpokenTexts) {
    ScopedLanguage en("en");
    EXPECT_EQ(AgentQuotaStyle::limitName(limit(300, 0)), "5-hour");
    EXPECT_EQ(AgentQuotaStyle::limitName(limit(10080, 0)), "Weekly");
    EXPECT_EQ(AgentQuotaStyle::limitName(limit(1440 * 30, 0)), "30 days");
    // A limit's own label takes precedence over the name derived from its window.
    EXPECT_EQ(AgentQuotaStyle::limitName(limit(300, 0, std::nullopt, QString("Gemini Pro"))), "Gemini Pro");
    // The spoken figures are what is left, not what is used: 60 used is read as 40 percent, and 18
    // as 82.
    EXPECT_EQ(AgentQuotaStyle::ringAccessibleText(AIAgentKind::Codex, {limit(300, 60), limit(10080, 18)}, true),
              "Codex, working, 5-hour: 40 percent left, Weekly: 82 percent left");
    EXPECT_EQ(AgentQuotaStyle::ringAccessibleText(AIAgentKind::Claude, {limit(300, -3)}, false),
              "Claude Code, idle, 5-hour: 100 percent left");

    AgentAccountUsage gemini = account("gemini:default", "Antigravity");
    gemini.kind = AIAgentKind::Gemini;
    gemini.conversationsToday = 3;
    EXPECT_EQ(AgentQuotaStyle::fallback(gemini), "Run Antigravity on this account to read limits. Chats today: 3.");
    // An empty project name leaves out the separator too, and an idle agent's project is not
    // mentioned at all.
    EXPECT_EQ(AgentQuotaStyle::statusText(true, QString()), "working");
    EXPECT_EQ(AgentQuotaStyle::statusText(true, QString("shop-api")), QString::fromUtf8("working \u00B7 shop-api"));
    EXPECT_EQ(AgentQuotaStyle::statusText(false, QString("shop-api")), "idle");

    // Takes over from the English set above until the test ends, so English texts must be checked
    // before this line.
    ScopedLanguage pl("pl");
    EXPECT_EQ(AgentQuotaStyle::limitAccessibleText(limit(300, 60)), QString::fromUtf8("5 godz.: zostało 40 procent"));
}

TEST(AgentUsageLayout, RingsAndMoreOfTheCardAndTheStrip) {
    using AgentUsageLayout::RingRow;
    struct Case {
        int accounts;
        RingRow card;
        bool cardSummary;
        RingRow strip;
    };
    // Each pair holds the rings drawn and the accounts left over, and adds up to the number of
    // accounts. The card draws up to 6, but from 7 on it draws 5 and counts the rest, so 7 gives 5
    // and 2. The strip draws up to 8 and then counts, so 9 gives 8 and 1. The card's summary is
    // shown for at most 4 accounts.
    const Case cases[] = {
        {0, {0, 0}, true, {0, 0}},   {4, {4, 0}, true, {4, 0}},   {5, {5, 0}, false, {5, 0}},
        {6, {6, 0}, false, {6, 0}},  {7, {5, 2}, false, {7, 0}},  {8, {5, 3}, false, {8, 0}},
        {9, {5, 4}, false, {8, 1}},  {10, {5, 5}, false, {8, 2}}, {12, {5, 7}, false, {8, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentUsageLayout::menuCard(c.accounts), c.card) << c.accounts;
        EXPECT_EQ(AgentUsageLayout::menuCardShowsSummary(c.accounts), c.cardSummary) << c.accounts;
        EXPECT_EQ(AgentUsageLayout::ringStrip(c.accounts), c.strip) << c.accounts;
    }
}

TEST(AgentUsageLayout, SummariesCountEveryAccount) {
    ScopedLanguage en("en");
    QList<AgentAccountUsage> accounts;
    for (int i = 0; i < 10; ++i) accounts << account("a" + QString::number(i), "Account " + QString::number(i));
    EXPECT_EQ(AgentUsageLayout::menuSummary(accounts, {}), "AI usage");
    EXPECT_EQ(AgentUsageLayout::stripSummary(accounts, {}), "Agents idle");
    // The one working account lies beyond the rings drawn.
    EXPECT_EQ(AgentUsageLayout::menuSummary(accounts, workingOn({"a9"})), "Account 9 working");
    EXPECT_EQ(AgentUsageLayout::stripSummary(accounts, workingOn({"a9"})), "Account 9 is working");
    // Accounts are counted, not sessions: a1 has two sessions here, yet the result is 2. A single
    // working account is named instead of counted.
    EXPECT_EQ(AgentUsageLayout::menuSummary(accounts, workingOn({"a1", "a9", "a1"})), "Working: 2");
    EXPECT_EQ(AgentUsageLayout::stripSummary(accounts, workingOn({"a1", "a9"})), "Working: 2");
    // A session of an account not listed counts for nothing.
    EXPECT_EQ(AgentUsageLayout::stripSummary(accounts, workingOn({"gone"})), "Agents idle");

    ScopedLanguage pl("pl");
    EXPECT_EQ(AgentUsageLayout::menuSummary(accounts, workingOn({"a2"})), "Account 2 pracuje");
    EXPECT_EQ(AgentUsageLayout::stripSummary(accounts, {}), "Agenci bezczynni");
}

TEST(AgentUsageLayout, MenuPagingShowsThreeAndClampsThePage) {
    using AgentUsageLayout::Paging;
    struct Case {
        int accounts;
        int requested;
        Paging paging;
    };
    // The four numbers are the page count, the page shown, the index of its first account and how
    // many it holds. Ten accounts make 4 pages, and page 3 starts at index 9 with 1 account. A
    // request out of range goes to the nearest page: 7 becomes 1 with four accounts, and -1
    // becomes 0. With no accounts there is still one page, an empty one.
    const Case cases[] = {
        {0, 0, {1, 0, 0, 0}},  {3, 0, {1, 0, 0, 3}},  {3, 1, {1, 0, 0, 3}},  {4, 0, {2, 0, 0, 3}},
        {4, 1, {2, 1, 3, 1}},  {4, 7, {2, 1, 3, 1}},  {7, 2, {3, 2, 6, 1}},  {9, 2, {3, 2, 6, 3}},
        {10, 3, {4, 3, 9, 1}}, {10, -1, {4, 0, 0, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentUsageLayout::menuPage(c.accounts, c.requested), c.paging) << c.accounts << " " << c.requested;
}

}  // namespace
