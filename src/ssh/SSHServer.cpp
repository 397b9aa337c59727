#include "ssh/SSHServer.h"

#include <utility>

SSHServer::SSHServer(QUuid id, QString name, QString host, QString user, qint64 port,
                     QString identityFile, QString environment, QString notes, bool isPinnedToMenu)
    : id(id), name(std::move(name)), host(std::move(host)),
      user(user.isEmpty() ? QStringLiteral("root") : std::move(user)), port(port < 1 ? 22 : port),
      identityFile(std::move(identityFile)), environment(std::move(environment)),
      notes(std::move(notes)), isPinnedToMenu(isPinnedToMenu) {}
