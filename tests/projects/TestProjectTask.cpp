/*
 * Checks the value types behind a project's tasks without starting a process. One test covers the
 * commands' JSON in both directions, the next the dropping of blank commands and the way from a
 * kind to its field and raw string, and the last the texts a run shows. Those texts follow the
 * current language, so that test sets one before it reads them.
 */
#include "core/Localization.h"
#include "projects/ProjectTask.h"
#include "support/ScopedLanguage.h"
#include "support/JsonLiteral.h"

#include <QJsonObject>
#include <gtest/gtest.h>

TEST(ProjectTaskCommands, JsonWritesOnlySetCommandsAndReadsNullAsAbsent) {
    EXPECT_EQ((ProjectTaskCommands{"make", {}, {}}.toJson()), (QJsonObject{{"build", "make"}}));
    EXPECT_EQ(ProjectTaskCommands{}.toJson(), QJsonObject{});
    EXPECT_EQ(ProjectTaskCommands::fromJson({}), ProjectTaskCommands{});
    EXPECT_EQ(ProjectTaskCommands::fromJson(jsonValue(R"({"test":null,"lint":"x","other":1})").toObject()),
              (ProjectTaskCommands{std::nullopt, std::nullopt, "x"}));
    // A command of the wrong type fails the whole read with an empty optional; the null above only
    // leaves its command unset.
    EXPECT_FALSE(ProjectTaskCommands::fromJson(jsonValue(R"({"test":5})").toObject()));
}

TEST(ProjectTaskCommands, NormalizedDropsBlankCommandsOnlyAndKindsReachTheirField) {
    const ProjectTaskCommands commands{"   ", " npm test ", "\n"};
    EXPECT_EQ(commands.normalized(), (ProjectTaskCommands{std::nullopt, " npm test ", std::nullopt}));
    ProjectTaskCommands written;
    commandFor(written, ProjectTaskKind::lint) = "eslint";
    EXPECT_EQ(written, (ProjectTaskCommands{std::nullopt, std::nullopt, "eslint"}));
    QStringList raw;
    for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) {
        raw << ProjectTaskKinds::rawValue(kind);
        EXPECT_EQ(ProjectTaskKinds::fromRawValue(raw.last()), kind);
    }
    EXPECT_EQ(raw, (QStringList{"build", "test", "lint"}));
    EXPECT_FALSE(ProjectTaskKinds::fromRawValue("Build"));
}

TEST(ProjectTaskRun, OutcomeAndDuration) {
    ScopedLanguage english("en");
    ProjectTaskRun run;
    EXPECT_EQ(run.outcome(), "Waiting for result");
    run.phase = ProjectTaskPhase::cancelled;
    EXPECT_EQ(run.outcome(), "No command exit code");
    run.signal = 9;
    EXPECT_EQ(run.outcome(), "Signal: 9");
    // Signal 9 is still set here: an exit code wins over a signal, and a signal over the phase.
    run.exitCode = 0;
    EXPECT_EQ(run.outcome(), "Exit code: 0");
    EXPECT_EQ(ProjectTaskKinds::title(ProjectTaskKind::test), "Tests");
    EXPECT_EQ(ProjectTaskPhases::title(ProjectTaskPhase::failed), "Failed");

    // Below 60 the text keeps one decimal, so 59.96 reads 60.0 s and not a minute; from 60 on the
    // seconds lose their fraction, so 125.7 gives 2 min 5 s. Minutes are not folded into hours.
    const QList<QPair<std::optional<double>, std::optional<QString>>> durations{
        {std::nullopt, std::nullopt}, {4.24, "4.2 s"}, {59.96, "60.0 s"},
        {60, "1 min 0 s"},            {125.7, "2 min 5 s"}, {3661, "61 min 1 s"}};
    for (const auto& [elapsed, text] : durations) {
        run.elapsed = elapsed;
        EXPECT_EQ(run.duration(), text);
    }
    {
        ScopedLanguage polish("pl");
        run.elapsed = 4.24;
        EXPECT_EQ(run.duration(), "4,2 s");
        EXPECT_EQ(ProjectTaskKinds::title(ProjectTaskKind::build), "Budowanie");
        EXPECT_EQ(ProjectTaskKinds::title(ProjectTaskKind::lint), "Analiza kodu");
    }
    EXPECT_TRUE(ProjectTaskPhases::isActive(ProjectTaskPhase::cancelling));
    EXPECT_FALSE(ProjectTaskPhases::isActive(ProjectTaskPhase::succeeded));
}
