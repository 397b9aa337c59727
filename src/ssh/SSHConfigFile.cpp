#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"
#include "ssh/SSHConfigKeywords.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <type_traits>
#include <utility>

#include <vector>

namespace SSHConfigFile {
namespace {

bool isSpace(QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isPlainAlias(const QString& pattern) {
    return !pattern.isEmpty() && !pattern.startsWith('!') && !pattern.contains('*') && !pattern.contains('?');
}

// Port as the importer reads it when ssh would refuse it: a decimal integer with an optional
// sign, else 22.
qint64 portValue(const QString& text) {
    bool ok = false;
    const qint64 port = text.toLongLong(&ok, 10);
    return ok ? port : 22;
}

// A port as ssh's a2port reads a number: in decimal as strtoll takes it (white space before, a
// sign); 0 for one it refuses, -1 for a text that is no such number.
qint64 numericPort(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    qsizetype digitsAt = i;
    if (digitsAt < text.size() && (text[digitsAt] == '+' || text[digitsAt] == '-')) ++digitsAt;
    bool number = digitsAt < text.size();
    qint64 value = 0;
    for (qsizetype j = digitsAt; number && j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') number = false;
        else if (value <= 65535) value = value * 10 + (text[j].unicode() - '0');
    }
    if (!number) return -1;
    if (text[i] == '-' && value != 0) return -1;
    return value <= 65535 ? value : -1;
}

// The port of a TCP service name of the services database ("https"), as ssh takes a port that is
// no number. The C library reads the database: off the GUI thread.
std::optional<qint64> servicePort(const QString& text) {
    const QByteArray name = text.toUtf8();
    if (name.isEmpty() || name.contains('\0')) return std::nullopt;
    servent entry{}, *found = nullptr;
    char buffer[4096];
    if (getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    const qint64 port = ntohs(quint16(found->s_port));
    return port > 0 ? std::optional<qint64>(port) : std::nullopt;
}

QString environmentFor(const QString& alias) {
    if (alias.contains(QLatin1String("prod"), Qt::CaseInsensitive)) return QString::fromLatin1(kProductionEnvironment);
    if (alias.contains(QLatin1String("stag"), Qt::CaseInsensitive)) return QStringLiteral("Staging");
    return QStringLiteral("Dev");
}

// "%h" is the alias, "%%" a percent sign; other tokens stay as written.
QString expandHostName(const QString& value, const QString& alias) {
    if (!value.contains('%')) return value;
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

namespace {

// The file is split as text or as its UTF-8 bytes: every character that splits it is ASCII, and no
// byte of a longer UTF-8 sequence is.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 to text keeping a leading U+FEFF, which QString::fromUtf8 drops as a byte-order mark of
// each string it decodes: ssh reads the mark as part of the word ("\uFEFFweb" is not "web").
QString utf8Text(QByteArrayView utf8) {
    qsizetype marks = 0;
    while (utf8.sliced(marks * 3).startsWith("\xEF\xBB\xBF")) ++marks;
    if (marks == 0) return QString::fromUtf8(utf8);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(utf8.sliced(marks * 3));
}
QString toText(QStringView text) { return text.toString(); }
QString toText(QByteArrayView utf8) { return utf8Text(utf8); }
QString toText(const QString& text) { return text; }
QString toText(const QByteArray& utf8) { return utf8Text(utf8); }

// A keyword against a lower-case name, ignoring ASCII case as ssh does.
bool isKeyword(QByteArrayView word, const char* name) {
    const qsizetype length = qsizetype(std::strlen(name));
    if (word.size() != length) return false;
    for (qsizetype i = 0; i < length; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        if (c != name[i]) return false;
    }
    return true;
}

// A line without its trailing white space (and form feed), which never belongs to a value.
template <typename View>
View trimmedEnd(View rawLine) {
    qsizetype end = rawLine.size();
    while (end > 0 && (isSpace(rawLine[end - 1]) || rawLine[end - 1] == '\f')) --end;
    return rawLine.first(end);
}

QString owned(QStringView text) { return text.toString(); }
QByteArray owned(QByteArrayView bytes) { return bytes.toByteArray(); }
template <typename View>
using BufferOf = decltype(owned(std::declval<View>()));

// The keyword of a trimmed line as ssh takes it, and where its arguments begin; none for a blank
// or comment line, or one ssh passes over. A quoted part of the keyword is unquoted and joined
// ("Host", H"os"t), so it is held apart from the line then.
template <typename View>
struct Head {
    View plain;
    BufferOf<View> joined;
    bool isJoined = false;
    qsizetype argsAt = 0;
    View keyword() const { return isJoined ? View(joined) : plain; }
};

// One word as ssh's strdelim takes it from `i`: up to white space, "=" or a quote; a quote joins
// the part up to the next quote to the word, and only white space is skipped after it; otherwise
// the white space after the word and, unless the word ended at "=", one "=" with its white space.
// False for a quote left open, which makes ssh pass the line over.
template <typename View>
bool takeWord(View text, qsizetype& i, Head<View>& word) {
    const qsizetype start = i, n = text.size();
    qsizetype at = i;
    while (at < n && !isSpace(text[at]) && text[at] != '=' && text[at] != '"') ++at;
    word.isJoined = false;
    word.plain = text.sliced(start, at - start);
    if (at == n) {
        i = n;
        return true;
    }
    const auto skipSpace = [&] {
        while (i < n && isSpace(text[i])) ++i;
    };
    if (text[at] == '"') {
        qsizetype close = at + 1;
        while (close < n && text[close] != '"') ++close;
        if (close == n) return false;
        word.joined = owned(text.sliced(start, at - start));
        word.joined.append(text.sliced(at + 1, close - at - 1));
        word.isJoined = true;
        i = close + 1;
        skipSpace();
        return true;
    }
    const bool endedAtEquals = text[at] == '=';
    i = at + 1;
    skipSpace();
    if (!endedAtEquals && i < n && text[i] == '=') {
        ++i;
        skipSpace();
    }
    return true;
}

template <typename View>
std::optional<Head<View>> lineHead(View text) {
    Head<View> head;
    qsizetype i = 0;
    if (!takeWord(text, i, head)) return std::nullopt;
    // An empty first word (leading white space, one "=", an empty quote) gives way to the next.
    if (head.keyword().isEmpty() && !takeWord(text, i, head)) return std::nullopt;
    const View keyword = head.keyword();
    if (keyword.isEmpty() || keyword[0] == '#') return std::nullopt;
    while (i < text.size() && isSpace(text[i])) ++i;
    head.argsAt = i;
    return head;
}

// Whether every quote of the arguments from `i` on is closed, as ssh splits them; nothing is copied.
template <typename View>
bool quotesClosed(View text, qsizetype i) {
    decltype(text[0]) quote{};
    bool inWord = false, quoted = false;
    for (; i < text.size(); ++i) {
        const auto c = text[i];
        if (!inWord && (c == ' ' || c == '\t')) continue;
        if (!inWord && c == '#') break;
        inWord = true;
        if (c == '\\' && i + 1 < text.size()) {
            const auto next = text[i + 1];
            if (next == '\'' || next == '"' || next == '\\' || (!quoted && next == ' ')) ++i;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            inWord = false;
        } else if (!quoted && (c == '"' || c == '\'')) {
            quoted = true;
            quote = c;
        } else if (quoted && c == quote) {
            quoted = false;
        }
    }
    return !quoted;
}

// The arguments from `i` on: quotes group, a backslash escapes a quote, a backslash or (unquoted)
// a space. False for an unclosed quote, which ssh refuses. `args` is emptied first, so one list
// can serve every line.
template <typename View>
bool splitArgs(View text, qsizetype i, QStringList& args) {
    using Char = std::decay_t<decltype(text[0])>;
    using Buffer = std::conditional_t<std::is_same_v<Char, QChar>, QString, QByteArray>;
    args.clear();
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] == '#') break;
        // Most words have no quote or backslash: taken whole, in one allocation.
        qsizetype end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '"' && text[end] != '\'' &&
               text[end] != '\\')
            ++end;
        if (end == text.size() || text[end] == ' ' || text[end] == '\t') {
            args << toText(text.sliced(i, end - i));
            i = end;
            continue;
        }
        Buffer arg;
        bool quoted = false;
        Char quote{};
        for (; i < text.size(); ++i) {
            const Char c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                const Char n = text[i + 1];
                if (n == '\'' || n == '"' || n == '\\' || (!quoted && n == ' ')) {
                    arg += n;
                    ++i;
                } else {
                    arg += c;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else if (!quoted && (c == '"' || c == '\'')) {
                quoted = true;
                quote = c;
            } else if (quoted && c == quote) {
                quoted = false;
            } else {
                arg += c;
            }
        }
        if (quoted) return false;
        args << toText(arg);
    }
    return true;
}

// The keywords a server's fields come from, told apart without a copy of the line.
enum class Keyword { host, match, hostName, user, port, identityFile, other };
Keyword keywordOf(QByteArrayView keyword) {
    switch (keyword.size()) {
    case 4:
        return isKeyword(keyword, "host")   ? Keyword::host
               : isKeyword(keyword, "user") ? Keyword::user
               : isKeyword(keyword, "port") ? Keyword::port
                                            : Keyword::other;
    case 5: return isKeyword(keyword, "match") ? Keyword::match : Keyword::other;
    case 8: return isKeyword(keyword, "hostname") ? Keyword::hostName : Keyword::other;
    case 12: return isKeyword(keyword, "identityfile") ? Keyword::identityFile : Keyword::other;
    default: return Keyword::other;
    }
}

}  // namespace

std::optional<Line> splitLine(QStringView rawLine) {
    const QStringView text = trimmedEnd(rawLine);
    const std::optional<Head<QStringView>> head = lineHead(text);
    if (!head) return std::nullopt;
    Line line;
    line.keyword = head->keyword().toString().toLower();
    if (!splitArgs(text, head->argsAt, line.args) || line.args.isEmpty()) return std::nullopt;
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

// A section is the lines under one Host or Match line; the lines before the first apply to every
// host. Only the first value of each option in a section can ever count.
struct Reader::State {
    // Kept small: a config of 20,000 hosts has as many sections.
    struct Section {
        enum class Kind : quint8 { global, host, match };
        explicit Section(Kind k) : kind(k) {}
        Kind kind;
        quint8 given = 0;              // which fields a line of the section set, as `Field` bits
        qsizetype patterns = -1;       // into `patternLists`, where the aliases are not all plain
        qint64 port = 0;
        QString hostName, user, identityFile;
    };
    enum Field : quint8 { hostNameField = 1, userField = 2, portField = 4, identityFileField = 8 };
    // Each plain alias in file order, with its plain sections in file order: looking up an alias
    // costs its own sections, not the whole file.
    struct Alias {
        QString name;
        QVarLengthArray<qsizetype, 1> sections;
    };

    // A deque: sections never move as it grows.
    std::deque<Section> sections{Section(Section::Kind::global)};
    QList<QStringList> patternLists;
    std::deque<Alias> aliases;
    QHash<QString, qsizetype> aliasIndex;
    QList<qsizetype> everyHostSections{0};  // global ones and those with patterns, in file order
    // Users and key files repeat from host to host: each value is held once.
    QSet<QString> values;
    QStringList args;  // one list for every line's arguments
    QByteArray partLine;  // the start of a line the next piece goes on with
    std::vector<QChar> scratch;  // where UTF-8 is checked
    bool utf8 = true;
    bool include = false;
    bool firstLine = true;
    qsizetype lineNumber = 0;
    std::optional<Refusal> refused;  // the first line ssh stops at
    // The lower-cased patterns of the IgnoreUnknown lines that may be the first one ssh takes for
    // some host: ssh keeps only the first line that applies, so once a line that applies to every
    // host has been read, later ones count for none.
    QStringList ignoredUnknown;
    bool ignoredUnknownSettled = false;
    QHash<QString, std::optional<qint64>> ports;  // each service name's port, looked up once
    QString localUser;  // ssh's user for a host no User line names, looked up once when needed
    QStringList userAtHost;          // aliases with "@", left out
    QSet<QString> userAtHostSeen;
    // ssh refuses a file that begins with a byte-order mark (it reads the mark as part of the
    // first keyword): such a file gives no servers either.
    bool byteOrderMark = false;

    // Checked in pieces split before a character, each decoded into the one scratch buffer.
    bool checkUtf8(QByteArrayView bytes) {
        constexpr qsizetype kPiece = 64 * 1024;
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype end = std::min(at + kPiece, bytes.size());
            // A continuation byte never starts a piece (past three in a row it is not UTF-8 anyway).
            for (int step = 0; step < 3 && end < bytes.size() && (uchar(bytes[end]) & 0xc0) == 0x80; ++step) ++end;
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const size_t room = size_t(decoder.requiredSpace(end - at));
            if (scratch.size() < room) scratch.resize(room);
            decoder.appendToBuffer(scratch.data(), bytes.sliced(at, end - at));
            if (decoder.hasError()) return false;
            at = end;
        }
        return true;
    }

    // Whole lines: no UTF-8 sequence holds a line feed, so they are checked on their own.
    void lines(QByteArrayView text) {
        if (!utf8 || byteOrderMark || text.isEmpty()) return;
        if (std::exchange(firstLine, false) && text.startsWith("\xEF\xBB\xBF")) {
            byteOrderMark = true;
            return;
        }
        if (!checkUtf8(text)) {
            utf8 = false;
            return;
        }
        for (qsizetype start = 0; start < text.size();) {
            const char* at = static_cast<const char*>(std::memchr(text.data() + start, '\n', size_t(text.size() - start)));
            const qsizetype end = at ? qsizetype(at - text.data()) : text.size();
            line(text.sliced(start, end - start));
            start = end + 1;
        }
    }

    void line(QByteArrayView rawLine) {
        ++lineNumber;
        const QByteArrayView text = trimmedEnd(rawLine);
        const std::optional<Head<QByteArrayView>> head = lineHead(text);
        if (!head) return;
        const QByteArrayView word = head->keyword();
        const Keyword keyword = keywordOf(word);
        const bool noArgument = head->argsAt == text.size();
        if (noArgument) refuse(Refusal::Reason::noArgument, word);
        if (keyword == Keyword::other) {
            // The options a server takes nothing from are split only when they name other files
            // or keywords to pass over, and only checked while no line has been found refused.
            const bool ignoreUnknown = isKeyword(word, "ignoreunknown");
            const bool split = !noArgument && (ignoreUnknown || (!include && isKeyword(word, "include"))) &&
                               splitArgs(text, head->argsAt, args);
            if (split && ignoreUnknown) ignoreUnknownLine(word);
            else if (split && !args.isEmpty()) include = true;
            if (!refused && !noArgument) {
                if (!isKnownOption(word)) refuse(Refusal::Reason::unknownOption, word);
                else if (!quotesClosed(text, head->argsAt)) refuse(Refusal::Reason::invalidQuotes, word);
            }
            return;
        }
        const bool split = !noArgument && splitArgs(text, head->argsAt, args);
        if (!noArgument && !split) refuse(Refusal::Reason::invalidQuotes, word);
        if (!split) args.clear();
        if (keyword == Keyword::host) {
            // A Host line with no pattern ssh can read applies to no alias; its options stay its own.
            if (split && args.contains(QString())) refuse(Refusal::Reason::emptyArgument, word);
            hostLine();
        } else if (keyword == Keyword::match) {
            matchLine();
        } else if (split) {
            if (args.isEmpty() || args.first().isEmpty()) return refuse(Refusal::Reason::missingArgument, word);
            if (args.size() > 1) refuse(Refusal::Reason::extraArguments, word);
            if (keyword == Keyword::port && !port(args.first())) refuse(Refusal::Reason::badPort, word, args.first());
            optionLine(keyword);
        }
    }

    // A port as ssh reads it, from 1 to 65535; none when ssh refuses it.
    std::optional<qint64> port(const QString& text) {
        if (const qint64 number = numericPort(text); number >= 0)
            return number > 0 ? std::optional<qint64>(number) : std::nullopt;
        auto it = ports.constFind(text);
        if (it == ports.constEnd()) it = ports.insert(text, servicePort(text));
        return *it;
    }

    // ssh takes the value of the first IgnoreUnknown line that applies to the host it reads the
    // file for, and compares it lower-cased with the lower-cased keyword.
    void ignoreUnknownLine(QByteArrayView word) {
        if (args.isEmpty() || args.first().isEmpty()) return refuse(Refusal::Reason::missingArgument, word);
        if (args.size() > 1) refuse(Refusal::Reason::extraArguments, word);
        if (ignoredUnknownSettled) return;
        ignoredUnknown << args.first().toLower().split(',');
        const Section& section = sections.back();
        const bool everyHost = section.kind == Section::Kind::global ||
                               (section.kind == Section::Kind::host && section.patterns >= 0 &&
                                patternLists[section.patterns].contains(QStringLiteral("*")) &&
                                std::none_of(patternLists[section.patterns].cbegin(),
                                             patternLists[section.patterns].cend(),
                                             [](const QString& p) { return p.startsWith('!'); }));
        ignoredUnknownSettled = everyHost;
    }

    bool isKnownOption(QByteArrayView word) const {
        char lower[40];
        if (word.size() >= qsizetype(sizeof lower)) return isIgnored(word);
        for (qsizetype i = 0; i < word.size(); ++i)
            lower[i] = word[i] >= 'A' && word[i] <= 'Z' ? char(word[i] + ('a' - 'A')) : word[i];
        const QByteArrayView lowered(lower, word.size());
        return SSHConfigKeywords::isKnown(lowered) || isIgnored(lowered);
    }

    // An unknown keyword that an IgnoreUnknown line names is passed over; the line may stand in
    // a block of another host, so any of them counts (ssh then refuses the file for some hosts only).
    bool isIgnored(QByteArrayView word) const {
        if (ignoredUnknown.isEmpty()) return false;
        const QString keyword = utf8Text(word).toLower();
        bool named = false;
        for (const QString& pattern : ignoredUnknown) {
            const bool negated = pattern.startsWith('!');
            if (!matchesPattern(keyword, negated ? pattern.mid(1) : pattern)) continue;
            if (negated) return false;
            named = true;
        }
        return named;
    }

    void refuse(Refusal::Reason reason, QByteArrayView word, const QString& value = QString()) {
        if (refused) return;
        refused = Refusal{reason, lineNumber, utf8Text(word).toLower(), value};
    }

    void hostLine() {
        bool plainOnly = true;  // every pattern a plain alias: it selects exactly the aliases it names
        for (const QString& pattern : std::as_const(args))
            if (!isPlainAlias(pattern)) plainOnly = false;
        const qsizetype index = qsizetype(sections.size());
        for (const QString& pattern : std::as_const(args)) {
            if (!isPlainAlias(pattern)) continue;
            // ssh reads "me@box" given to it as user me at box, so this block never applies to it.
            if (pattern.contains('@')) {
                if (!userAtHostSeen.contains(pattern)) {
                    userAtHostSeen.insert(pattern);
                    userAtHost << pattern;
                }
                continue;
            }
            auto it = aliasIndex.constFind(pattern);
            if (it == aliasIndex.constEnd()) {
                it = aliasIndex.insert(pattern, qsizetype(aliases.size()));
                aliases.push_back({pattern, {}});
            }
            QVarLengthArray<qsizetype, 1>& own = aliases[size_t(*it)].sections;
            if (plainOnly && (own.isEmpty() || own.back() != index)) own.append(index);
        }
        if (!plainOnly) everyHostSections << index;
        Section section(Section::Kind::host);
        if (!plainOnly) {
            section.patterns = patternLists.size();
            patternLists << args;
        }
        sections.push_back(std::move(section));
    }

    void matchLine() {
        // Its conditions depend on the connection; only "Match all" holds for every host.
        const bool all = args.size() == 1 && args.first().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
        if (all) everyHostSections << qsizetype(sections.size());
        sections.emplace_back(all ? Section::Kind::global : Section::Kind::match);
    }

    void optionLine(Keyword keyword) {
        Section& section = sections.back();
        const Field field = keyword == Keyword::port       ? portField
                            : keyword == Keyword::hostName ? hostNameField
                            : keyword == Keyword::user     ? userField
                                                           : identityFileField;
        if (section.given & field) return;
        section.given |= field;
        if (field == portField) section.port = port(args.first()).value_or(portValue(args.first()));
        else if (field == hostNameField) section.hostName = args.first();
        else (field == userField ? section.user : section.identityFile) = *values.insert(args.first());
    }

    QList<SSHServer> servers(QSet<QUuid>* withoutUser) {
        QList<SSHServer> out;
        if (!utf8 || byteOrderMark) return out;
        out.reserve(qsizetype(aliases.size()));
        for (const Alias& alias : aliases) {
            const QString *hostName = nullptr, *user = nullptr, *identityFile = nullptr;
            const qint64* port = nullptr;
            auto take = [](auto*& slot, const Section& section, Field field, const auto& value) {
                if (!slot && (section.given & field)) slot = &value;
            };
            // The alias's own sections and those that may hold for any host, merged in file order.
            const QVarLengthArray<qsizetype, 1>& own = alias.sections;
            qsizetype i = 0, j = 0;
            while (i < own.size() || j < everyHostSections.size()) {
                const bool fromOwn = j >= everyHostSections.size() || (i < own.size() && own[i] < everyHostSections[j]);
                const Section& section = sections[size_t(fromOwn ? own[i++] : everyHostSections[j++])];
                if (section.kind == Section::Kind::host && !fromOwn &&
                    !hostLineMatches(patternLists[section.patterns], alias.name))
                    continue;
                take(hostName, section, hostNameField, section.hostName);
                take(user, section, userField, section.user);
                take(port, section, portField, section.port);
                take(identityFile, section, identityFileField, section.identityFile);
            }
            const QString host = hostName ? expandHostName(*hostName, alias.name) : alias.name;
            if (host.contains(QLatin1String(kGitHubHost), Qt::CaseInsensitive)) continue;
            // Without a User line ssh logs in as the local user, as the program's user runs it.
            if (!user && localUser.isNull()) localUser = localUserName();
            out << SSHServer(QUuid::createUuid(), alias.name, host, user ? *user : localUser, port ? *port : 22,
                             identityFile ? *identityFile : QString(), environmentFor(alias.name), QString(), true);
            if (!user && withoutUser) withoutUser->insert(out.back().id);
        }
        return out;
    }
};

Reader::Reader() : d(std::make_unique<State>()) {}
Reader::~Reader() = default;

void Reader::add(QByteArrayView bytes) {
    const char* last = nullptr;
    for (qsizetype i = bytes.size(); i > 0; --i)
        if (bytes[i - 1] == '\n') {
            last = bytes.data() + i - 1;
            break;
        }
    if (!last) {
        d->partLine += bytes;
        return;
    }
    qsizetype wholeFrom = 0;
    if (!d->partLine.isEmpty()) {
        const qsizetype rest = qsizetype(static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size()))) -
                                         bytes.data());
        d->partLine += bytes.first(rest + 1);
        d->lines(d->partLine);
        d->partLine.clear();
        wholeFrom = rest + 1;
    }
    const qsizetype end = qsizetype(last - bytes.data()) + 1;
    d->lines(bytes.sliced(wholeFrom, end - wholeFrom));
    d->partLine = bytes.sliced(end).toByteArray();
}

