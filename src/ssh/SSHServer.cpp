/*
 * Converts a saved server to and from its JSON record and builds the ssh command for it, as shell
 * text or as an argument list. Beside these stand the checks on hosts and users, the wording of a
 * refusal, the naming of environments and small text helpers. Neither command builder runs the
 * checks, so a caller learns of a refusal only by asking sshRefusalText itself. Nothing here keeps
 * state between calls but constant texts and NewServerIds, which carries a batch of random words
 * from one call to the next.
 */
#include "ssh/SSHServer.h"

#include "core/JsonCoding.h"
#include "core/Localization.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include <utility>

// Inside the initialisers the names mean the parameters, so the tests read what was passed in. The
// defaults apply only on this path: fromJson starts from an empty record, and a stored empty user
// or port 0 stays as it is.
SSHServer::SSHServer(QUuid id, QString name, QString host, QString user, qint64 port,
                     QString identityFile, QString environment, QString notes, bool isPinnedToMenu)
    : id(id), name(std::move(name)), host(std::move(host)),
      user(user.isEmpty() ? QStringLiteral("root") : std::move(user)), port(port < 1 ? 22 : port),
      identityFile(std::move(identityFile)), environment(std::move(environment)),
      notes(std::move(notes)), isPinnedToMenu(isPinnedToMenu) {}

namespace {

// A port the note holds exactly as the double JSON writes (an integer up to 2^53).
constexpr qint64 kExactDouble = qint64(1) << 53;

// The note as written: a JSON object of the four values, the port a number.
QJsonObject fileValuesJson(const SSHFileValues& values) {
    return QJsonObject{{QStringLiteral("host"), values.host},
                       {QStringLiteral("user"), values.user},
                       {QStringLiteral("port"), double(values.port)},
                       {QStringLiteral("identityFile"), values.identityFile}};
}

// The note when it holds those four values and nothing else, so writing it back loses nothing.
std::optional<SSHFileValues> fileValuesFrom(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    // Four keys in all, and the four looked up below each of the right type, together rule out a
    // fifth: a missing key reads as undefined and fails its type test.
    if (!value.isObject() || object.size() != 4) return std::nullopt;
    const QJsonValue host = object.value(QLatin1String("host")), user = object.value(QLatin1String("user")),
                     port = object.value(QLatin1String("port")), key = object.value(QLatin1String("identityFile"));
    if (!host.isString() || !user.isString() || !key.isString() || !port.isDouble()) return std::nullopt;
    const double number = port.toDouble();
    // The bound is strict because 2^53 + 1 rounds to 2^53 as a double, so a port read as 2^53 may
    // have been another number. The second test refuses fractions such as 22.5, which the cast to
    // qint64 would cut to 22.
    if (!(std::abs(number) < double(kExactDouble)) || number != std::trunc(number)) return std::nullopt;
    return SSHFileValues{host.toString(), user.toString(), qint64(number), key.toString()};
}

}  // namespace

QJsonObject SSHServer::toJson() const {
    QJsonObject json{
        {"id", JsonCoding::uuidToJson(id)},
        {"name", name},
        {"host", host},
        {"user", user},
        {"port", QJsonValue(port)},
        {"identityFile", identityFile},
        {"environment", environment},
        {"notes", notes},
        {"isPinnedToMenu", isPinnedToMenu},
    };
    if (fileValues) json.insert(kFileValuesJsonKey, fileValuesJson(*fileValues));
    // The record's own keys win. A "sshConfigValues" that fromJson could not take sits in `extra`,
    // and once `fileValues` is set the new note replaces it here.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (!json.contains(it.key())) json.insert(it.key(), it.value());
    return json;
}

std::optional<SSHServer> SSHServer::fromJson(const QJsonObject& object) {
    using namespace JsonCoding;
    SSHServer s;
    RecordReader r(object);
    r.required("id", s.id, readUuid);
    r.required("name", s.name, readString);
    r.required("host", s.host, readString);
    r.required("user", s.user, readString);
    r.required("port", s.port, readInt64);
    r.required("identityFile", s.identityFile, readString);
    r.required("environment", s.environment, readString);
    r.required("notes", s.notes, readString);
    r.required("isPinnedToMenu", s.isPinnedToMenu, readBool);
    // One missing or mistyped field drops the whole record; a half-filled `s` never leaves this
    // function.
    if (!r.ok()) return std::nullopt;
    static const QStringList kKeys{"id", "name", "host", "user", "port", "identityFile", "environment", "notes",
                                   "isPinnedToMenu"};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (kKeys.contains(it.key())) continue;
        // The assignment is part of the test: a note that fileValuesFrom turns down leaves
        // `fileValues` empty, and the key falls through to `extra`, so toJson writes it back
        // unchanged.
        if (it.key() == kFileValuesJsonKey && (s.fileValues = fileValuesFrom(it.value()))) continue;
        s.extra.insert(it.key(), it.value());
    }
    return s;
}

