/*
 * Holds the table and the switches that tie a project's three tasks to their stored names, their
 * two wordings and their fields. Commands go out through toJson and come back through fromJson,
 * which accepts a record whole or not at all. Blank commands are dropped only by normalized;
 * writing and reading do not call it.
 */
#include "core/ProjectTaskCommands.h"

#include "core/JsonCoding.h"
#include "core/LocalizedText.h"
#include "core/RawValueTable.h"

namespace {

constexpr auto kTaskKinds = rawValueTable<ProjectTaskKind>(
    {{ProjectTaskKind::build, "build"}, {ProjectTaskKind::test, "test"}, {ProjectTaskKind::lint, "lint"}});

// Trims only for the test: "  " becomes absent, while " npm test " comes back with its spaces.
std::optional<QString> nonBlank(const std::optional<QString>& command) {
    if (!command || command->trimmed().isEmpty()) return std::nullopt;
    return command;
}

} // namespace

ProjectTaskCommands ProjectTaskCommands::normalized() const {
    return {nonBlank(build), nonBlank(test), nonBlank(lint)};
}

QJsonObject ProjectTaskCommands::toJson() const {
    QJsonObject object;
    JsonCoding::insertIfSet(object, QStringLiteral("build"), build);
    JsonCoding::insertIfSet(object, QStringLiteral("test"), test);
    JsonCoding::insertIfSet(object, QStringLiteral("lint"), lint);
    return object;
}

std::optional<ProjectTaskCommands> ProjectTaskCommands::fromJson(const QJsonObject& object) {
    JsonCoding::RecordReader in(object);
    ProjectTaskCommands commands;
    in.optional(QStringLiteral("build"), commands.build, JsonCoding::readString);
    in.optional(QStringLiteral("test"), commands.test, JsonCoding::readString);
    in.optional(QStringLiteral("lint"), commands.lint, JsonCoding::readString);
    // One unreadable value loses the whole record: a number under "test" discards a good "build"
    // too.
    if (!in.ok()) return std::nullopt;
    return commands;
}

QList<ProjectTaskKind> ProjectTaskKinds::allCases() {
    // Written out apart from kTaskKinds, so a new kind must be added to both, and to the switches
    // below.
    return {ProjectTaskKind::build, ProjectTaskKind::test, ProjectTaskKind::lint};
}

QString ProjectTaskKinds::rawValue(ProjectTaskKind kind) { return kTaskKinds.raw(kind); }

std::optional<ProjectTaskKind> ProjectTaskKinds::fromRawValue(const QString& raw) { return kTaskKinds.parse(raw); }

QString ProjectTaskKinds::title(ProjectTaskKind kind) { return titleText(kind).current(); }

LocalizedText ProjectTaskKinds::titleText(ProjectTaskKind kind) {
    switch (kind) {
    case ProjectTaskKind::build: return {QStringLiteral("Budowanie"), QStringLiteral("Build")};
    case ProjectTaskKind::test: return {QStringLiteral("Testy"), QStringLiteral("Tests")};
    case ProjectTaskKind::lint: return {QStringLiteral("Analiza kodu"), QStringLiteral("Lint")};
    }
    return {};
}

std::optional<QString>& commandFor(ProjectTaskCommands& commands, ProjectTaskKind kind) {
    switch (kind) {
    case ProjectTaskKind::test: return commands.test;
    case ProjectTaskKind::lint: return commands.lint;
    // Build leaves the switch for the last return, so a reference to a field comes back whatever
    // the kind.
    case ProjectTaskKind::build: break;
    }
    return commands.build;
}

const std::optional<QString>& commandFor(const ProjectTaskCommands& commands, ProjectTaskKind kind) {
    // The cast selects the overload above; without it this function would call itself. Nothing is
    // written, and the result is const again.
    return commandFor(const_cast<ProjectTaskCommands&>(commands), kind);
}
