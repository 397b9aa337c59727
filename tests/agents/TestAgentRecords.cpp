/*
 * Pins down the small value types and text formatting behind the agent read-out, comparing fixed
 * inputs with literal results. JSON records must come back equal from their own output and are
 * refused whole when a key or the kind does not fit. Titles, durations, token counts and times are
 * checked where the wording changes. Language-dependent text is produced while a scoped language
 * object is alive, so that object has to be built before the formatter is called.
 */
#include "AgentLanguage.h"
#include "agents/AgentAccount.h"
#include "core/DisplayFormat.h"
#include "agents/AgentUsageSnapshot.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(AIAgentKind, RawValuesRoundTripAndUnknownFails) {
    for (AIAgentKind kind : AIAgentKinds::allCases())
        EXPECT_EQ(AIAgentKinds::fromRawValue(AIAgentKinds::rawValue(kind)), kind);
    EXPECT_EQ(AIAgentKinds::allCases(), (QList<AIAgentKind>{AIAgentKind::Claude, AIAgentKind::Codex, AIAgentKind::Gemini}));
    EXPECT_EQ(AIAgentKinds::displayName(AIAgentKind::Claude), "Claude Code");
    EXPECT_EQ(AIAgentKinds::fromRawValue("Claude"), std::nullopt);
}

TEST(AgentRecordsJson, TokensNeedAllFourKeysAndAccountConfigsAKnownKind) {
    const AgentTokens t{1, 2, 3, 4};
    EXPECT_EQ(AgentTokens::fromJson(t.toJson()), t);
    QJsonObject missing = t.toJson();
    // With one key gone the whole record is refused; reading the absent count as 0 would
    // understate usage without a sign.
    missing.remove("cacheWrite");
    EXPECT_EQ(AgentTokens::fromJson(missing), std::nullopt);

    const AgentAccountConfig c{AIAgentKind::Codex, "/home/dev/.codex-work"};
    EXPECT_EQ(AgentAccountConfig::fromJson(c.toJson()), c);
    EXPECT_EQ(AgentAccountConfig::fromJson(QJsonObject{{"kind", "cursor"}, {"path", "/x"}}), std::nullopt);
    EXPECT_EQ(AgentAccountConfig::fromJson(QJsonObject{{"kind", "codex"}}), std::nullopt);
}

TEST(AgentRateLimitTitle, FollowsTheWindowLengthInBothLanguages) {
    struct Case { int minutes; std::optional<QString> label; const char* pl; const char* en; };
    // A label wins even over the exact week of 10080 minutes. Without one, zero and below give the
    // bare word, less than a day gives whole hours cut down but at least 1 (1439 / 60 gives 23),
    // and longer windows give whole days, so 10079 is 6 days. Exactly 10080 is a week; one minute
    // more is 7 days.
    const Case cases[] = {
        {10080, QString("Gemini Pro"), "Gemini Pro", "Gemini Pro"},
        {0, {}, "Limit", "Limit"},
        {-5, {}, "Limit", "Limit"},
        {30, {}, "1 h", "1 h"},
        {59, {}, "1 h", "1 h"},
        {60, {}, "1 h", "1 h"},
        {119, {}, "1 h", "1 h"},
        {300, {}, "5 h", "5 h"},
        {1439, {}, "23 h", "23 h"},
        {1440, {}, "1 dni", "1 days"},
        {10079, {}, "6 dni", "6 days"},
        {10080, {}, "Tydzień", "Week"},
        {10081, {}, "7 dni", "7 days"},
        {43200, {}, "30 dni", "30 days"},
    };
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        ScopedAppLanguage scoped(language);
        for (const auto& c : cases) {
            AgentRateLimit limit;
            limit.windowMinutes = c.minutes;
            limit.label = c.label;
            EXPECT_EQ(limit.title(), QString::fromUtf8(language == AppLanguage::Polish ? c.pl : c.en)) << c.minutes;
        }
    }
}

