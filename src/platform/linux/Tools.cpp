/*
 * Picks the absolute path of each helper program from a fixed candidate list on the first call to
 * system(), then hands out that same result; a tool not found is an empty string.
 */
#include "platform/Tools.h"

#include <QFileInfo>

QString Tools::firstExecutable(const QStringList& candidates) {
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        // Earlier candidates win, and a directory or non-executable file is passed over.
        if (info.isAbsolute() && info.isFile() && info.isExecutable()) return path;
    }
    return {};
}

const Tools& Tools::system() {
    static const Tools tools = [] {
        Tools t;
        // Debian ships lsof in /usr/bin; other layouts keep it in sbin.
        t.lsof = firstExecutable({"/usr/bin/lsof", "/usr/sbin/lsof", "/bin/lsof", "/sbin/lsof"});
        t.ps = firstExecutable({"/usr/bin/ps", "/bin/ps"});
        t.ssh = firstExecutable({"/usr/bin/ssh", "/bin/ssh"});
        t.sshKeygen = firstExecutable({"/usr/bin/ssh-keygen", "/bin/ssh-keygen"});
        return t;
    }();
    return tools;
}
