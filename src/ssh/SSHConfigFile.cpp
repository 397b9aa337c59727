#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace SSHConfigFile {
namespace {

bool isSpace(QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

bool hasSpace(const QString& text) {
    for (QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

bool isPlainAlias(const QString& pattern) {
    return !pattern.isEmpty() && !pattern.startsWith('!') && !pattern.contains('*') && !pattern.contains('?');
}

// Port as the importer reads it: a decimal integer with an optional sign, else 22.
qint64 portValue(const QString& text) {
    bool ok = false;
    const qint64 port = text.toLongLong(&ok, 10);
    return ok ? port : 22;
}

QString environmentFor(const QString& alias) {
    const QString lower = alias.toLower();
    if (lower.contains(QLatin1String("prod"))) return QString::fromLatin1(kProductionEnvironment);
    if (lower.contains(QLatin1String("stag"))) return QStringLiteral("Staging");
    return QStringLiteral("Dev");
}

// "%h" is the alias, "%%" a percent sign; other tokens stay as written.
QString expandHostName(const QString& value, const QString& alias) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 1 < value.size()) {
            if (value[i + 1] == 'h') {
                out += alias;
                ++i;
                continue;
            }
            if (value[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Does a Host line's pattern list select the alias? A negated match rules it out.
bool hostLineMatches(const QStringList& patterns, const QString& alias) {
    bool matched = false;
    for (const QString& raw : patterns) {
        const bool negated = raw.startsWith('!');
        const QString pattern = negated ? raw.mid(1) : raw;
        if (!matchesPattern(alias, pattern)) continue;
        if (negated) return false;
        matched = true;
    }
    return matched;
}

}  // namespace

std::optional<Line> splitLine(QStringView rawLine) {
    // Trailing white space (and a form feed) never belongs to a value.
    qsizetype end = rawLine.size();
    while (end > 0 && (isSpace(rawLine[end - 1]) || rawLine[end - 1] == '\f')) --end;
    const QStringView text = rawLine.left(end);
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    const qsizetype keyStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '"') ++i;
    Line line;
    line.keyword = text.mid(keyStart, i - keyStart).toString().toLower();
    if (line.keyword.isEmpty() || line.keyword.startsWith('#')) return std::nullopt;
    // White space, at most one "=", white space.
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '=') {
        ++i;
        while (i < text.size() && isSpace(text[i])) ++i;
    }
    // The arguments: quotes group, a backslash escapes a quote, a backslash or (unquoted) a space.
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] == '#') break;
        QString arg;
        QChar quote;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                const QChar n = text[i + 1];
                if (n == '\'' || n == '"' || n == '\\' || (quote.isNull() && n == ' ')) {
                    arg += n;
                    ++i;
                } else {
                    arg += c;
                }
            } else if (quote.isNull() && (c == ' ' || c == '\t')) {
                break;
            } else if (quote.isNull() && (c == '"' || c == '\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else {
                arg += c;
            }
        }
        if (!quote.isNull()) return std::nullopt;  // ssh refuses an unclosed quote
        line.args << arg;
    }
    if (line.args.isEmpty()) return std::nullopt;
    return line;
}

bool matchesPattern(const QString& host, const QString& pattern, qsizetype* steps) {
    // Greedy glob with one way back: on a mismatch only the last "*" seen takes one more
    // character, so the work is at most (host + 1) × (pattern + 1) comparisons, never exponential.
    qsizetype si = 0, pi = 0;
    qsizetype starPi = -1, starSi = 0;
    qsizetype count = 0;
    bool matched = true;
    while (si < host.size()) {
        ++count;
        if (pi < pattern.size() && pattern[pi] == '*') {
            starPi = pi++;
            starSi = si;
        } else if (pi < pattern.size() && (pattern[pi] == '?' || pattern[pi] == host[si])) {
            ++pi;
            ++si;
        } else if (starPi >= 0) {
            pi = starPi + 1;
            si = ++starSi;
        } else {
            matched = false;
            break;
        }
    }
    while (matched && pi < pattern.size() && pattern[pi] == '*') {
        ++count;
        ++pi;
    }
    if (steps) *steps = count;
    return matched && pi == pattern.size();
}