QString environmentForAlias(const QString& alias) {
    // One text for every such server of a large config, not one each.
    static const QString production = QString::fromLatin1(kProductionEnvironment);
    // The word may stand anywhere in the alias, and production is tried first: "stag-prod1" gives
    // production, not staging.
    if (containsIgnoringCase(alias, QLatin1String("prod"))) return production;
    if (containsIgnoringCase(alias, QLatin1String("stag"))) return QStringLiteral("Staging");
    return QStringLiteral("Dev");
}

QString environmentText(const QString& environment) {
    // The environments the import and the sheet store, in either language's spelling and any case.
    static const struct {
        const char* pl;
        const char* en;
    } kWorded[] = {{kProductionEnvironment, "Production"}, {"Przedprodukcja", "Staging"}};
    // The whole text has to match, not a part of it: "staging" is reworded, while "Staging 2" and
    // "Dev" come back as stored.
    for (const auto& worded : kWorded) {
        const QString pl = QString::fromUtf8(worded.pl), en = QString::fromUtf8(worded.en);
        if (environment.compare(pl, Qt::CaseInsensitive) == 0 || environment.compare(en, Qt::CaseInsensitive) == 0)
            return locDirect(pl, en);
    }
    return environment;
}

QString shellWord(const QString& text) {
    static const QString safe = QStringLiteral("@%+=:,./_-");
    // An empty text must not count as plain: it comes out as '' and so remains a word of its own,
    // where nothing at all would shift the words after it.
    bool plain = !text.isEmpty();
    for (QChar c : text) {
        // Letters are ASCII only, so "é" leads to quoting. "~" is not in the list either: a quoted
        // "~/key" reaches ssh with its tilde, which ssh expands.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || safe.contains(c);
        if (!ok) {
            plain = false;
            break;
        }
    }
    if (plain) return text;
    QString quoted = text;
    // Nothing can be escaped within single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // For a text of blanks alone the first loop stops at the end and the second does not run, so
    // the length here is 0.
    return text.mid(start, end - start);
}

bool containsIgnoringCase(const QString& text, QLatin1String word) {
    // Beyond ASCII, Unicode's folding may match an ASCII letter ("ſ" is "s"): Qt's own search then.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; }))
        return text.contains(word, Qt::CaseInsensitive);
    // Only the text is folded, never `word`, which is why `word` has to come in lower case.
    const auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; };
    // A text shorter than the word never enters the loop; an empty word matches at once, at
    // position 0.
    for (qsizetype at = 0; at + word.size() <= text.size(); ++at) {
        qsizetype i = 0;
        while (i < word.size() && lower(text[at + i].unicode()) == char16_t(word[i].unicode())) ++i;
        if (i == word.size()) return true;
    }
    return false;
}

bool sshAcceptsHost(const QString& host) {
    // ssh's check of a host on its command line, over bytes in the C library's sense.
    static const QString refused = QStringLiteral("'`\"$\\;&<>|(){},");
    if (host.isEmpty() || host.startsWith('-')) return false;
    // Characters beyond ASCII pass, and so do ":", "[" and "]", which IPv6 literals need. "@"
    // passes too; sshRefusalText deals with it where it matters.
    return std::none_of(host.cbegin(), host.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() < 128 && c.isSpace()) || refused.contains(c);
    });
}

bool sshAcceptsUser(const QString& user) {
    // ssh's check of a user on its command line: what a shell would read otherwise.
    static const QString refused = QStringLiteral("'`\";&<>|(){}");
    if (user.isEmpty() || user.startsWith('-') || user.endsWith('\\')) return false;
    for (qsizetype i = 0; i < user.size(); ++i) {
        const QChar c = user[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c)) return false;
        // Tabs and line breaks are already refused above, so this concerns the plain space: "a b"
        // passes, "a -b" does not, and a space at the very end has nothing after it to test.
        if (c.unicode() < 128 && c.isSpace() && i + 1 < user.size() && user[i + 1] == '-') return false;
    }
    return true;
}

QString userInHostText() {
    return locDirect("Host nie może zawierać „@”: wpisz użytkownika w jego własne pole.",
                     "The host cannot contain \"@\": put the user in its own field.");
}

// Words the rule that sshAcceptsUser applies, so a change to one needs the same change in the
// other. It has no capital or full stop because sshRefusalText sets it inside a sentence.
QString sshUserRuleText() {
    return locDirect("bez „-” na początku, „\\” na końcu, „-” po spacji, znaków sterujących i znaków "
                     "' ` \" ; & < > | ( ) { }",
                     "no \"-\" first, no \"\\\" last, no \"-\" after a space, no control characters and none of "
                     "' ` \" ; & < > | ( ) { }");
}

