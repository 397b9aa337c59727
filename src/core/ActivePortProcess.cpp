/*
 * Fills in one listening-port record and derives an identifier, a local address and a folder name
 * from it.
 */
#include "core/ActivePortProcess.h"

// command is declared before fullCommand and so is initialized first; the fallback must read the
// member, since command_ has been moved from by then.
ActivePortProcess::ActivePortProcess(qint32 pid_, QString command_, QString fullCommand_, int port_,
                                     QString user_, QString ipType_, std::optional<QString> cwd_)
    : pid(pid_),
      command(std::move(command_)),
      fullCommand(fullCommand_.isEmpty() ? command : std::move(fullCommand_)),
      port(port_),
      user(std::move(user_)),
      ipType(std::move(ipType_)),
      cwd(std::move(cwd_)) {}

QString ActivePortProcess::id() const { return QString::number(pid) + "-" + QString::number(port); }

QUrl ActivePortProcess::localhostURL() const {
    return QUrl("http://localhost:" + QString::number(port));
}

namespace {
const QLatin1String kDeletedMark(" (deleted)");
}

bool ActivePortProcess::cwdDeleted() const { return cwd && cwd->endsWith(kDeletedMark); }

// "/srv/app/ (deleted)" loses the mark, then the trailing slash, and gives "app"; "/" has no last
// part and gives command.
QString ActivePortProcess::directoryName() const {
    if (!cwd || cwd->isEmpty()) return command;
    QString path = *cwd;
    if (cwdDeleted()) path.chop(kDeletedMark.size());
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const QString last = path.section('/', -1);
    if (last.isEmpty() || last == "/") return command;
    return last;
}
