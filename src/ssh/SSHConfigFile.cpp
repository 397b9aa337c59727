#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"
#include "ssh/SSHConfigKeywords.h"
#include "ssh/SSHConfigPorts.h"
#include "ssh/SSHConfigWords.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace SSHConfigFile {

using namespace SSHConfigWords;

namespace {

bool isPlainAlias(const QString& pattern) {
    return !pattern.isEmpty() && !pattern.startsWith('!') && !pattern.contains('*') && !pattern.contains('?');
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

// A "%" that is not "%h" or "%%": ssh stops for such a HostName ("unknown key", "invalid format").
bool hasUnknownToken(const QString& value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '%') continue;
        if (i + 1 == value.size() || (value[i + 1] != 'h' && value[i + 1] != '%')) return true;
        ++i;
    }
    return false;
}

// Does a Host line's pattern list select the alias (its UTF-8 bytes)? ssh stops at the first
// negated pattern that matches: the alias is ruled out. A Match value's comma list reads alike.
bool hostLineMatches(const QByteArrayList& patterns, QByteArrayView alias) {
    bool matched = false;
    for (const QByteArray& raw : patterns) {
        const bool negated = raw.startsWith('!');
        if (!matchesBytes(alias, negated ? QByteArrayView(raw).sliced(1) : QByteArrayView(raw))) continue;
        if (negated) return false;
        matched = true;
    }
    return matched;
}

// A Host line that selects no host at all: no pattern, a negation of every host, or only plain
// aliases each negated on the same line.
bool selectsNoHost(const QByteArrayList& patterns) {
    bool plainOnly = true, anyPositive = false;
    QByteArrayList negated;
    for (const QByteArray& p : patterns) {
        if (p.startsWith('!')) {
            if (matchesEveryHost(QByteArrayView(p).sliced(1))) return true;
            negated << p.mid(1);
            continue;
        }
        anyPositive = true;
        if (p.contains('*') || p.contains('?')) plainOnly = false;
    }
    if (!anyPositive) return true;
    if (!plainOnly) return false;
    for (const QByteArray& p : patterns) {
        if (p.startsWith('!')) continue;
        if (std::none_of(negated.cbegin(), negated.cend(), [&](const QByteArray& n) { return matchesBytes(p, n); }))
            return false;
    }
    return true;
}

}  // namespace


std::optional<Line> splitLine(QStringView rawLine) {
    const QStringView text = trimmedEnd(rawLine);
    const std::optional<Head<QStringView>> head = lineHead(text);
    if (!head) return std::nullopt;
    Line line;
    line.keyword = asciiLower(head->keyword());
    if (!splitArgs(text, head->argsAt, line.args) || line.args.isEmpty()) return std::nullopt;
    return line;
}

bool matchesPattern(const QString& host, const QString& pattern, qsizetype* steps) {
    return matchesBytes(host.toUtf8(), pattern.toUtf8(), steps);
}

// A section is the lines under one Host or Match line; the lines before the first apply to every
// host. Only the first value of each option in a section can ever count.
struct Reader::State {
    // Whether a Match block holds in one of ssh's passes over the file.
    enum class Holds : quint8 { no, yes, undecided };
    // Kept small: a config of 20,000 hosts has as many sections.
    struct Section {
        enum class Kind : quint8 { global, host, match };
        explicit Section(Kind k) : kind(k) {}
        Kind kind;
        quint8 given = 0;              // which fields a line of the section set, as `Field` bits
        bool canonicalize = false;     // CanonicalizeHostname other than "no"
        Holds firstPass = Holds::yes;  // a Match block's, in ssh's first and final passes
        Holds finalPass = Holds::yes;
        bool everyHost = false;        // holds for every host in the first pass
        bool noHost = false;           // a Host line that selects no host
        qsizetype line = 0;
        qsizetype patterns = -1;       // into `patternLists`, where the aliases are not all plain
        qsizetype originalHosts = -1;  // into `originalHostLists`: a Match block's originalhost conditions
        qint64 port = 0;
        QString hostName, user, identityFile;
    };
    enum Field : quint8 { hostNameField = 1, userField = 2, portField = 4, identityFileField = 8, canonicalField = 16 };
    // Each plain alias in file order, with its plain sections in file order: looking up an alias
    // costs its own sections, not the whole file.
    struct Alias {
        QString name;
        QVarLengthArray<qsizetype, 1> sections;
    };

