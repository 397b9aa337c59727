#pragma once

#include "core/ProjectTaskCommands.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// One registered project folder: how its server starts and, at run time, whether a listener of
// it was matched at the last scan. Stored as one element of projects.json.
struct Project {
    QUuid id;
    QString name;
    QString path; // absolute folder path
    std::optional<qint64> port;
    std::optional<QString> customCommand;
    QString detectedCommand;
    QMap<QString, QString> envVars;
    bool autoKillOnSleep = false;
    bool isFavorite = false;
    QString category;
    std::optional<QByteArray> folderBookmark;
    std::optional<ProjectTaskCommands> taskCommands;
    std::optional<QString> editorApplicationPath;
    // Run-time state, stored too; the first scan after start replaces it.
    bool isRunning = false;
    std::optional<qint32> activePid;
    std::optional<qint64> activePort;

    // activePort, else port.
    std::optional<qint64> effectivePort() const;
    // The custom command, untrimmed, unless it is blank; else the detected one.
    QString effectiveCommand() const;
    // http://localhost:<effectivePort>
    std::optional<QUrl> localhostURL() const;

    // Required keys always, optional ones only when set.
    QJsonObject toJson() const;
    // Strict: no value when a required key is missing or null or any value has the wrong type.
    // One bad record fails alone, so a list reader can skip it.
    static std::optional<Project> fromJson(const QJsonObject& object);

    bool operator==(const Project&) const = default;
};
