#pragma once

#include <QString>

#include <pwd.h>
#include <unistd.h>

// The login name of the user running the test (root or not), as ssh takes it for a host without User.
inline QString loginName() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}