    // A deque: sections never move as it grows.
    std::deque<Section> sections{globalSection()};
    QList<QByteArrayList> patternLists;
    // A Match line's originalhost conditions: the lower-cased patterns and whether negated. They
    // hold or not for each alias, the name ssh is given, in both of its passes.
    struct OriginalHost {
        QByteArrayList patterns;
        bool negated = false;
    };
    QList<QList<OriginalHost>> originalHostLists;
    std::deque<Alias> aliases;
    QHash<QString, qsizetype> aliasIndex;
    // Global ones, Match blocks and Host blocks with patterns, in file order.
    QList<qsizetype> everyHostSections{0};
    // Users and key files repeat from host to host: each value is held once.
    QSet<QString> values;
    QStringList args;  // one list for every line's arguments
    QList<qsizetype> notUtf8Words;
    QByteArray partLine;  // the start of a line the next piece goes on with
    std::vector<QChar> scratch;  // where UTF-8 is checked
    bool utf8 = true;
    bool include = false;
    bool firstLine = true;
    // A Match line asks for "final": ssh reads the file a second time for the host name it got.
    bool finalPass = false;
    // A CanonicalDomains line: ssh may look the name up under those domains before its second pass.
    bool canonicalDomains = false;
    QStringList canonicalNameHosts;  // the aliases that lookup may give other values, from servers()
    qsizetype lineNumber = 0;
    std::optional<Refusal> refused;  // the first line ssh stops at
    // Lines ssh stops at for some hosts only (an unknown keyword an IgnoreUnknown of some block
    // names, an empty pattern behind a negation): ssh asked for one host may name them.
    QSet<qsizetype> someHostsLines;
    // Each such line with what lets a host pass it (a negated pattern before the empty one, the
    // blocks whose IgnoreUnknown names the keyword) and ssh's refusal for the others.
    struct SomeHostsLine {
        Refusal refusal;
        QByteArrayList negated;
        QList<qsizetype> passingSections;
    };
    QList<SomeHostsLine> someHosts;
    QSet<qsizetype> everyServerLines;  // those no alias of the file passes, known at the end
    struct IgnoreLine {
        qsizetype section;
        QByteArrayList patterns;
    };
    QList<IgnoreLine> ignoreLines;  // the IgnoreUnknown lines that count, in file order
    QList<qsizetype> notUtf8Lines;  // lines of server options not read for bytes that are not UTF-8
    // The ASCII-lower-cased patterns of the IgnoreUnknown lines that may be the first one ssh
    // takes for some host: ssh keeps only the first line that applies, so once a line that applies
    // to every host has been read, later ones count for none.
    QByteArrayList ignoredUnknown;
    bool ignoredUnknownSettled = false;
    QHash<QString, std::optional<qint64>> ports;  // each service name's port, looked up once
    QString localUser;  // ssh's user for a host no User line names, looked up once when needed
    QStringList userAtHost;          // aliases with "@", left out
    QSet<QString> userAtHostSeen;
    // ssh refuses a file that begins with a byte-order mark (it reads the mark as part of the
    // first keyword): such a file gives no servers either.
    bool byteOrderMark = false;

    static Section globalSection() {
        Section s(Section::Kind::global);
        s.everyHost = true;
        return s;
    }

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

    // Whole lines: no UTF-8 sequence holds a line feed, so they are checked on their own. ssh
    // reads bytes: a comment is passed over whatever its bytes, and only a line whose words are
    // not UTF-8 is checked word by word.
    void lines(QByteArrayView text) {
        if (byteOrderMark || text.isEmpty()) return;
        if (std::exchange(firstLine, false) && text.startsWith("\xEF\xBB\xBF")) {
            byteOrderMark = true;
            return;
        }
        const bool whole = checkUtf8(text);
        if (!whole) utf8 = false;
        for (qsizetype start = 0; start < text.size();) {
            const char* at = static_cast<const char*>(std::memchr(text.data() + start, '\n', size_t(text.size() - start)));
            const qsizetype end = at ? qsizetype(at - text.data()) : text.size();
            const QByteArrayView one = text.sliced(start, end - start);
            line(one, !whole && !checkUtf8(one));
            start = end + 1;
        }
    }