QList<SSHServer> parse(const QString& text) {
    // A section is the lines under one Host or Match line; the lines before the first apply to
    // every host. Only the first value of each option in a section can ever count.
    struct Section {
        enum class Kind { global, host, match } kind;
        QStringList patterns;
        bool plainOnly = true;  // every pattern a plain alias: it selects exactly the aliases it names
        std::optional<QString> hostName, user, port, identityFile;
    };
    // A vector: its elements move as it grows, where a list of them would copy.
    std::vector<Section> sections{{Section::Kind::global, {}, true, {}, {}, {}, {}}};
    QStringList aliases;
    // Each alias's plain sections, in file order: looking up an alias costs its own sections,
    // not the whole file.
    QHash<QString, QList<qsizetype>> plainSections;
    QList<qsizetype> everyHostSections;  // global ones and those with patterns, in file order
    everyHostSections << 0;
    for (const QStringView raw : QStringView(text).split('\n')) {
        const std::optional<Line> line = splitLine(raw);
        if (!line) continue;
        if (line->keyword == QLatin1String("host")) {
            Section section{Section::Kind::host, line->args, true, {}, {}, {}, {}};
            for (const QString& pattern : line->args)
                if (!isPlainAlias(pattern)) section.plainOnly = false;
            const qsizetype index = qsizetype(sections.size());
            for (const QString& pattern : line->args) {
                if (!isPlainAlias(pattern)) continue;
                auto it = plainSections.find(pattern);
                if (it == plainSections.end()) {
                    aliases << pattern;
                    it = plainSections.insert(pattern, {});
                }
                if (section.plainOnly && (it->isEmpty() || it->constLast() != index)) it->append(index);
            }
            if (!section.plainOnly) everyHostSections << index;
            sections.push_back(std::move(section));
        } else if (line->keyword == QLatin1String("match")) {
            // Its conditions depend on the connection; only "Match all" holds for every host.
            const bool all = line->args.size() == 1 && line->args.first().toLower() == QLatin1String("all");
            if (all) everyHostSections << qsizetype(sections.size());
            sections.push_back({all ? Section::Kind::global : Section::Kind::match, {}, true, {}, {}, {}, {}});
        } else {
            Section& section = sections.back();
            const QString& value = line->args.first();
            auto first = [&](std::optional<QString>& slot) {
                if (!slot) slot = value;
            };
            if (line->keyword == QLatin1String("hostname")) first(section.hostName);
            else if (line->keyword == QLatin1String("user")) first(section.user);
            else if (line->keyword == QLatin1String("port")) first(section.port);
            else if (line->keyword == QLatin1String("identityfile")) first(section.identityFile);
        }
    }

    QList<SSHServer> servers;
    servers.reserve(aliases.size());
    for (const QString& alias : aliases) {
        std::optional<QString> hostName, user, port, identityFile;
        auto take = [](std::optional<QString>& slot, const std::optional<QString>& value) {
            if (!slot) slot = value;
        };
        auto apply = [&](const Section& section) {
            take(hostName, section.hostName);
            take(user, section.user);
            take(port, section.port);
            take(identityFile, section.identityFile);
        };
        // The alias's own sections and those that may hold for any host, merged in file order.
        const QList<qsizetype>& own = plainSections[alias];
        qsizetype i = 0, j = 0;
        while (i < own.size() || j < everyHostSections.size()) {
            const bool fromOwn = j >= everyHostSections.size() || (i < own.size() && own[i] < everyHostSections[j]);
            const Section& section = sections[size_t(fromOwn ? own[i++] : everyHostSections[j++])];
            if (section.kind == Section::Kind::host && !fromOwn && !hostLineMatches(section.patterns, alias)) continue;
            apply(section);
        }
        const QString host = hostName ? expandHostName(*hostName, alias) : alias;
        if (host.toLower().contains(QLatin1String(kGitHubHost))) continue;
        servers << SSHServer(QUuid::createUuid(), alias, host, user.value_or(QString()), port ? portValue(*port) : 22,
                             identityFile.value_or(QString()), environmentFor(alias), QString(), true);
    }
    return servers;
}

