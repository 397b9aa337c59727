#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A project's build, test and lint commands; each absent when the project has none.
struct ProjectTaskCommands {
    std::optional<QString> build;
    std::optional<QString> test;
    std::optional<QString> lint;

    // A copy in which every command that is blank after trimming is absent.
    ProjectTaskCommands normalized() const;

    QJsonObject toJson() const; // only the commands that are set
    // Missing or null keys read as absent; a value that is not a string fails.
    static std::optional<ProjectTaskCommands> fromJson(const QJsonObject& object);

    bool operator==(const ProjectTaskCommands&) const = default;
};
