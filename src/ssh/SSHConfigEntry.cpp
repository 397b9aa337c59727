#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHConfigWords.h"

// The fields of a server as a Host block: what may be written, the block, and ssh's reading of it.
namespace SSHConfigFile {
namespace {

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

// A value as one word of a config line: with spaces it is one quoted value; a backslash would
// otherwise escape, a quote open one, and a leading "=" would be read as the separator after the
// keyword. In quotes ssh reads \\ and \" as the character.
QString configWord(const QString& value) {
    const bool quote = hasSpace(value) || value.contains('\\') || value.contains('\'') || value.contains('"') ||
                       value.contains('#') || value.startsWith('=');
    if (!quote) return value;
    return '"' + QString(value).replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\"")) + '"';
}

// How the user reaches ssh decides what is checked of it: on the command line ssh's own rule; a
// user the file gives goes through the alias, which ssh reads itself and never checks; one written
// into the file must still make a line of it.
enum class UserWay { commandLine, fromFile, writtenToFile };

std::optional<QString> fieldsError(const SSHServer& s, UserWay user) {
    if (hasControl(s.name) || hasControl(s.host) || (user != UserWay::fromFile && hasControl(s.user)) ||
        hasControl(s.identityFile) || hasControl(s.environment) || hasControl(s.notes))
        return locDirect("Pola nie mogą zawierać znaków nowej linii ani znaków sterujących.",
                         "Fields cannot contain line breaks or control characters.");
    if (s.port < 1 || s.port > 65535)
        return locDirect("Port musi być liczbą od 1 do 65535.", "The port must be a number from 1 to 65535.");
    // ssh would take what stands before the last "@" of user@host as the user.
    if (s.host.contains('@')) return userInHostText();
    // What ssh refuses on its command line it must never get by another way (-o HostName=, %h).
    if (hasSpace(s.host) || !sshAcceptsHost(s.host))
        return locDirect("Host nie może zawierać spacji ani znaków ' ` \" $ \\ ; & < > | ( ) { } , ani zaczynać się "
                         "od „-”: ssh go odrzuca.",
                         "The host cannot contain spaces or any of ' ` \" $ \\ ; & < > | ( ) { } , or begin with "
                         "\"-\": ssh refuses it.");
    // ssh's own rule for a user on its command line, where Connect may put it.
    if (user == UserWay::commandLine && !sshAcceptsUser(s.user))
        return locDirect("ssh odrzuca takiego użytkownika w wierszu polecenia: ", "ssh refuses such a user on its command line: ") +
               sshUserRuleText() + QLatin1Char('.');
    return std::nullopt;
}

}  // namespace

std::optional<QString> storageError(const SSHServer& s) {
    return fieldsError(s, SSHConfigHosts::userFromFile(s) ? UserWay::fromFile : UserWay::commandLine);
}

std::optional<QString> validationError(const SSHServer& s) {
    // The appended server goes through its alias, the user with it.
    if (auto error = fieldsError(s, UserWay::writtenToFile)) return error;
    // "@" too: ssh reads "user@host" on its command line, so such an alias could never be reached.
    static const QString aliasForbidden = QStringLiteral("*?!,\"'\\#@");
    // ssh takes one "=" after the keyword as a separator: "Host =prod" names prod.
    bool badAlias = s.name.isEmpty() || hasSpace(s.name) || s.name.startsWith('=');
    for (QChar c : s.name)
        if (aliasForbidden.contains(c)) badAlias = true;
    if (badAlias)
        return locDirect("Nazwa serwera trafi do ~/.ssh/config jako alias Host: bez spacji i znaków * ? ! , \" ' \\ # @ "
                         "i bez „=” na początku.",
                         "The server name becomes the Host alias in ~/.ssh/config: no spaces, none of * ? ! , \" ' \\ # @ "
                         "and no \"=\" at the start.");
    // The user is written quoted where it needs it (hostBlock); the quotes themselves ssh refuses.
    static const QString valueForbidden = QStringLiteral("\"'\\#");
    for (QChar c : s.host)
        if (valueForbidden.contains(c))
            return locDirect("Host nie może zawierać znaków \" ' \\ #.", "The host cannot contain \" ' \\ #.");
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
                      QStringLiteral("    User ") + configWord(s.user),
                      QStringLiteral("    Port ") + QString::number(s.port)};
    if (!s.identityFile.isEmpty()) lines << QStringLiteral("    IdentityFile ") + configWord(s.identityFile);
    lines << QStringLiteral("    IdentitiesOnly yes");
    return lines.join('\n');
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

QByteArray withHostBlock(const QByteArray& config, const SSHServer& server) {
    const QByteArray block = hostBlock(server).toUtf8();
    // ssh takes the first value of each option: a block after "Host *" or a Match block would get
    // their values, not its own.
    qsizetype insertAt = -1;
    qsizetype commentsStart = -1;  // the comment lines right above the current line
    for (qsizetype start = 0; start < config.size();) {
        qsizetype end = config.indexOf('\n', start);
        if (end < 0) end = config.size();
        const QString text = SSHConfigWords::utf8Text(QByteArrayView(config.constData() + start, end - start));
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith('#')) {
            if (commentsStart < 0) commentsStart = start;
        } else {
            const std::optional<Line> line = splitLine(text);
            const bool catchAll =
                line && ((line->keyword == QLatin1String("host") && line->args.contains(QStringLiteral("*"))) ||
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

}  // namespace SSHConfigFile