bool hasInclude(const QString& text) {
    // Most files have none: one scan for the word spares splitting every line.
    if (!text.contains(QLatin1String("include"), Qt::CaseInsensitive)) return false;
    for (const QStringView raw : QStringView(text).split('\n')) {
        const std::optional<Line> line = splitLine(raw);
        if (line && line->keyword == QLatin1String("include")) return true;
    }
    return false;
}

std::optional<QString> storageError(const SSHServer& s) {
    if (hasControl(s.name) || hasControl(s.host) || hasControl(s.user) || hasControl(s.identityFile) ||
        hasControl(s.environment) || hasControl(s.notes))
        return locDirect("Pola nie mogą zawierać znaków nowej linii ani znaków sterujących.",
                         "Fields cannot contain line breaks or control characters.");
    if (s.port < 1 || s.port > 65535)
        return locDirect("Port musi być liczbą od 1 do 65535.", "The port must be a number from 1 to 65535.");
    if (hasSpace(s.host) || s.host.startsWith('-'))
        return locDirect("Host nie może zawierać spacji ani zaczynać się od „-”.",
                         "The host cannot contain spaces or begin with \"-\".");
    if (hasSpace(s.user) || s.user.startsWith('-'))
        return locDirect("Użytkownik nie może zawierać spacji ani zaczynać się od „-”.",
                         "The user cannot contain spaces or begin with \"-\".");
    return std::nullopt;
}

std::optional<QString> validationError(const SSHServer& s) {
    if (auto error = storageError(s)) return error;
    static const QString aliasForbidden = QStringLiteral("*?!,\"'\\#");
    // ssh takes one "=" after the keyword as a separator: "Host =prod" names prod.
    bool badAlias = s.name.isEmpty() || hasSpace(s.name) || s.name.startsWith('=');
    for (QChar c : s.name)
        if (aliasForbidden.contains(c)) badAlias = true;
    if (badAlias)
        return locDirect("Nazwa serwera trafi do ~/.ssh/config jako alias Host: bez spacji i znaków * ? ! , \" ' \\ # "
                         "i bez „=” na początku.",
                         "The server name becomes the Host alias in ~/.ssh/config: no spaces, none of * ? ! , \" ' \\ # "
                         "and no \"=\" at the start.");
    static const QString valueForbidden = QStringLiteral("\"'\\#");
    for (const QString* value : {&s.host, &s.user})
        for (QChar c : *value)
            if (valueForbidden.contains(c))
                return locDirect("Host i użytkownik nie mogą zawierać znaków \" ' \\ #.",
                                 "The host and user cannot contain \" ' \\ #.");
    if (s.host.startsWith('='))
        return locDirect("Host nie może zaczynać się od „=”: ssh odczytałby go bez tego znaku.",
                         "The host cannot begin with \"=\": ssh would read it without it.");
    // Newer ssh expands %-tokens in User; there is no escape that every version reads alike.
    if (s.user.startsWith('=') || s.user.contains('%'))
        return locDirect("Użytkownik nie może zaczynać się od „=” ani zawierać „%”: ssh odczytałby go inaczej.",
                         "The user cannot begin with \"=\" or contain \"%\": ssh would read it differently.");
    if (s.identityFile.contains('"'))
        return locDirect("Ścieżka klucza nie może zawierać cudzysłowu.", "The key path cannot contain a double quote.");
    return std::nullopt;
}