std::optional<QString> sshRefusalText(const SSHServer& server, SSHUserGiven given) {
    // Comes before the general checks because sshAcceptsHost lets "@" through. With the user given
    // by file or option, the "@" in a host cannot move the user, so it is not refused here.
    if (given == SSHUserGiven::inDestination && server.host.contains('@'))
        return server.name + QStringLiteral(": ") + userInHostText();
    const bool host = sshAcceptsHost(server.host), user = given == SSHUserGiven::byFile || sshAcceptsUser(server.user);
    if (host && user) return std::nullopt;
    // When both values are refused only the host is reported; the user's turn comes once the host
    // is corrected.
    if (!host)
        return locDirect("ssh odrzuca hosta serwera %1: bez „-” na początku, spacji, znaków sterujących i znaków "
                         "' ` \" $ \\ ; & < > | ( ) { } ,. Popraw to w edycji serwera.",
                         "ssh refuses the host of %1: no \"-\" first, no spaces, control characters or any of "
                         "' ` \" $ \\ ; & < > | ( ) { } ,. Correct it in Edit Server.")
            .arg(server.name);
    // Both values go in with one call to arg, so a server whose name contains "%2" is shown as
    // named; chained calls would replace that too.
    return locDirect("ssh odrzuca użytkownika serwera %1 w wierszu polecenia: %2. Popraw to w edycji serwera.",
                     "ssh refuses the user of %1 on its command line: %2. Correct it in Edit Server.")
        .arg(server.name, sshUserRuleText());
}

// Port 2200, key "~/.ssh/id", user "root" and host "web" give: ssh -p 2200 -i '~/.ssh/id'
// root@web. A key of blanks alone counts as none.
QString SSHServer::sshCommand() const {
    QString command = QStringLiteral("ssh");
    if (port != 22) command += QStringLiteral(" -p ") + QString::number(port);
    const QString key = trimSpacesAndTabs(identityFile);
    if (!key.isEmpty()) command += QStringLiteral(" -i ") + shellWord(key);
    return command + QLatin1Char(' ') + shellWord(user + QLatin1Char('@') + host);
}

QStringList SSHServer::sshArguments() const {
    QStringList args;
    // The port always: a "Host *" block of ~/.ssh/config would otherwise choose it for port 22.
    args << QStringLiteral("-p") << QString::number(port);
    const QString key = trimSpacesAndTabs(identityFile);
    if (!key.isEmpty()) args << QStringLiteral("-i") << key;  // ssh expands a leading "~" itself
    // The values go in without shellWord: no shell splits an argument list, so quotes would become
    // part of the user or host.
    args << QStringLiteral("--") << user + QLatin1Char('@') + host;
    return args;
}

QUuid NewServerIds::next() {
    // `m_used` counts ids handed out, not words, and starts at kBatch so that the first call fills
    // the batch. A copy of the object taken mid-batch would go on to give the same ids as the
    // original.
    if (m_used == kBatch) {
        QRandomGenerator::system()->fillRange(m_words);
        m_used = 0;
    }
    // Four words make one id: the fourth id takes words 12 to 15. Below, the masks overwrite six
    // random bits: a low half of w[1] of 0xabcd becomes 0x4bcd, and a top byte of w[2] of 0xff
    // becomes 0xbf.
    const quint32* w = m_words + 4 * m_used++;
    // As QUuid::createUuid makes them: random bits with the version and variant set.
    QUuid id(w[0], quint16(w[1] >> 16), quint16((w[1] & 0x0fff) | 0x4000), uchar(((w[2] >> 24) & 0x3f) | 0x80),
             uchar(w[2] >> 16), uchar(w[2] >> 8), uchar(w[2]), uchar(w[3] >> 24), uchar(w[3] >> 16), uchar(w[3] >> 8),
             uchar(w[3]));
    return id;
}

bool getsTrayPanelRow(const QList<SSHServer>& servers, const QUuid& id) {
    int pinnedBefore = 0;
    for (const SSHServer& server : servers) {
        // Stops at the server itself, so its own pin is not counted: the tenth pinned server has
        // nine before it and gets a row, the eleventh has ten and gets none.
        if (server.id == id || pinnedBefore >= kTrayPanelServerRows) break;
        if (server.isPinnedToMenu) ++pinnedBefore;
    }
    return pinnedBefore < kTrayPanelServerRows;
}

QString hostPortText(const QString& host, qint64 port) {
    // A name never holds ":"; one already in brackets is kept as written.
    const bool literal = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    // "web" gives "web:22", "fe80::1" gives "[fe80::1]:22", and "[fe80::1]" gets no second pair of
    // brackets.
    return (literal ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}

QString serverAddressText(const SSHServer& server) {
    return server.user + QLatin1Char('@') + hostPortText(server.host, server.port);
}
