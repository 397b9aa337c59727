#include "core/ProjectTaskCommands.h"

#include "core/JsonCoding.h"

namespace {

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
    if (!in.ok()) return std::nullopt;
    return commands;
}
