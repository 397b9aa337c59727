#pragma once

#include "ssh/SSHServer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// What ~/.ssh/config gives each of its aliases, as the reader read it. A server that came from
// such an alias is opened through it, `ssh [-p PORT] [-l USER] [-i KEY] [-o HostName=HOST] --
// ALIAS`, with only what the user changed in the program on the command line (ssh takes those
// before the file's values), so every other option of its blocks (ProxyJump, ForwardAgent,
// LocalForward…) applies as when the user types the alias. Any other server keeps its explicit
// command. The copied command is the one Connect runs, word for word.
class SSHConfigHosts {
public:
    SSHConfigHosts() = default;
    // `servers` as the reader gives them; `uncertain` the aliases ssh may give other values than
    // the reader (a Match exec block, a canonical name looked up): their servers get every value
    // on the command line, so Connect still reaches what the row shows. `matchesHostOrUser`: a
    // Match block of the file asks for the host name or user, which a changed one on the command
    // line may meet: every value goes there too then.
    // `partial`: the reading stopped before the file's end (a budget): its aliases are still opened
    // through, as ssh reads the rest, but nothing follows what it read.
    SSHConfigHosts(const QList<SSHServer>& servers, const QStringList& uncertain, bool matchesHostOrUser = false,
                   bool partial = false);

    // The file's own server of that alias; none when the name is no alias of it.
    const SSHServer* find(const QString& alias) const;
    // The alias the server came from (its name, or the name it had before the user renamed it),
    // when the file has it and ssh takes it as a destination; empty otherwise.
    QString aliasOf(const SSHServer& server) const;
    // A rename keeps the name the server had, so it is still opened through that alias.
    static void keepAlias(const SSHServer& before, SSHServer& after);
    // Notes the host, user, port and key the server has as what the file gave it: a field that
    // still holds that value is no edit of the user's and follows the file when it reads otherwise.
    static void noteFileValues(SSHServer& server);
    // The fields of `entry` nobody edited take what the file gives it now (`own`), noted as the
    // file's; true when a field changed.
    static bool followFile(SSHServer& entry, const SSHServer& own);
    // The same for every server of the list from an alias of the file; true when one changed.
    bool follow(QList<SSHServer>& servers) const;
    // The arguments of ssh for the server (after the program's path), and the command a user
    // types: the same words, each a shell word.
    QStringList arguments(const SSHServer& server) const;
    QString command(const SSHServer& server) const;
    // Why ssh would refuse those arguments (a user is checked only where it goes on the command
    // line); none when it takes them.
    std::optional<QString> refusal(const SSHServer& server) const;
    // Whether the server's user is the one the file gave it (no edit), which its alias gives ssh.
    static bool userFromFile(const SSHServer& server);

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
    // quote, brace, comma, white space or control character, no "-" first).
    static bool isDestination(const QString& name);

private:
    struct Planned {
        QStringList arguments;
        SSHUserGiven user;
    };
    Planned plan(const SSHServer& server) const;

    QHash<QString, SSHServer> m_byAlias;
    QSet<QString> m_uncertain;
    bool m_matchesHostOrUser = false;
    bool m_partial = false;
};

// The stored list with the servers of the file it does not hold yet after it, as the first start
// and every import make it: one server per alias. An alias an entry of the list is named after (or
// was, before the user renamed it) is not added again (the entry stays as the user keeps it), nor
// one whose host, user and port an entry named otherwise has (an import the user renamed; a host
// without User, `withoutUser`, also when an earlier import stored it as root).
struct SSHConfigMerge {
    QList<SSHServer> servers;
    qsizetype added = 0;
    // The entries named after an alias of the file whose host, user, port or key differ from it.
    QStringList differing;
};
SSHConfigMerge mergeConfigServers(QList<SSHServer> list, QList<SSHServer> parsed, const QSet<QUuid>& withoutUser);
