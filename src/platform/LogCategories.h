#pragma once

#include <QLoggingCategory>

// One logging category per room, "tolvane.<room>", for the technical detail a user's notice leaves
// out (paths, the system's reason, exit statuses; never passwords, key passphrases, clipboard or
// file contents). All are off by default, warnings included, so that a normal run prints nothing;
// a bug report turns them on with QT_LOGGING_RULES="tolvane.*=true" (or "tolvane.ssh=true").
// Declared here, at the bottom of the layers, so that every room can use its own.
Q_DECLARE_LOGGING_CATEGORY(lcAgents)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcProjects)
Q_DECLARE_LOGGING_CATEGORY(lcServers)
Q_DECLARE_LOGGING_CATEGORY(lcSsh)
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