void Reader::finish() {
    d->lines(d->partLine);
    d->partLine.clear();
}

bool Reader::isUtf8() const { return d->utf8; }
bool Reader::namesInclude() const { return d->utf8 && !d->byteOrderMark && d->include; }
bool Reader::startsWithByteOrderMark() const { return d->utf8 && d->byteOrderMark; }
QList<SSHServer> Reader::servers(QSet<QUuid>* withoutUser) const { return d->servers(withoutUser); }
std::optional<Refusal> Reader::refusal() const {
    return d->utf8 && !d->byteOrderMark ? d->refused : std::nullopt;
}
QStringList Reader::userAtHostAliases() const { return d->utf8 && !d->byteOrderMark ? d->userAtHost : QStringList(); }

QList<SSHServer> parse(const QString& text) { return parseUtf8(text.toUtf8()); }

QList<SSHServer> parseUtf8(QByteArrayView utf8) {
    Reader reader;
    reader.add(utf8);
    reader.finish();
    return reader.servers();
}

QString localUserName() {
    const uid_t uid = getuid();
    passwd entry{}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
    return QString::fromLocal8Bit(found->pw_name);
}

bool hasInclude(const QString& text) {
    Reader reader;
    reader.add(text.toUtf8());
    reader.finish();
    return reader.namesInclude();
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
        const QString text = utf8Text(QByteArrayView(config.constData() + start, end - start));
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

}  // namespace SSHConfigFile