    // The line's arguments; `notUtf8Words` says which are not UTF-8 when the line is not.
    bool split(QByteArrayView text, qsizetype at, bool checkWords) {
        notUtf8Words.clear();
        return splitArgs(text, at, args, checkWords ? &notUtf8Words : nullptr);
    }

    // Leaves out the words that are not UTF-8, noting the line; true when there were some.
    bool dropNotUtf8Words() {
        if (notUtf8Words.isEmpty()) return false;
        for (qsizetype i = notUtf8Words.size(); i-- > 0;) args.removeAt(notUtf8Words[i]);
        if (notUtf8Lines.isEmpty() || notUtf8Lines.back() != lineNumber) notUtf8Lines << lineNumber;
        return true;
    }

    void line(QByteArrayView rawLine, bool notUtf8 = false) {
        ++lineNumber;
        const QByteArrayView text = trimmedEnd(rawLine);
        const std::optional<Head<QByteArrayView>> head = lineHead(text);
        if (!head) return;
        const QByteArrayView word = head->keyword();
        const Keyword keyword = keywordOf(word);
        const bool noArgument = head->argsAt == text.size();
        if (noArgument) refuse(Refusal::Reason::noArgument, word);
        if (keyword == Keyword::other) {
            if (isKeyword(word, "canonicaldomains")) canonicalDomains = true;
            // The options a server takes nothing from are split only when they name other files
            // or keywords to pass over, and only checked while no line has been found refused.
            const bool ignoreUnknown = isKeyword(word, "ignoreunknown");
            const bool wasSplit = !noArgument && (ignoreUnknown || (!include && isKeyword(word, "include"))) &&
                                  split(text, head->argsAt, notUtf8);
            if (wasSplit && ignoreUnknown) ignoreUnknownLine(word);
            else if (wasSplit && !args.isEmpty()) include = true;
            if (!noArgument) unknownOrOpenQuote(text, *head, word);
            return;
        }
        const bool wasSplit = !noArgument && split(text, head->argsAt, notUtf8);
        if (!noArgument && !wasSplit) refuse(Refusal::Reason::invalidQuotes, word);
        // The word positions of a line not split belong to an earlier line's words.
        if (!wasSplit) {
            args.clear();
            notUtf8Words.clear();
        }
        if (keyword == Keyword::host) {
            dropNotUtf8Words();
            hostLine(word);
        } else if (keyword == Keyword::match) {
            dropNotUtf8Words();
            matchLine(word, wasSplit);
        } else if (wasSplit) {
            if (args.isEmpty() || args.first().isEmpty()) return refuse(Refusal::Reason::missingArgument, word);
            if (args.size() > 1) refuse(Refusal::Reason::extraArguments, word);
            // A value ssh reads as bytes the program cannot hold costs only its line.
            if (dropNotUtf8Words()) return;
            if (keyword == Keyword::port && !port(args.first())) refuse(Refusal::Reason::badPort, word, args.first());
            optionLine(keyword);
        }
    }

