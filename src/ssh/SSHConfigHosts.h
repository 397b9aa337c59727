#pragma once

#include "ssh/SSHServer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// What ~/.ssh/config gives each of its aliases, as the reader read it. A server whose name is such
// an alias and whose host, user, port and key are still the ones the file gives it is opened as
// `ssh -- <alias>`, so every other option of its blocks (ProxyJump, ForwardAgent, LocalForward…)
// applies as when the user types it; any other server keeps its own values on the command line.
class SSHConfigHosts {
public:
    SSHConfigHosts() = default;
    // `servers` as the reader gives them; `uncertain` the aliases ssh may give other values than
    // the reader (a Match block it cannot decide, a canonical name read again), which never count.
    SSHConfigHosts(const QList<SSHServer>& servers, const QStringList& uncertain);

    // The file's own server of that alias; none when the name is no alias of it, or an uncertain one.
    const SSHServer* find(const QString& alias) const;
    // True when the server's name is such an alias, ssh takes it on its command line, and the file
    // gives it the server's host, user, port and key.
    bool agrees(const SSHServer& server) const;
    // The arguments of ssh for the server (after the program's path), and the command a user types.
    QStringList arguments(const SSHServer& server) const;
    QString command(const SSHServer& server) const;

    // Why ssh cannot use a server of the file; none when it can.
    enum class Unusable { badName, nulByte, unknownToken };
    static std::optional<Unusable> unusable(const SSHServer& server);
    struct UnusableHost {
        QString alias;
        Unusable why;
        bool operator==(const UnusableHost&) const = default;
    };
    // The hosts left out, each with why, worded in the current language.
    static QString unusableText(const QList<UnusableHost>& hosts);
    // True when ssh takes the name as the destination of its command line (no shell metacharacter,
    // quote, comma, white space or control character, no "-" first).
    static bool isDestination(const QString& name);

private:
    QHash<QString, SSHServer> m_byAlias;
};

// The stored list with the servers of the file it does not hold yet after it, as the first start
// and every import make it: one server per alias. An alias an entry of the list is named after is
// not added again (the entry stays as the user keeps it), nor one whose host, user and port an
// entry named otherwise has (an import the user renamed; a host without User, `withoutUser`, also
// when an earlier import stored it as root).
struct SSHConfigMerge {
    QList<SSHServer> servers;
    qsizetype added = 0;
    // The entries named after an alias of the file whose host, user, port or key differ from it.
    QStringList differing;
};
SSHConfigMerge mergeConfigServers(QList<SSHServer> list, const QList<SSHServer>& parsed, const QSet<QUuid>& withoutUser,
                                  const SSHConfigHosts& hosts);
