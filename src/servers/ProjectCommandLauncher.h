#pragma once

#include "core/Project.h"
#include "servers/LaunchGate.h"
#include "servers/OwnedServer.h"
#include "servers/ShellEnvironment.h"

#include <QStringList>
#include <memory>

// Starts a project's own command the way a developer would in a terminal: the user's shell
// ("<shell> -c" and the launch script; /bin/sh for fish) with the environment the user's
// terminal has (ShellEnvironment), entering the project folder, picking its Node and virtual
// environment and exporting its variables. Output and errors go to the server's tail; a reader
// thread feeds it and a waiter thread reaps the process the moment it ends and records the
// exit. Blocking (the first launch may wait for the shell's start-up files); background tasks
// only.
namespace ProjectCommandLauncher {

// Why nothing was launched; callers branch on this, never on the error's text.
enum class Failure {
    none,
    blankCommand,      // there is no command to run
    folderUnreadable,  // the project's folder cannot be opened or listed
    folderMissing,     // there is no folder at the project's path
    spawn,             // the shell could not be started
    withdrawn,         // its gate was withdrawn before the start: nothing was started
};

struct Result {
    std::shared_ptr<OwnedServer> server;
    QString error;      // when server is null: the system's reason, or the blank command's text
    QString note = {};  // why a launched command did not get the shell's environment
    Failure failure = Failure::none;

    bool folderRefused() const { return failure == Failure::folderUnreadable || failure == Failure::folderMissing; }
};

// Through the user's login shell. With a `gate`, the process is started only through it, and its
// withdrawal ends the wait for the shell's environment.
Result launch(const ServerControl& control, const Project& project, const QString& command, LaunchGate* gate = nullptr);
Result launchIn(ShellEnvironment& shell, const ServerControl& control, const Project& project, const QString& command,
                LaunchGate* gate = nullptr);

// The 13 tool folders put before the inherited PATH when the shell's environment is missing.
QStringList pathPrefix(const QString& home);
QString unrecognizedCommandText();

}  // namespace ProjectCommandLauncher
