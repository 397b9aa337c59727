#include "ssh/SSHConfigHosts.h"

#include "core/Localization.h"

#include <QJsonObject>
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
// A note of what the file gave that this version does not write itself stays in `extra` under
// servers.json's key, and is read from there field by field.
const QString kHostKey = QStringLiteral("host"), kUserKey = QStringLiteral("user"), kPortKey = QStringLiteral("port"),
              kKeyKey = QStringLiteral("identityFile");

bool hasFileValues(const SSHServer& server) {
    return server.fileValues || server.extra.contains(kFileValuesJsonKey);
}

// Notes the host, user, port and key of `file` as what the file gave `server`.
void noteFrom(SSHServer& server, const SSHServer& file) {
    server.fileValues = SSHFileValues{file.host, file.user, file.port, trimSpacesAndTabs(file.identityFile)};
    server.extra.remove(kFileValuesJsonKey);
}

// Whether the field holds something else than the file gave it (with nothing noted, any value
// may be the user's).
bool editedText(const SSHServer& server, QString SSHFileValues::*field, const QString& key, const QString& value) {
    if (server.fileValues) return (*server.fileValues).*field != value;
    const QJsonValue noted = server.extra.value(kFileValuesJsonKey).toObject().value(key);
    return !noted.isString() || noted.toString() != value;
}
bool editedHost(const SSHServer& server, const QString& host) {
    return editedText(server, &SSHFileValues::host, kHostKey, host);
}
bool editedUser(const SSHServer& server, const QString& user) {
    return editedText(server, &SSHFileValues::user, kUserKey, user);
}
bool editedPort(const SSHServer& server) {
    if (server.fileValues) return server.fileValues->port != server.port;
    const QJsonValue noted = server.extra.value(kFileValuesJsonKey).toObject().value(kPortKey);
    return !noted.isDouble() || qint64(noted.toDouble()) != server.port;
}
bool editedKey(const SSHServer& server) {
    return editedText(server, &SSHFileValues::identityFile, kKeyKey, trimSpacesAndTabs(server.identityFile));
}

QString aliasNamed(const SSHServer& server) {
    const QJsonValue stored = server.extra.value(kAliasKey);
    return stored.isString() ? stored.toString() : server.name;
}

// A host ssh's reading of `-o HostName=…` keeps as it is: no quote, backslash or comment mark,
// which that reading would take apart ("%" is written "%%").
bool pinnable(const QString& host) {
    static const QString kRead = QStringLiteral("\"'\\#");
    return !host.isEmpty() && !host.startsWith('=') &&
           std::none_of(host.cbegin(), host.cend(), [](QChar c) { return kRead.contains(c) || c.isSpace(); });
}

}  // namespace

SSHConfigHosts::SSHConfigHosts(const QList<SSHServer>& servers, const QStringList& uncertain, bool matchesHostOrUser,
                               bool partial)
    : m_uncertain(uncertain.cbegin(), uncertain.cend()), m_matchesHostOrUser(matchesHostOrUser), m_partial(partial) {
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

void SSHConfigHosts::noteFileValues(SSHServer& server) { noteFrom(server, server); }

bool SSHConfigHosts::followFile(SSHServer& entry, const SSHServer& own) {
    if (!hasFileValues(entry)) return false;
    const SSHServer before = entry;
    if (!editedHost(entry, entry.host)) entry.host = own.host;
    if (!editedUser(entry, entry.user)) entry.user = own.user;
    if (!editedPort(entry)) entry.port = own.port;
    if (!editedKey(entry)) entry.identityFile = own.identityFile;
    // What the file gives now is its own; a field the user edited keeps its edit.
    noteFrom(entry, own);
    return entry != before;
}

bool SSHConfigHosts::follow(QList<SSHServer>& servers) const {
    // A reading cut short may lack what the rest of the file gives: nothing follows it.
    if (m_partial) return false;
    bool changed = false;
    for (SSHServer& server : servers)
        if (const SSHServer* own = find(aliasNamed(server)); own && followFile(server, *own)) changed = true;
    return changed;
}

QString SSHConfigHosts::aliasOf(const SSHServer& server) const {
    const QJsonValue stored = server.extra.value(kAliasKey);
    const QString alias = stored.isString() ? stored.toString() : server.name;
    return find(alias) && isDestination(alias) ? alias : QString();
}

SSHConfigHosts::Planned SSHConfigHosts::plan(const SSHServer& server) const {
    const QString alias = aliasOf(server);
    if (alias.isEmpty() || !pinnable(server.host)) return {server.sshArguments(), SSHUserGiven::inDestination};
    const SSHServer& own = *find(alias);
    // ssh takes its command line's values first: only what the user changed goes there, or every
    // value where ssh may read the file otherwise than the reader.
    const bool userChanged = own.user != server.user && editedUser(server, server.user);
    const bool hostChanged = own.host != server.host && editedHost(server, server.host);
    const bool all = m_uncertain.contains(alias) || (m_matchesHostOrUser && (userChanged || hostChanged));
    // A value the file gave the server and nobody edited is the file's: ssh takes what the file
    // gives now, also when it reads otherwise than it did.
    Planned out{{}, SSHUserGiven::byFile};
    QStringList& args = out.arguments;
    if (all || (own.port != server.port && editedPort(server)))
        args << QStringLiteral("-p") << QString::number(server.port);
    if (all || userChanged) {
        args << QStringLiteral("-l") << server.user;
        out.user = SSHUserGiven::byOption;
    }
    const QString key = trimSpacesAndTabs(server.identityFile);
    if (!key.isEmpty() && (all || (key != trimSpacesAndTabs(own.identityFile) && editedKey(server))))
        args << QStringLiteral("-i") << key;
    if (all || hostChanged)
        args << QStringLiteral("-o") << QStringLiteral("HostName=") + QString(server.host).replace('%', "%%");
    args << QStringLiteral("--") << alias;
    return out;
}

QStringList SSHConfigHosts::arguments(const SSHServer& server) const { return plan(server).arguments; }

std::optional<QString> SSHConfigHosts::refusal(const SSHServer& server) const {
    return sshRefusalText(server, plan(server).user);
}

QString SSHConfigHosts::command(const SSHServer& server) const {
    QString command = QStringLiteral("ssh");
    for (const QString& word : arguments(server)) command += ' ' + shellWord(word);
    return command;
}

bool SSHConfigHosts::userFromFile(const SSHServer& server) { return !editedUser(server, server.user); }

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
    for (SSHServer& s : parsed) SSHConfigHosts::noteFileValues(s);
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
    for (SSHServer& s : list) {
        names.insert(s.name);
        // An entry the user renamed still stands for its alias.
        if (const QJsonValue stored = s.extra.value(kAliasKey); stored.isString()) names.insert(stored.toString());
        // What nobody edited follows the file, also for an entry renamed since.
        if (const auto from = aliases.constFind(aliasNamed(s)); from != aliases.constEnd())
            SSHConfigHosts::followFile(s, parsed[*from]);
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
