#pragma once

#include "core/ProjectTaskCommands.h"

#include <QMap>
#include <QString>
#include <optional>

// Guesses from a project folder what is needed to run it: the variables of its .env files, the
// port of its development server, the command that starts it, the package manager, the Python
// runner and the build, test and lint commands. Only reads files; never fails (each question has
// a fallback). Safe on any thread.
namespace ProjectDetector {

QMap<QString, QString> parseEnvFiles(const QString& folder);
std::optional<int> detectPort(const QMap<QString, QString>& envVars, const QString& folder);
// Empty when no kind of project is recognised.
QString detectCommand(const QString& folder, std::optional<int> port);
QString packageManager(const QString& folder);  // "npm", "pnpm", "yarn" or "bun"
ProjectTaskCommands taskCommands(const QString& folder);
QString pythonRunner(const QString& folder);
// A port written in a command: --port N, --port=N, -p N, or PORT=N.
std::optional<int> portInCommand(const QString& command);
// "API", "Docker" or "Web", by words of the detected command.
QString category(const QString& command);

struct Inspection {
    QString name;
    std::optional<int> port;
    QString command;
    QMap<QString, QString> envVars;
};
Inspection inspectDirectory(const QString& folder);

}  // namespace ProjectDetector
