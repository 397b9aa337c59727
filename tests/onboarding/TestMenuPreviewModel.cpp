#include "onboarding/MenuPreviewModel.h"
#include "onboarding/OnboardingModel.h"
#include "support/FakeAIAgentMonitor.h"
#include "support/FakeSSHManager.h"
#include "support/ScopedLanguage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using K = AIAgentKind;

AgentAccount account(const char* id, K kind) {
    AgentAccount a;
    a.id = QString::fromLatin1(id);
    a.kind = kind;
    return a;
}

SSHServer server(const char* name, bool pinned = false) { return fakeSSHServer(QString::fromLatin1(name), pinned); }

QStringList names(const QList<SSHServer>& servers) {
    QStringList out;
    for (const SSHServer& s : servers) out << s.name;
    return out;
}

TEST(MenuPreviewModel, AgentKindsFollowVisibleAccountsThenTheChosenKinds) {
    FakeAIAgentMonitor monitor;
    monitor.accounts = {account("claude:default", K::Claude), account("codex:default", K::Codex),
                        account("claude:work", K::Claude), account("gemini:default", K::Gemini)};
    struct Case {
        const char* name;
        bool enabled, inMenu;
        QSet<K> kinds;
        QStringList hidden;
        QList<K> expected;
    } cases[] = {
        {"watching off", false, true, {K::Claude}, {}, {}},
        {"usage card off", true, false, {K::Claude}, {}, {}},
        {"one entry per account, monitor order", true, true, {K::Claude, K::Gemini}, {}, {K::Claude, K::Claude, K::Gemini}},
        {"a chosen kind without accounts is not listed", true, true, {K::Claude, K::Codex}, {"codex:default"},
         {K::Claude, K::Claude}},
        {"all hidden: the chosen kinds in fixed order", true, true, {K::Gemini, K::Claude},
         {"claude:default", "claude:work", "gemini:default"}, {K::Claude, K::Gemini}},
        {"nothing chosen", true, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        monitor.config.hiddenAccounts = c.hidden;
        OnboardingChoices choices;
        choices.aiEnabled = c.enabled;
        choices.aiInMenu = c.inMenu;
        choices.aiKinds = c.kinds;
        EXPECT_EQ(MenuPreview::agentKinds(choices, &monitor), c.expected) << c.name;
    }
}

TEST(MenuPreviewModel, ServersPassedAndDrawn) {
    struct Case {
        const char* name;
        QList<SSHServer> servers;
        QStringList passed;
        QStringList drawn;
    } cases[] = {
        {"none", {}, {}, {}},
        {"three", {server("a"), server("b"), server("c")}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"five, none pinned", {server("a"), server("b"), server("c"), server("d"), server("e")}, {"a", "b", "c"},
         {"a", "b", "c"}},
        {"one pinned", {server("a"), server("b"), server("c"), server("d", true), server("e")}, {"d"}, {"d"}},
        {"five pinned: all passed, three drawn",
         {server("a", true), server("b", true), server("c", true), server("d", true), server("e", true)},
         {"a", "b", "c", "d", "e"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        const QList<SSHServer> passed = MenuPreview::servers(c.servers);
        EXPECT_EQ(names(passed), c.passed) << c.name;
        EXPECT_EQ(names(MenuPreview::visibleServers(passed)), c.drawn) << c.name;
    }
    MenuPreviewInput in;
    in.sshServers = {server("a")};
    in.configuration.sshServers = false;
    EXPECT_FALSE(MenuPreview::showsServerCard(in));
    in.configuration.sshServers = true;
    EXPECT_TRUE(MenuPreview::showsServerCard(in));
    in.sshServers.clear();
    EXPECT_FALSE(MenuPreview::showsServerCard(in));
}

TEST(MenuPreviewModel, GaugeToneAndTrim) {
    struct Case {
        int value;
        MenuPreview::Tone tone;
        double trim;
    } cases[] = {
        {74, MenuPreview::Tone::green, 0.74}, {75, MenuPreview::Tone::yellow, 0.75}, {89, MenuPreview::Tone::yellow, 0.89},
        {90, MenuPreview::Tone::red, 0.90},   {120, MenuPreview::Tone::red, 1.0},    {-5, MenuPreview::Tone::green, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuPreview::gaugeTone(c.value), c.tone) << c.value;
        EXPECT_DOUBLE_EQ(MenuPreview::gaugeTrim(c.value), c.trim) << c.value;
    }
}

TEST(MenuPreviewModel, GaugeValuesOnlyFromCollectedFigures) {
    SystemMetrics m;
    m.cpuPercent = 12;
    m.ramPhysicalPercent = 80;
    m.diskPercent = 95;
    struct Case {
        const char* name;
        bool monitoring, stats, collect;
        std::optional<SystemMetrics> metrics;
        bool gauges;
        QList<std::optional<int>> values;
    } cases[] = {
        {"live", true, true, true, m, true, {12, 80, 95}},
        {"not collected", true, true, false, m, true, {std::nullopt, std::nullopt, std::nullopt}},
        {"no figures", true, true, true, std::nullopt, true, {std::nullopt, std::nullopt, std::nullopt}},
        {"statistics off", true, false, true, m, false, {}},
        {"section off", false, true, true, m, false, {}},
    };
    for (const Case& c : cases) {
        MenuPreviewInput in;
        in.configuration.systemMonitoring = c.monitoring;
        in.showSystemStats = c.stats;
        in.collectSystemMetrics = c.collect;
        in.metrics = c.metrics;
        EXPECT_EQ(MenuPreview::showsGauges(in), c.gauges) << c.name;
        if (!c.gauges) continue;
        QList<std::optional<int>> values;
        for (const MenuPreview::Gauge& g : MenuPreview::gauges(in)) values << g.value;
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST(MenuPreviewModel, FeatureRowsInBothLanguages) {
    MenuPreviewInput in;
    in.showSystemStats = false;
    in.configuration.clipboardHistory = false;
    {
        ScopedLanguage english("en");
        QStringList titles;
        QList<bool> on;
        for (const MenuPreview::Row& r : MenuPreview::rows(in)) titles << r.title, on << r.on;
        EXPECT_EQ(titles, (QStringList{"System Monitoring", "Window Management", "Keyboard Cleaning", "Quit Protection",
                                       "Keep Awake"}));
        // Monitoring without statistics shows its switch off.
        EXPECT_EQ(on, (QList<bool>{false, true, false, true, false}));
    }
    ScopedLanguage polish("pl");
    EXPECT_EQ(MenuPreview::rows(in).at(3).title, QString::fromUtf8("Ochrona Ctrl+Q"));
    in.configuration = MiniMenuConfiguration{false, false, false, false, false, false, false, false, false};
    EXPECT_TRUE(MenuPreview::rows(in).isEmpty());
    EXPECT_EQ(MenuPreview::agentStrip({K::Codex}).workingText, "Codex pracuje");
}

TEST(MenuPreviewModel, AgentStrip) {
    ScopedLanguage english("en");
    struct Case {
        QList<K> kinds;
        int visible, more;
        QString working;
    } cases[] = {
        {{}, 0, 0, ""},
        {{K::Claude}, 1, 0, "Claude Code working"},
        {{K::Gemini, K::Claude, K::Claude, K::Codex}, 4, 0, "Gemini working"},
        {{K::Claude, K::Claude, K::Codex, K::Codex, K::Gemini}, 5, 0, ""},
        {{K::Claude, K::Claude, K::Codex, K::Codex, K::Gemini, K::Gemini}, 6, 0, ""},
        {{K::Claude, K::Claude, K::Codex, K::Codex, K::Gemini, K::Gemini, K::Claude}, 5, 2, ""},
    };
    for (const Case& c : cases) {
        const MenuPreview::AgentStrip strip = MenuPreview::agentStrip(c.kinds);
        EXPECT_EQ(strip.visible.size(), c.visible) << c.kinds.size();
        EXPECT_EQ(strip.visible, c.kinds.mid(0, c.visible));
        EXPECT_EQ(strip.more, c.more) << c.kinds.size();
        EXPECT_EQ(strip.workingText, c.working) << c.kinds.size();
    }
    const QList<AgentRateLimit> codex = MenuPreview::sampleLimits(K::Codex);
    ASSERT_EQ(codex.size(), 2);
    EXPECT_EQ(codex[0].windowMinutes, 300);
    EXPECT_EQ(codex[0].usedPercent, 12);
    EXPECT_EQ(codex[1].windowMinutes, 10080);
    EXPECT_EQ(codex[1].usedPercent, 40);
    EXPECT_EQ(MenuPreview::sampleLimits(K::Gemini)[1].usedPercent, 18);
}

}  // namespace
