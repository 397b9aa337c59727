#pragma once

#include <QString>

// Where the program keeps its files, following the XDG base directories.
namespace Paths {

QString homeDir();
QString configHome();   // $XDG_CONFIG_HOME or ~/.config
QString dataHome();     // $XDG_DATA_HOME or ~/.local/share
QString cacheHome();    // $XDG_CACHE_HOME or ~/.cache
QString stateHome();    // $XDG_STATE_HOME or ~/.local/state

// The program's own data folder: <dataHome>/Tolvane (projects.json, clipboard.json, instance.lock, ...).
QString appSupportDir();
// The program's settings folder: <configHome>/Tolvane (defaults.json).
QString configDir();
// The program's state folder: <stateHome>/Tolvane (what must outlive a crash, e.g. saved colour ramps).
QString stateDir();

// Creates the folder (with parents) and makes it private to the user (0700).
bool ensurePrivateDir(const QString& path);

}  // namespace Paths
