#include "ssh/SSHConfigHosts.h"

#include "core/Localization.h"

namespace {

// What a renamed import is recognised by: host, user and port.
QString importKey(const SSHServer& server) {
    return server.host + QChar(0) + server.user + QChar(0) + QString::number(server.port);
}

}  // namespace

SSHConfigHosts::SSHConfigHosts(const QList<SSHServer>& servers, const QStringList& uncertain) {
    const QSet<QString> skipped(uncertain.cbegin(), uncertain.cend());
    m_byAlias.reserve(servers.size());
    for (const SSHServer& server : servers)
        if (!skipped.contains(server.name)) m_byAlias.insert(server.name, server);
}

const SSHServer* SSHConfigHosts::find(const QString& alias) const {
    const auto it = m_byAlias.constFind(alias);
    return it == m_byAlias.constEnd() ? nullptr : &*it;
}

bool SSHConfigHosts::agrees(const SSHServer& server) const {
    const SSHServer* own = find(server.name);
    return own && isDestination(server.name) && own->host == server.host && own->user == server.user &&
           own->port == server.port && trimSpacesAndTabs(own->identityFile) == trimSpacesAndTabs(server.identityFile);
}

QStringList SSHConfigHosts::arguments(const SSHServer& server) const {
    // ssh matches its Host blocks against the name it is given: the alias brings the whole block.
    if (agrees(server)) return {QStringLiteral("--"), server.name};
    return server.sshArguments();
}

QString SSHConfigHosts::command(const SSHServer& server) const {
    if (agrees(server)) return QStringLiteral("ssh -- ") + shellWord(server.name);
    return server.sshCommand();
}

bool SSHConfigHosts::isDestination(const QString& name) {
    // ssh's own check of the host name on its command line ("hostname contains invalid characters").
    static const QString kRefused = QStringLiteral("'`\"$\\;&<>|(),");
    if (name.isEmpty() || name.startsWith('-')) return false;
    // ssh looks at the bytes in the C library's sense: ASCII white space and control characters only.
    for (const QChar c : name)
        if (kRefused.contains(c) || c == ' ' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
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

SSHConfigMerge mergeConfigServers(QList<SSHServer> list, const QList<SSHServer>& parsed, const QSet<QUuid>& withoutUser,
                                  const SSHConfigHosts& hosts) {
    SSHConfigMerge out;
    QSet<QString> aliases;
    aliases.reserve(parsed.size());
    for (const SSHServer& s : parsed) aliases.insert(s.name);
    // Hashed: a config of thousands of hosts costs its length, not its square.
    QSet<QString> names, renamed, differing;
    names.reserve(list.size() + parsed.size());
    for (const SSHServer& s : std::as_const(list)) {
        names.insert(s.name);
        if (!aliases.contains(s.name)) {
            renamed.insert(importKey(s));
        } else if (hosts.find(s.name) && !hosts.agrees(s) && !differing.contains(s.name)) {
            differing.insert(s.name);
            out.differing << s.name;
        }
    }
    for (const SSHServer& s : parsed) {
        if (names.contains(s.name) || renamed.contains(importKey(s))) continue;
        // Imports before took "root" for a host without User: that entry stays the user's.
        if (withoutUser.contains(s.id)) {
            SSHServer earlier = s;
            earlier.user = QStringLiteral("root");
            if (renamed.contains(importKey(earlier))) continue;
        }
        names.insert(s.name);
        list << s;
        ++out.added;
    }
    out.servers = std::move(list);
    return out;
}
