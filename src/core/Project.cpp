/*
 * Converts a project record to JSON and back, and works out which port, command and address apply
 * to it at the moment. Reading passes the fields through one reader and yields a project only if
 * that reader is still content at the end. Both directions spell out the same keys, so a renamed
 * key must change in both. A newly required key would make records stored earlier unreadable.
 */
#include "core/Project.h"

#include "core/JsonCoding.h"

namespace {

// No value here stands for a wrong type, which makes the whole project fail to load.
std::optional<ProjectTaskCommands> readTaskCommands(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return ProjectTaskCommands::fromJson(value.toObject());
}

} // namespace

std::optional<qint64> Project::effectivePort() const { return activePort ? activePort : port; }

QString Project::effectiveCommand() const {
    // Trimming serves only the test: "  " falls back to the detected command, while " npm start "
    // is returned with its spaces.
    if (customCommand && !customCommand->trimmed().isEmpty()) return *customCommand;
    return detectedCommand;
}

std::optional<QUrl> Project::localhostURL() const {
    const auto p = effectivePort();
    if (!p) return std::nullopt;
    return QUrl(QStringLiteral("http://localhost:") + QString::number(*p));
}

QJsonObject Project::toJson() const {
    using namespace JsonCoding;
    QJsonObject o{
        {QStringLiteral("id"), uuidToJson(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("path"), path},
        {QStringLiteral("detectedCommand"), detectedCommand},
        {QStringLiteral("envVars"), stringMapToJson(envVars)},
        {QStringLiteral("autoKillOnSleep"), autoKillOnSleep},
        {QStringLiteral("isFavorite"), isFavorite},
        {QStringLiteral("category"), category},
        {QStringLiteral("isRunning"), isRunning},
    };
    insertIfSet(o, QStringLiteral("port"), port);
    insertIfSet(o, QStringLiteral("customCommand"), customCommand);
    insertIfSet(o, QStringLiteral("folderBookmark"), folderBookmark, dataToJson);
    insertIfSet(o, QStringLiteral("taskCommands"), taskCommands,
                [](const ProjectTaskCommands& c) { return c.toJson(); });
    insertIfSet(o, QStringLiteral("editorApplicationPath"), editorApplicationPath);
    insertIfSet(o, QStringLiteral("activePid"), activePid);
    insertIfSet(o, QStringLiteral("activePort"), activePort);
    return o;
}

std::optional<Project> Project::fromJson(const QJsonObject& object) {
    using namespace JsonCoding;
    RecordReader in(object);
    Project p;
    in.required(QStringLiteral("id"), p.id, readUuid);
    in.required(QStringLiteral("name"), p.name, readString);
    in.required(QStringLiteral("path"), p.path, readString);
    in.optional(QStringLiteral("port"), p.port, readInt64);
    in.optional(QStringLiteral("customCommand"), p.customCommand, readString);
    in.required(QStringLiteral("detectedCommand"), p.detectedCommand, readString);
    in.required(QStringLiteral("envVars"), p.envVars, readStringMap);
    in.required(QStringLiteral("autoKillOnSleep"), p.autoKillOnSleep, readBool);
    in.required(QStringLiteral("isFavorite"), p.isFavorite, readBool);
    in.required(QStringLiteral("category"), p.category, readString);
    in.optional(QStringLiteral("folderBookmark"), p.folderBookmark, readData);
    in.optional(QStringLiteral("taskCommands"), p.taskCommands, readTaskCommands);
    in.optional(QStringLiteral("editorApplicationPath"), p.editorApplicationPath, readString);
    in.required(QStringLiteral("isRunning"), p.isRunning, readBool);
    in.optional(QStringLiteral("activePid"), p.activePid, readInt32);
    in.optional(QStringLiteral("activePort"), p.activePort, readInt64);
    // Checked once, after the last field: until then p may be only partly filled and must not be
    // handed out.
    if (!in.ok()) return std::nullopt;
    return p;
}
