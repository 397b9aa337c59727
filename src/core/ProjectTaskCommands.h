#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct LocalizedText;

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

// The three tasks a project may carry; the stored raw value names each.
enum class ProjectTaskKind { build, test, lint };

namespace ProjectTaskKinds {
QList<ProjectTaskKind> allCases();  // build, test, lint: the order of every loop over the kinds
QString rawValue(ProjectTaskKind kind);
std::optional<ProjectTaskKind> fromRawValue(const QString& raw);
QString title(ProjectTaskKind kind);
LocalizedText titleText(ProjectTaskKind kind);  // both wordings, for messages kept over a switch
}  // namespace ProjectTaskKinds

// The command of one kind, read and written by kind.
std::optional<QString>& commandFor(ProjectTaskCommands& commands, ProjectTaskKind kind);
const std::optional<QString>& commandFor(const ProjectTaskCommands& commands, ProjectTaskKind kind);
