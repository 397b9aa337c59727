#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"

#include <QSet>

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
    if (lower.contains(QLatin1String("prod"))) return QStringLiteral("Produkcja");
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

std::optional<Line> splitLine(const QString& rawLine) {
    // Trailing white space (and a form feed) never belongs to a value.
    qsizetype end = rawLine.size();
    while (end > 0 && (isSpace(rawLine[end - 1]) || rawLine[end - 1] == '\f')) --end;
    const QString text = rawLine.left(end);
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    const qsizetype keyStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '"') ++i;
    Line line;
    line.keyword = text.mid(keyStart, i - keyStart).toLower();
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
    // A section is the lines under one Host or Match line; the lines before the first apply to every host.
    struct Section {
        enum class Kind { global, host, match } kind;
        QStringList patterns;
        QList<Line> lines;
    };
    QList<Section> sections{{Section::Kind::global, {}, {}}};
    QStringList aliases;
    QSet<QString> seen;
    for (const QString& raw : text.split('\n')) {
        const std::optional<Line> line = splitLine(raw);
        if (!line) continue;
        if (line->keyword == QLatin1String("host")) {
            sections.append({Section::Kind::host, line->args, {}});
            for (const QString& pattern : line->args)
                if (isPlainAlias(pattern) && !seen.contains(pattern)) {
                    seen.insert(pattern);
                    aliases << pattern;
                }
        } else if (line->keyword == QLatin1String("match")) {
            // Its conditions depend on the connection; only "Match all" holds for every host.
            const bool all = line->args.size() == 1 && line->args.first().toLower() == QLatin1String("all");
            sections.append({all ? Section::Kind::global : Section::Kind::match, {}, {}});
        } else {
            sections.last().lines << *line;
        }
    }

    QList<SSHServer> servers;
    for (const QString& alias : aliases) {
        std::optional<QString> hostName, user, port, identityFile;
        auto first = [](std::optional<QString>& slot, const QString& value) {
            if (!slot) slot = value;
        };
        for (const Section& section : sections) {
            if (section.kind == Section::Kind::match) continue;
            if (section.kind == Section::Kind::host && !hostLineMatches(section.patterns, alias)) continue;
            for (const Line& line : section.lines) {
                const QString& value = line.args.first();
                if (line.keyword == QLatin1String("hostname")) first(hostName, value);
                else if (line.keyword == QLatin1String("user")) first(user, value);
                else if (line.keyword == QLatin1String("port")) first(port, value);
                else if (line.keyword == QLatin1String("identityfile")) first(identityFile, value);
            }
        }
        const QString host = hostName ? expandHostName(*hostName, alias) : alias;
        if (host.toLower().contains(QLatin1String(kGitHubHost))) continue;
        servers << SSHServer(QUuid::createUuid(), alias, host, user.value_or(QString()), port ? portValue(*port) : 22,
                             identityFile.value_or(QString()), environmentFor(alias), QString(), true);
    }
    return servers;
}

bool hasInclude(const QString& text) {
    for (const QString& raw : text.split('\n')) {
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
    bool badAlias = s.name.isEmpty() || hasSpace(s.name);
    for (QChar c : s.name)
        if (aliasForbidden.contains(c)) badAlias = true;
    if (badAlias)
        return locDirect("Nazwa serwera trafi do ~/.ssh/config jako alias Host: bez spacji i znaków * ? ! , \" ' \\ #.",
                         "The server name becomes the Host alias in ~/.ssh/config: no spaces and none of * ? ! , \" ' \\ #.");
    static const QString valueForbidden = QStringLiteral("\"'\\#");
    for (const QString* value : {&s.host, &s.user})
        for (QChar c : *value)
            if (valueForbidden.contains(c))
                return locDirect("Host i użytkownik nie mogą zawierać znaków \" ' \\ #.",
                                 "The host and user cannot contain \" ' \\ #.");
    if (s.identityFile.contains('"'))
        return locDirect("Ścieżka klucza nie może zawierać cudzysłowu.", "The key path cannot contain a double quote.");
    return std::nullopt;
}

QString hostBlock(const SSHServer& s) {
    QStringList lines{QString(), QStringLiteral("# Dodane przez Tolvane"), QStringLiteral("Host ") + s.name,
                      QStringLiteral("    HostName ") + s.host, QStringLiteral("    User ") + s.user,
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

}  // namespace SSHConfigFile