QString hostBlock(const SSHServer& s) {
    QStringList lines{QString(), QStringLiteral("# Dodane przez Tolvane"), QStringLiteral("Host ") + s.name,
                      QStringLiteral("    HostName ") + QString(s.host).replace('%', QStringLiteral("%%")),
                      QStringLiteral("    User ") + s.user,
                      QStringLiteral("    Port ") + QString::number(s.port)};
    if (!s.identityFile.isEmpty()) {
        // A path with spaces is one quoted value; a backslash would otherwise escape.
        QString path = s.identityFile;
        const bool quote = hasSpace(path) || path.contains('\\') || path.contains('\'') || path.contains('#');
        if (quote) path = '"' + QString(path).replace('\\', QStringLiteral("\\\\")) + '"';
        lines << QStringLiteral("    IdentityFile ") + path;
    }
    lines << QStringLiteral("    IdentitiesOnly yes");
    return lines.join('\n');
}

QByteArray withHostBlock(const QByteArray& config, const SSHServer& server) {
    const QByteArray block = hostBlock(server).toUtf8();
    // ssh takes the first value of each option: a block after "Host *" or a Match block would get
    // their values, not its own.
    qsizetype insertAt = -1;
    qsizetype commentsStart = -1;  // the comment lines right above the current line
    for (qsizetype start = 0; start < config.size();) {
        qsizetype end = config.indexOf('\n', start);
        if (end < 0) end = config.size();
        const QString text = QString::fromUtf8(config.constData() + start, end - start);
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith('#')) {
            if (commentsStart < 0) commentsStart = start;
        } else {
            const std::optional<Line> line = splitLine(text);
            const bool catchAll = line && ((line->keyword == QLatin1String("host") && line->args.contains(QStringLiteral("*"))) ||
                                           line->keyword == QLatin1String("match"));
            if (catchAll) {
                insertAt = commentsStart >= 0 ? commentsStart : start;
                break;
            }
            commentsStart = -1;
        }
        start = end + 1;
    }
    QByteArray out;
    out.reserve(config.size() + block.size() + 3);
    if (insertAt < 0) {
        out = config + block + '\n';
        return out;
    }
    out = config.left(insertAt);
    // An empty line before and after the block, as between the blocks of a tidy file.
    const bool emptyLineAbove = insertAt == 0 || (insertAt >= 2 && config[insertAt - 2] == '\n');
    out += emptyLineAbove ? block.mid(1) : block;
    out += "\n\n";
    out += config.mid(insertAt);
    if (!out.endsWith('\n')) out += '\n';
    return out;
}

std::optional<QString> resolvedDifference(const QString& sshOutput, const SSHServer& server) {
    std::optional<QString> hostName, user, port;
    for (const QString& raw : sshOutput.split('\n')) {
        const QString line = raw.trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space <= 0) continue;
        const QString key = line.left(space), value = line.mid(space + 1);
        if (key == QLatin1String("hostname") && !hostName) hostName = value;
        else if (key == QLatin1String("user") && !user) user = value;
        else if (key == QLatin1String("port") && !port) port = value;
    }
    struct Field {
        const char* keyword;
        std::optional<QString> read;
        QString wanted;
        bool same;
    };
    // ssh prints the host name in lower case.
    const Field fields[] = {
        {"HostName", hostName, server.host, hostName && hostName->compare(server.host, Qt::CaseInsensitive) == 0},
        {"User", user, server.user, user && *user == server.user},
        {"Port", port, QString::number(server.port), port && *port == QString::number(server.port)},
    };
    for (const Field& f : fields) {
        if (f.same) continue;
        if (!f.read)
            return locDirect("ssh nie podał wartości %1 dla nowego wpisu; plik nie został zmieniony.",
                             "ssh gave no %1 for the new entry; the file was not changed.")
                .arg(QLatin1String(f.keyword));
        return locDirect("ssh odczytałby nowy wpis inaczej: %1 byłby „%2”, nie „%3” (ustawia go wcześniejszy blok "
                         "~/.ssh/config); plik nie został zmieniony.",
                         "ssh would read the new entry differently: its %1 would be \"%2\", not \"%3\" (an earlier "
                         "block of ~/.ssh/config sets it); the file was not changed.")
            .arg(QLatin1String(f.keyword), *f.read, f.wanted);
    }
    return std::nullopt;
}

}  // namespace SSHConfigFile
