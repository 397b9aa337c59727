#include "ssh/SSHConfigHosts.h"

#include "core/Localization.h"

#include <QJsonValue>

#include <algorithm>

namespace {

// What a renamed import is recognised by: host, user and port.
QString importKey(const SSHServer& server) {
    return server.host + QChar(0) + server.user + QChar(0) + QString::number(server.port);
}

}  // namespace

namespace {

// Where servers.json keeps the alias a server came from.
const QString kAliasKey = QStringLiteral("sshConfigAlias");

// A host ssh's reading of `-o HostName=…` keeps as it is: no quote, backslash or comment mark,
// which that reading would take apart ("%" is written "%%").
bool pinnable(const QString& host) {
    static const QString kRead = QStringLiteral("\"'\\#");
    return !host.isEmpty() && !host.startsWith('=') &&
           std::none_of(host.cbegin(), host.cend(), [](QChar c) { return kRead.contains(c) || c.isSpace(); });
}

}  // namespace

SSHConfigHosts::SSHConfigHosts(const QList<SSHServer>& servers, const QStringList& uncertain, bool matchesHostOrUser)
    : m_uncertain(uncertain.cbegin(), uncertain.cend()), m_matchesHostOrUser(matchesHostOrUser) {
    m_byAlias.reserve(servers.size());
    for (const SSHServer& server : servers) m_byAlias.insert(server.name, server);
}

const SSHServer* SSHConfigHosts::find(const QString& alias) const {
    const auto it = m_byAlias.constFind(alias);
    return it == m_byAlias.constEnd() ? nullptr : &*it;
}

void SSHConfigHosts::keepAlias(const SSHServer& before, SSHServer& after) {
    if (before.name == after.name || after.extra.contains(kAliasKey)) return;
    const QJsonValue stored = before.extra.value(kAliasKey);
    after.extra.insert(kAliasKey, stored.isString() ? stored.toString() : before.name);
}

QString SSHConfigHosts::aliasOf(const SSHServer& server) const {
    const QJsonValue stored = server.extra.value(kAliasKey);
    const QString alias = stored.isString() ? stored.toString() : server.name;
    return find(alias) && isDestination(alias) ? alias : QString();
}

QStringList SSHConfigHosts::arguments(const SSHServer& server) const {
    const QString alias = aliasOf(server);
    if (alias.isEmpty() || !pinnable(server.host)) return server.sshArguments();
    const SSHServer& own = *find(alias);
    // ssh takes its command line's values first: only what the user changed goes there, or every
    // value where ssh may read the file otherwise than the reader.
    const bool all =
        m_uncertain.contains(alias) || (m_matchesHostOrUser && (own.user != server.user || own.host != server.host));
    QStringList args;
    if (all || own.port != server.port) args << QStringLiteral("-p") << QString::number(server.port);
    if (all || own.user != server.user) args << QStringLiteral("-l") << server.user;
    const QString key = trimSpacesAndTabs(server.identityFile);
    if (!key.isEmpty() && (all || key != trimSpacesAndTabs(own.identityFile))) args << QStringLiteral("-i") << key;
    if (all || own.host != server.host)
        args << QStringLiteral("-o") << QStringLiteral("HostName=") + QString(server.host).replace('%', "%%");
    return args << QStringLiteral("--") << alias;
}

QString SSHConfigHosts::command(const SSHServer& server) const {
    QString command = QStringLiteral("ssh");
    for (const QString& word : arguments(server)) command += ' ' + shellWord(word);
    return command;
}

bool SSHConfigHosts::isDestination(const QString& name) {
    // An alias goes where a host would: ssh checks it alike ("hostname contains invalid characters").
    return sshAcceptsHost(name);
}

std::optional<SSHConfigHosts::Unusable> SSHConfigHosts::unusable(const SSHServer& server) {
    // ssh reads a line as a C string: a NUL byte ends the value there.
    for (const QString* value : {&server.name, &server.host, &server.user, &server.identityFile})
        if (value->contains(QChar(0))) return Unusable::nulByte;
    if (!isDestination(server.name)) return Unusable::badName;
    return std::nullopt;
}

QString SSHConfigHosts::unusableText(const QList<UnusableHost>& hosts) {
    constexpr qsizetype kNamed = 3;
    QStringList named;
    for (const UnusableHost& host : hosts.mid(0, kNamed)) {
        QString why;
        switch (host.why) {
            case Unusable::badName:
                why = locDirect("nazwa ze znakiem, którego ssh nie przyjmuje w wierszu polecenia",
                                "a name with a character ssh refuses on its command line");
                break;
            case Unusable::nulByte:
                why = locDirect("bajt NUL w wartości", "a NUL byte in a value");
                break;
            case Unusable::unknownToken:
                why = locDirect("HostName ze znacznikiem %, którego ssh tam nie zna",
                                "HostName with a % token ssh does not know there");
                break;
        }
        // A NUL or a line break of the name is shown as the character that stands for it.
        QString alias = host.alias;
        alias.replace(QChar(0), QChar(0x2400)).replace('\r', QChar(0x240D));
        named << QStringLiteral("%1 (%2)").arg(alias, why);
    }
    if (hosts.size() > kNamed) named << QStringLiteral("…");
    return locDirect("Nie zaimportowano hostów, których ssh nie może użyć: %1.",
                     "Hosts ssh cannot use were not imported: %1.")
        .arg(named.join(QStringLiteral("; ")));
}

SSHConfigMerge mergeConfigServers(QList<SSHServer> list, QList<SSHServer> parsed, const QSet<QUuid>& withoutUser) {
    SSHConfigMerge out;
    // The first start: the file's servers as they are, each alias once already.
    if (list.isEmpty()) {
        out.added = parsed.size();
        out.servers = std::move(parsed);
        return out;
    }
    QHash<QString, qsizetype> aliases;
    aliases.reserve(parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) aliases.insert(parsed[i].name, i);
    // Hashed: a config of thousands of hosts costs its length, not its square.
    QSet<QString> names, renamed, differing;
    names.reserve(list.size() + parsed.size());
    for (const SSHServer& s : std::as_const(list)) {
        names.insert(s.name);
        // An entry the user renamed still stands for its alias.
        if (const QJsonValue stored = s.extra.value(kAliasKey); stored.isString()) names.insert(stored.toString());
        const auto alias = aliases.constFind(s.name);
        if (alias == aliases.constEnd()) {
            renamed.insert(importKey(s));
            continue;
        }
        const SSHServer& own = parsed[*alias];
        const bool same = own.host == s.host && own.user == s.user && own.port == s.port &&
                          trimSpacesAndTabs(own.identityFile) == trimSpacesAndTabs(s.identityFile);
        if (!same && !differing.contains(s.name)) {
            differing.insert(s.name);
            out.differing << s.name;
        }
    }
    list.reserve(list.size() + parsed.size());
    for (SSHServer& s : parsed) {
        if (names.contains(s.name) || renamed.contains(importKey(s))) continue;
        // Imports before took "root" for a host without User: that entry stays the user's.
        if (withoutUser.contains(s.id)) {
            SSHServer earlier = s;
            earlier.user = QStringLiteral("root");
            if (renamed.contains(importKey(earlier))) continue;
        }
        names.insert(s.name);
        list << std::move(s);
        ++out.added;
    }
    out.servers = std::move(list);
    return out;
}