    void unknownOrOpenQuote(QByteArrayView text, const Head<QByteArrayView>& head, QByteArrayView word) {
        char buffer[64];
        QByteArray longer;
        QByteArrayView lowered;
        if (word.size() <= qsizetype(sizeof buffer)) {
            for (qsizetype i = 0; i < word.size(); ++i)
                buffer[i] = word[i] >= 'A' && word[i] <= 'Z' ? char(word[i] + ('a' - 'A')) : word[i];
            lowered = QByteArrayView(buffer, word.size());
        } else {
            longer = asciiLower(word);
            lowered = longer;
        }
        if (!SSHConfigKeywords::isKnown(lowered)) {
            // Passed over for the hosts whose IgnoreUnknown names it; ssh asked for another stops here.
            if (!isIgnored(lowered)) return refuse(Refusal::Reason::unknownOption, word);
            someHostsLines.insert(lineNumber);
            SomeHostsLine some{
                Refusal{Refusal::Reason::unknownOption, lineNumber, utf8Text(asciiLower(word)), {}}, {}, {}};
            for (const IgnoreLine& ignore : std::as_const(ignoreLines))
                if (hostLineMatches(ignore.patterns, lowered)) some.passingSections << ignore.section;
            someHosts << std::move(some);
        } else if (!refused && !quotesClosed(text, head.argsAt)) {
            refuse(Refusal::Reason::invalidQuotes, word);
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
    // file for, and compares it ASCII-lower-cased with the lower-cased keyword.
    void ignoreUnknownLine(QByteArrayView word) {
        dropNotUtf8Words();
        if (args.isEmpty() || args.first().isEmpty()) return refuse(Refusal::Reason::missingArgument, word);
        if (args.size() > 1) refuse(Refusal::Reason::extraArguments, word);
        const Section& section = sections.back();
        if (ignoredUnknownSettled || section.noHost || section.firstPass == Holds::no) return;
        ignoredUnknown << asciiLower(args.first().toUtf8()).split(',');
        ignoreLines << IgnoreLine{qsizetype(sections.size()) - 1, asciiLower(args.first().toUtf8()).split(',')};
        ignoredUnknownSettled = section.everyHost;
    }

    // An unknown keyword that an IgnoreUnknown line names is passed over; the line may stand in
    // a block of another host, so any of them counts (ssh then refuses the file for some hosts only).
    bool isIgnored(QByteArrayView lowered) const {
        bool named = false;
        for (const QByteArray& pattern : ignoredUnknown) {
            const bool negated = pattern.startsWith('!');
            if (!matchesBytes(lowered, negated ? QByteArrayView(pattern).sliced(1) : QByteArrayView(pattern))) continue;
            if (negated) return false;
            named = true;
        }
        return named;
    }

    void refuse(Refusal::Reason reason, QByteArrayView word, const QString& value = QString()) {
        if (refused) return;
        refused = Refusal{reason, lineNumber, utf8Text(asciiLower(word)), value};
    }

    void hostLine(QByteArrayView word) {
        // ssh stops reading the line at the first negated pattern that matches: an empty pattern
        // behind a negation is reached only for the hosts the negation leaves.
        const qsizetype empty = args.indexOf(QString());
        if (empty >= 0) {
            bool negation = false, everyHostNegated = false;
            for (qsizetype i = 0; i < empty; ++i) {
                if (!args[i].startsWith('!')) continue;
                negation = true;
                if (matchesEveryHost(args[i].mid(1).toUtf8())) everyHostNegated = true;
            }
            if (!negation) {
                refuse(Refusal::Reason::emptyArgument, word);
            } else if (!everyHostNegated) {
                someHostsLines.insert(lineNumber);
                SomeHostsLine some{
                    Refusal{Refusal::Reason::emptyArgument, lineNumber, utf8Text(asciiLower(word)), {}}, {}, {}};
                for (qsizetype i = 0; i < empty; ++i)
                    if (args[i].startsWith('!')) some.negated << args[i].mid(1).toUtf8();
                someHosts << std::move(some);
            }
            args.resize(empty);
        }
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
        section.line = lineNumber;
        if (!plainOnly) {
            QByteArrayList patterns;
            for (const QString& pattern : std::as_const(args)) patterns << pattern.toUtf8();
            section.noHost = selectsNoHost(patterns);
            section.everyHost = patterns.contains("*") && std::none_of(patterns.cbegin(), patterns.cend(),
                                                                      [](const QByteArray& p) { return p.startsWith('!'); });
            section.patterns = patternLists.size();
            patternLists << std::move(patterns);
        } else {
            section.noHost = args.isEmpty();
        }
        sections.push_back(std::move(section));
    }

    // A Match line's conditions as ssh checks them (a bad one refuses the file), and whether the
    // block holds in each pass: "all", "canonical" and "final" are known from the file, the others
    // depend on the connection.
    void matchLine(QByteArrayView word, bool wasSplit) {
        Section section(Section::Kind::match);
        section.line = lineNumber;
        Holds first = Holds::yes, last = Holds::yes;
        const auto both = [&](Holds firstHolds, Holds lastHolds) {
            const auto meet = [](Holds& into, Holds h) {
                if (into == Holds::no || h == Holds::no) into = Holds::no;
                else if (h == Holds::undecided) into = Holds::undecided;
            };
            meet(first, firstHolds);
            meet(last, lastHolds);
        };
        int attributes = 0;
        bool bad = false, sawAll = false;
        QList<OriginalHost> originalHosts;
        const auto badMatch = [&](Refusal::Reason reason, const QString& what) {
            bad = true;
            if (!refused) refused = Refusal{reason, lineNumber, utf8Text(asciiLower(word)), what};
        };
        qsizetype i = 0;
        while (wasSplit && !bad && i < args.size()) {
            const QString original = args[i++];
            if (original.isEmpty()) break;
            if (original.startsWith('#')) {
                i = args.size();
                break;
            }
            const bool negate = original.startsWith('!');
            const QString attribute = asciiLower(QStringView(original).sliced(negate ? 1 : 0));
            if (attribute == QLatin1String("all")) {
                sawAll = true;
                const bool more = i < args.size() && !args[i].isEmpty() && !args[i].startsWith('#');
                if (attributes > 1 || more) badMatch(Refusal::Reason::matchAllCombined, original);
                else if (negate) both(Holds::no, Holds::no);
                i = args.size();
                break;
            }
            ++attributes;
            if (attribute == QLatin1String("canonical") || attribute == QLatin1String("final")) {
                if (attribute == QLatin1String("final") && !negate) finalPass = true;
                both(negate ? Holds::yes : Holds::no, negate ? Holds::no : Holds::yes);
                continue;
            }
            if (i >= args.size() || args[i].isEmpty() || args[i].startsWith('#')) {
                badMatch(Refusal::Reason::matchMissingCriteria, QStringView(original).sliced(negate ? 1 : 0).toString());
                break;
            }
            ++i;
            // Known here: the user the program runs as, and the alias ssh is given.
            if (attribute == QLatin1String("localuser")) {
                if (localUser.isNull()) localUser = localUserName();
                const Holds holds = hostLineMatches(args[i - 1].toUtf8().split(','), localUser.toUtf8()) != negate
                                        ? Holds::yes
                                        : Holds::no;
                both(holds, holds);
                continue;
            }
            if (attribute == QLatin1String("originalhost")) {
                originalHosts << OriginalHost{asciiLower(args[i - 1].toUtf8()).split(','), negate};
                continue;
            }
            static const QStringList kConnection{"host", "user", "exec"};
            if (!kConnection.contains(attribute))
                badMatch(Refusal::Reason::matchUnsupported, QStringView(original).sliced(negate ? 1 : 0).toString());
            both(Holds::undecided, Holds::undecided);
        }
        if (wasSplit && !bad && attributes == 0 && !sawAll)
            badMatch(Refusal::Reason::matchNoAttributes, QString());
        // A line ssh cannot read holds for no host.
        if (bad || !wasSplit) first = last = Holds::no;
        section.firstPass = first;
        section.finalPass = last;
        section.everyHost = first == Holds::yes && originalHosts.isEmpty();
        if (!originalHosts.isEmpty()) {
            section.originalHosts = originalHostLists.size();
            originalHostLists << std::move(originalHosts);
        }
        everyHostSections << qsizetype(sections.size());
        sections.push_back(std::move(section));
    }
    void optionLine(Keyword keyword) {
        Section& section = sections.back();
        const Field field = keyword == Keyword::port                   ? portField
                            : keyword == Keyword::hostName             ? hostNameField
                            : keyword == Keyword::user                 ? userField
                            : keyword == Keyword::canonicalizeHostname ? canonicalField
                                                                       : identityFileField;
        if (section.given & field) return;
        section.given |= field;
        if (field == canonicalField) {
            // ssh's "yes", "true" and "always" (any case) turn it on; a value it does not know refuses the file.
            const QString value = asciiLower(args.first());
            section.canonicalize =
                value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("always");
        } else if (field == portField) section.port = port(args.first()).value_or(portValue(args.first()));
        else if (field == hostNameField) section.hostName = args.first();
        else (field == userField ? section.user : section.identityFile) = *values.insert(args.first());
    }

    // What one alias takes, field by field, over ssh's passes.
    struct Taken {
        const QString *hostName = nullptr, *user = nullptr, *identityFile = nullptr;
        const qint64* port = nullptr;
        const bool* canonicalize = nullptr;
        bool undecided = false;  // a Match block that depends on the connection would set a field
        void take(const Section& section) {
            auto one = [&](auto*& slot, Field field, const auto& value) {
                if (!slot && (section.given & field)) slot = &value;
            };
            one(hostName, hostNameField, section.hostName);
            one(user, userField, section.user);
            one(port, portField, section.port);
            one(identityFile, identityFileField, section.identityFile);
            one(canonicalize, canonicalField, section.canonicalize);
        }
        bool wouldTake(const Section& section) const {
            return ((section.given & hostNameField) && !hostName) || ((section.given & userField) && !user) ||
                   ((section.given & portField) && !port) || ((section.given & identityFileField) && !identityFile) ||
                   ((section.given & canonicalField) && !canonicalize);
        }
    };

    // One pass over the sections for `host`: its own and those that may hold for any host, merged
    // in file order.
    // `original` is the alias, lower-cased as ssh compares it with originalhost.
    void pass(Taken& taken, const QString& host, bool final, const QByteArray& original) const {
        static const QVarLengthArray<qsizetype, 1> none;
        const auto found = aliasIndex.constFind(host);
        const QVarLengthArray<qsizetype, 1>& own = found == aliasIndex.constEnd() ? none : aliases[size_t(*found)].sections;
        const QByteArray hostBytes = host.toUtf8();
        qsizetype i = 0, j = 0;
        while (i < own.size() || j < everyHostSections.size()) {
            const bool fromOwn = j >= everyHostSections.size() || (i < own.size() && own[i] < everyHostSections[j]);
            const Section& section = sections[size_t(fromOwn ? own[i++] : everyHostSections[j++])];
            if (section.kind == Section::Kind::host && !fromOwn &&
                !hostLineMatches(patternLists[section.patterns], hostBytes))
                continue;
            if (section.kind == Section::Kind::match) {
                Holds holds = final ? section.finalPass : section.firstPass;
                if (holds != Holds::no && !originalHostHolds(section, original)) holds = Holds::no;
                if (holds == Holds::undecided && taken.wouldTake(section)) taken.undecided = true;
                if (holds != Holds::yes) continue;
            }
            taken.take(section);
        }
    }

    bool originalHostHolds(const Section& section, const QByteArray& original) const {
        if (section.originalHosts < 0) return true;
        for (const OriginalHost& condition : originalHostLists[section.originalHosts])
            if (hostLineMatches(condition.patterns, original) == condition.negated) return false;
        return true;
    }

    // Does ssh, reading the file for the alias, get past a line it stops at for some hosts only?
    bool passes(const SomeHostsLine& line, const Alias& alias) const {
        const QByteArray bytes = alias.name.toUtf8();
        for (const QByteArray& negated : line.negated)
            if (matchesBytes(bytes, negated)) return true;
        for (const qsizetype at : line.passingSections) {
            const Section& section = sections[size_t(at)];
            const bool selects = section.kind == Section::Kind::global ||
                                 (section.kind == Section::Kind::match && section.firstPass != Holds::no &&
                                  originalHostHolds(section, asciiLower(bytes))) ||
                                 (section.kind == Section::Kind::host &&
                                  (section.patterns >= 0 ? hostLineMatches(patternLists[section.patterns], bytes)
                                                         : alias.sections.contains(at)));
            if (selects) return true;
        }
        return false;
    }

    // The lines ssh stops at for some hosts only where it stops for every alias of the file.
    void findEveryServerLines() {
        if (aliases.empty()) return;
        for (const SomeHostsLine& line : std::as_const(someHosts))
            if (std::none_of(aliases.cbegin(), aliases.cend(), [&](const Alias& alias) { return passes(line, alias); }))
                everyServerLines.insert(line.refusal.line);
    }

    // ssh's host name for the final pass: HostName's, else the alias, lower-cased unless an address.
    static QString finalHost(const QString& host) {
        if (host.contains(':') || std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c == '.' || c.isDigit(); }))
            return host;
        return asciiLower(host);
    }

