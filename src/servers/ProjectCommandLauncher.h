#pragma once

#include "core/Project.h"
#include "servers/OwnedServer.h"

#include <QStringList>
#include <memory>

// Starts a project's own command the way a developer would in a terminal: a login zsh
// ("/bin/zsh -l -c" and the launch script) that enters the project folder, picks its Node and
// virtual environment and exports its variables. Output and errors go to the server's tail; a
// reader thread feeds it and a waiter thread reaps the process the moment it ends and records
// the exit. Blocking; background tasks only.
namespace ProjectCommandLauncher {

struct Result {
    std::shared_ptr<OwnedServer> server;
    QString error;  // the launch error's text when server is null
};

Result launch(const ServerControl& control, const Project& project, const QString& command);

// The 13 tool folders put before the inherited PATH.
QStringList pathPrefix(const QString& home);
QString unrecognizedCommandText();

}  // namespace ProjectCommandLauncher