TEST(DisplayFormat, DurationRoundsHalvesUpAndDropsSecondsPastAnHour) {
    // Rounding to whole seconds comes before the split into units: 59.5 becomes 60 and so 1 min 0
    // s. Negative input is held at 0, and hours do not roll over into days, so 90061 s is 25 h 1
    // min.
    const std::pair<double, const char*> cases[] = {
        {0, "0 s"}, {45, "45 s"}, {-3, "0 s"}, {59.4, "59 s"}, {59.5, "1 min 0 s"}, {252, "4 min 12 s"},
        {3599.4, "59 min 59 s"}, {3599.5, "1 h 0 min"}, {3600, "1 h 0 min"}, {3725, "1 h 2 min"}, {90061, "25 h 1 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DisplayFormat::duration(seconds), text) << seconds;
}

TEST(DisplayFormat, TokensAreCompactInTheInterfaceLanguage) {
    // One decimal is kept below ten units and dropped when zero; the unit follows the rounded
    // value, so 999999 is 1M and not 1000K.
    const std::tuple<qint64, const char*, const char*> cases[] = {
        {0, "0", "0"},           {999, "999", "999"},           {1000, "1K", "1 tys."},
        {1234, "1.2K", "1,2 tys."}, {12345, "12K", "12 tys."},  {123456, "123K", "123 tys."},
        {999999, "1M", "1 mln"},  {3400000, "3.4M", "3,4 mln"}, {2500000000, "2.5B", "2,5 mld"},
        {-1500, "-1.5K", "-1,5 tys."},
    };
    {
        ScopedAppLanguage english(AppLanguage::English);
        for (const auto& [n, en, pl] : cases) EXPECT_EQ(DisplayFormat::tokens(n), en) << n;
    }
    ScopedAppLanguage polish(AppLanguage::Polish);
    for (const auto& [n, en, pl] : cases) EXPECT_EQ(DisplayFormat::tokens(n), QString::fromUtf8(pl)) << n;
}

TEST(DisplayFormat, TimeLeavesOutTheDateOnlyForToday) {
    ScopedAppLanguage english(AppLanguage::English);
    const QTimeZone zone("Europe/Warsaw");
    const QDateTime now(QDate(2026, 3, 29), QTime(14, 30), zone);
    const QString today = DisplayFormat::time(QDateTime(QDate(2026, 3, 29), QTime(0, 5), zone), now, zone);
    // 23:59 is less than a day before now, yet it gets a date: the calendar day in the zone
    // decides, not the hours gone by.
    const QString yesterday = DisplayFormat::time(QDateTime(QDate(2026, 3, 28), QTime(23, 59), zone), now, zone);
    EXPECT_FALSE(today.contains("Mar")) << today.toStdString();
    EXPECT_TRUE(today.contains("12:05")) << today.toStdString();
    EXPECT_TRUE(yesterday.contains("Mar 28, 2026")) << yesterday.toStdString();
    EXPECT_TRUE(yesterday.contains("11:59")) << yesterday.toStdString();
}

TEST(AgentUsageSnapshot, WorkingProjectIsTheFirstWorkingSessionOfTheAccount) {
    AgentUsageSnapshot s;
    auto session = [](QString account, QString project, bool working) {
        AgentSession x;
        x.accountID = account;
        x.project = project;
        x.isWorking = working;
        return x;
    };
    // The idle session stands first and a second working one follows, so neither the account's
    // first session nor its last working one would pass.
    s.sessions = {session("a", "idle", false), session("a", "first", true), session("a", "second", true),
                  session("b", "other", false)};
    EXPECT_EQ(s.workingProject("a"), "first");
    EXPECT_TRUE(s.isWorking("a"));
    EXPECT_EQ(s.workingProject("b"), std::nullopt);
    EXPECT_FALSE(s.isWorking("b"));
    EXPECT_FALSE(s.isWorking("nobody"));
    EXPECT_EQ(AgentUsageSnapshot{}, AgentUsageSnapshot{});
}
