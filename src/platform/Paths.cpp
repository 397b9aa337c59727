/*
 * Works out each folder path from the environment anew on every call, caching nothing; only
 * ensurePrivateDir creates anything on disk.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace Paths {
namespace {
QString fromEnvOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // The XDG rule: a relative path is invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    // Unset, empty and relative values all end here: XDG_DATA_HOME=data gives ~/.local/share.
    return fallback;
}
}  // namespace

QString homeDir() { return QDir::homePath(); }
QString configHome() { return fromEnvOr("XDG_CONFIG_HOME", homeDir() + "/.config"); }
QString dataHome() { return fromEnvOr("XDG_DATA_HOME", homeDir() + "/.local/share"); }
QString cacheHome() { return fromEnvOr("XDG_CACHE_HOME", homeDir() + "/.cache"); }
QString stateHome() { return fromEnvOr("XDG_STATE_HOME", homeDir() + "/.local/state"); }
QString appSupportDir() { return dataHome() + "/Tolvane"; }
QString configDir() { return configHome() + "/Tolvane"; }
QString stateDir() { return stateHome() + "/Tolvane"; }

bool ensurePrivateDir(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    // mkpath also succeeds on a folder that already exists, so its mode is reset to 0700 as well.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace Paths