    QList<SSHServer> servers(QSet<QUuid>* withoutUser, QStringList* undecided, QStringList* unknownToken) {
        QList<SSHServer> out;
        if (byteOrderMark) return out;
        out.reserve(qsizetype(aliases.size()));
        canonicalNameHosts.clear();
        for (const Alias& alias : aliases) {
            Taken taken;
            const QByteArray original = asciiLower(alias.name.toUtf8());
            pass(taken, alias.name, false, original);
            const QString host = taken.hostName ? expandHostName(*taken.hostName, alias.name) : alias.name;
            // Canonicalization makes ssh read the file again too, as "Match final" does.
            const bool canonical = taken.canonicalize && *taken.canonicalize;
            if (finalPass || canonical) pass(taken, finalHost(host), true, original);
            if (canonical && canonicalDomains) canonicalNameHosts << alias.name;
            if (host.contains(QLatin1String(kGitHubHost), Qt::CaseInsensitive)) continue;
            if (taken.hostName && hasUnknownToken(*taken.hostName)) {
                if (unknownToken) *unknownToken << alias.name;
                continue;
            }
            // Without a User line ssh logs in as the local user, as the program's user runs it.
            if (!taken.user && localUser.isNull()) localUser = localUserName();
            out << SSHServer(QUuid::createUuid(), alias.name, host, taken.user ? *taken.user : localUser,
                             taken.port ? *taken.port : 22, taken.identityFile ? *taken.identityFile : QString(),
                             environmentFor(alias.name), QString(), true);
            if (!taken.user && withoutUser) withoutUser->insert(out.back().id);
            if (taken.undecided && undecided) *undecided << alias.name;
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
    d->findEveryServerLines();
}

bool Reader::isUtf8() const { return d->utf8; }
bool Reader::namesInclude() const { return !d->byteOrderMark && d->include; }
bool Reader::startsWithByteOrderMark() const { return d->byteOrderMark; }
QList<SSHServer> Reader::servers(QSet<QUuid>* withoutUser, QStringList* undecided, QStringList* unknownToken) const {
    return d->servers(withoutUser, undecided, unknownToken);
}
std::optional<Refusal> Reader::refusal() const {
    if (d->byteOrderMark) return std::nullopt;
    // ssh stops at the first of a line that refuses the file and one that refuses every alias.
    for (const State::SomeHostsLine& some : std::as_const(d->someHosts)) {
        if (d->refused && d->refused->line < some.refusal.line) break;
        if (!d->everyServerLines.contains(some.refusal.line)) continue;
        Refusal refusal = some.refusal;
        refusal.everyServer = true;
        return refusal;
    }
    return d->refused;
}
QStringList Reader::canonicalNameHosts() const { return d->canonicalNameHosts; }
bool Reader::refusedForSomeHostsOnly(qsizetype line) const {
    return d->someHostsLines.contains(line) && !d->everyServerLines.contains(line);
}
bool Reader::refusedForEveryServer(qsizetype line) const { return d->everyServerLines.contains(line); }
QStringList Reader::userAtHostAliases() const { return !d->byteOrderMark ? d->userAtHost : QStringList(); }
QList<qsizetype> Reader::notUtf8Lines() const { return !d->byteOrderMark ? d->notUtf8Lines : QList<qsizetype>(); }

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

}  // namespace SSHConfigFile
