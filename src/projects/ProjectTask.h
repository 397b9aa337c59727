#pragma once

#include "core/ProjectTaskCommands.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// Where one run of a task stands; never stored.
enum class ProjectTaskPhase { launching, running, cancelling, succeeded, failed, cancelled };

namespace ProjectTaskPhases {
QString rawValue(ProjectTaskPhase phase);
std::optional<ProjectTaskPhase> fromRawValue(const QString& raw);
// Launching, running and cancelling: the run still owns, or may own, a process.
bool isActive(ProjectTaskPhase phase);
QString title(ProjectTaskPhase phase);
}  // namespace ProjectTaskPhases

// One execution of a task command; kept in memory only.
struct ProjectTaskRun {
    QUuid id = QUuid::createUuid();
    QUuid projectID;
    QString projectName;
    ProjectTaskKind kind = ProjectTaskKind::build;
    QString command;  // as configured, untrimmed
    QDateTime startedAt = QDateTime::currentDateTimeUtc();
    ProjectTaskPhase phase = ProjectTaskPhase::launching;
    std::optional<QDateTime> finishedAt;
    std::optional<double> elapsed;  // seconds
    std::optional<qint32> exitCode;
    std::optional<qint32> signal;
    bool cancelRequested = false;
    QString log;
    bool logTruncated = false;
    bool logStreamClosed = false;
    bool folderAccessDenied = false;
    std::optional<QString> note;

    // One line: the exit code, the signal, or why there is none.
    QString outcome() const;
    // "4.2 s", "2 min 5 s"; absent without an elapsed time.
    std::optional<QString> duration() const;

    bool operator==(const ProjectTaskRun&) const = default;
};
