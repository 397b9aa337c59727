#include "ssh/SSHConfigFile.h"

#include "core/Localization.h"
#include "ssh/SSHConfigKeywords.h"
#include "ssh/SSHConfigPatterns.h"
#include "ssh/SSHConfigLineJoiner.h"
#include "ssh/SSHConfigPorts.h"
#include "ssh/SSHConfigUtf8Check.h"
#include "ssh/SSHConfigWords.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace SSHConfigFile {

using namespace SSHConfigWords;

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
        quint8 canonicalize = 0;       // CanonicalizeHostname: `Canonical`
        bool proxied = false;          // a ProxyJump or ProxyCommand other than "none"
        Holds firstPass = Holds::yes;  // a Match block's, in ssh's first and final passes
        Holds finalPass = Holds::yes;
        bool everyHost = false;        // holds for every host in the first pass
        bool noHost = false;           // a Host line that selects no host
        qsizetype line = 0;
        qsizetype patterns = -1;       // into `patternLists`, where the aliases are not all plain
        qsizetype conditions = -1;     // into `conditionLists`: a Match block's host, user and originalhost
        // The section an included file's section also needs: the one its Include line stands in.
        qsizetype guard = -1;
        qint64 port = 0;
        QString hostName, user, identityFile;
    };
    enum Field : quint8 {
        hostNameField = 1,
        userField = 2,
        portField = 4,
        identityFileField = 8,
        canonicalField = 16,
        proxyField = 32
    };
    enum Canonical : quint8 { canonicalNo, canonicalYes, canonicalAlways };
    // Each plain alias in file order, with its plain sections in file order: looking up an alias
    // costs its own sections, not the whole file.
    struct Alias {
        QString name;
        QVarLengthArray<qsizetype, 1> sections;
    };

    // A deque: sections never move as it grows.
    std::deque<Section> sections{globalSection()};
    QList<QByteArrayList> patternLists;
    // A Match line's conditions the file settles for each alias: originalhost (the name ssh is
    // given), host (the HostName so far, else that name) and user (the User so far, else the
    // local user), with their patterns (lower-cased but for user) and whether negated.
    struct Condition {
        enum class Kind : quint8 { originalHost, host, user };
        Kind kind;
        QByteArrayList patterns;
        bool negated = false;
    };
    QList<QList<Condition>> conditionLists;
    bool userConditions = false;
    bool hostConditions = false;
    // Include lines: who reads the files they name (none: they are noted, not followed), how deep
    // the file being read is, and the section an included file's sections hold within.
    IncludeFiles includeFiles;
    static constexpr int kMaxIncludeDepth = 16;  // ssh's own limit
    static constexpr qint64 kVisitsPerByte = 8;
    int includeDepth = 0;
    qsizetype includeLineNumber = 0;  // the main file's line whose Include is being read
    qsizetype guard = -1;
    QVarLengthArray<qsizetype, 4> hostAliases;  // the aliases of the current plain Host section
    std::deque<Alias> aliases;
    // A quick hash of the UTF-16 units (FNV-1a): the names are the user's own, and short.
    struct NameHash {
        size_t operator()(const QString& name) const noexcept {
            size_t hash = 14695981039346656037ull;
            for (const QChar c : name) hash = (hash ^ c.unicode()) * 1099511628211ull;
            return hash;
        }
    };
    std::unordered_map<QString, qsizetype, NameHash> aliasIndex;
    // Global ones, Match blocks and Host blocks with patterns, in file order.
    QList<qsizetype> everyHostSections{0};
    // Made by servers(): those of them that give a field, and from each on the fields they give
    // together (one more, empty, at the end).
    QList<qsizetype> givingSections;
    QList<quint8> givenFrom;
    // Sections visited for the aliases, bounded by the bytes read: past it the rest is left.
    qint64 bytesRead = 0;
    mutable qint64 visits = 0;
    bool tooManyPatterns = false;
    // Users and key files repeat from host to host: each value is held once.
    QSet<QString> values;
    QString lastUser, lastIdentityFile;  // most hosts repeat the one before: no look-up then
    QStringList args;  // one list for every line's arguments
    QList<qsizetype> notUtf8Words;
    SSHConfigLineJoiner joiner;
    SSHConfigUtf8Check utf8Check;
    bool utf8 = true;
    bool include = false;
    // ssh gave up on the whole file (Include nested past its depth): it reads nothing of it, and
    // neither does the reader from there on.
    bool stopped = false;
    const std::atomic<bool>* cancelled = nullptr;  // the reading is no longer wanted
    bool halted() const { return stopped || (cancelled && cancelled->load(std::memory_order_relaxed)); }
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

    // Whole lines: no UTF-8 sequence holds a line feed, so they are checked on their own. ssh
    // reads bytes: a comment is passed over whatever its bytes, and only a line whose words are
    // not UTF-8 is checked word by word.
    void lines(QByteArrayView text) {
        if (byteOrderMark || text.isEmpty() || halted()) return;
        if (std::exchange(firstLine, false) && text.startsWith("\xEF\xBB\xBF")) {
            byteOrderMark = true;
            return;
        }
        bytesRead += text.size();
        const bool whole = utf8Check.isUtf8(text);
        if (!whole) utf8 = false;
        for (qsizetype start = 0; start < text.size();) {
            const char* at = static_cast<const char*>(std::memchr(text.data() + start, '\n', size_t(text.size() - start)));
            const qsizetype end = at ? qsizetype(at - text.data()) : text.size();
            const QByteArrayView one = text.sliced(start, end - start);
            line(one, !whole && !utf8Check.isUtf8(one));
            if (halted()) return;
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
        if (includeDepth == 0 && (notUtf8Lines.isEmpty() || notUtf8Lines.back() != lineNumber))
            notUtf8Lines << lineNumber;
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
            const bool includes = !ignoreUnknown && isKeyword(word, "include");
            const bool wasSplit = !noArgument && (ignoreUnknown || includes) && split(text, head->argsAt, notUtf8);
            if (!noArgument) unknownOrOpenQuote(text, *head, word);
            if (wasSplit && ignoreUnknown) ignoreUnknownLine(word);
            else if (wasSplit && !args.isEmpty()) includeLine();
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
            if (args.size() > 1 && keyword != Keyword::proxy) refuse(Refusal::Reason::extraArguments, word);
            // A value ssh reads as bytes the program cannot hold costs only its line.
            if (dropNotUtf8Words()) return;
            // ProxyCommand takes the rest of the line; only whether there is one counts.
            if (keyword == Keyword::proxy) return optionLine(keyword);
            if (keyword == Keyword::port && !port(args.first())) refuse(Refusal::Reason::badPort, word, args.first());
            optionLine(keyword);
        }
    }

    // ssh reads the files an Include line names in its place, each as if its lines stood there:
    // those before its first Host or Match line go on with the section around the Include line,
    // and the sections it opens hold only where that one does. After it, that section goes on.
    void includeLine() {
        if (!includeFiles) {
            include = true;
            return;
        }
        // ssh reads an included file one level deeper and gives up on the whole file past its
        // limit, so a file that includes itself, however often, is read 17 levels deep and no more.
        if (includeDepth >= kMaxIncludeDepth) {
            for (const QString& word : std::as_const(args))
                if (!includeFiles(word).isEmpty()) return stop(Refusal::Reason::tooManyIncludes);
            return;
        }
        const QStringList words = args;  // the lines read meanwhile take `args`
        const qsizetype outer = qsizetype(sections.size()) - 1;
        const qsizetype savedGuard = guard, savedLine = lineNumber;
        const auto savedAliases = hostAliases;
        const Section& around = sections.back();
        guard = around.kind == Section::Kind::global && around.guard < 0 ? -1 : outer;
        ++includeDepth;
        if (includeDepth == 1) includeLineNumber = savedLine;
        for (const QString& word : words) {
            if (halted()) break;
            for (const QByteArray& file : includeFiles(word)) {
                lineNumber = 0;
                lines(file);
                if (halted()) break;
            }
        }
        --includeDepth;
        guard = savedGuard;
        lineNumber = savedLine;
        hostAliases = savedAliases;
        if (qsizetype(sections.size()) - 1 == outer) return;
        Section next = sections[size_t(outer)];
        next.given = 0;
        next.hostName = next.user = next.identityFile = QString();
        const qsizetype index = qsizetype(sections.size());
        if (next.kind == Section::Kind::host && next.patterns < 0)
            for (const qsizetype alias : std::as_const(hostAliases)) aliases[size_t(alias)].sections.append(index);
        else everyHostSections << index;
        sections.push_back(std::move(next));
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
            // ssh names an included file's lines with that file: its own check words them.
            if (includeDepth > 0) return;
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
    bool isIgnored(QByteArrayView lowered) const { return hostLineMatches(ignoredUnknown, lowered); }

    // ssh's fatal error: nothing of the file applies; named by the main file's Include line.
    void stop(Refusal::Reason reason, const QString& value = QString()) {
        stopped = true;
        refused = Refusal{reason, includeDepth > 0 ? includeLineNumber : lineNumber, QStringLiteral("include"), value};
        refused->readsNothing = true;
    }

    void refuse(Refusal::Reason reason, QByteArrayView word, const QString& value = QString()) {
        if (refused || includeDepth > 0) return;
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
            } else if (!everyHostNegated && includeDepth == 0) {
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
        QByteArrayList patterns;
        if (!plainOnly)
            for (const QString& pattern : std::as_const(args)) patterns << pattern.toUtf8();
        hostAliases.clear();
        for (const QString& pattern : std::as_const(args)) {
            if (!isPlainAlias(pattern)) continue;
            // A negation on its own line rules it out (`Host x !*`): ssh never reads the block for it.
            if (!plainOnly && !hostLineMatches(patterns, pattern.toUtf8())) continue;
            // ssh reads "me@box" given to it as user me at box, so this block never applies to it.
            if (pattern.contains('@')) {
                if (!userAtHostSeen.contains(pattern)) {
                    userAtHostSeen.insert(pattern);
                    userAtHost << pattern;
                }
                continue;
            }
            // A Host line of a file included under another block holds only where that one does:
            // an alias that block never selects is no server (ssh never applies it there).
            if (guard >= 0 && !guardSelects(pattern)) continue;
            // One look-up whether the alias is new or not.
            const auto [it, added] = aliasIndex.try_emplace(pattern, qsizetype(aliases.size()));
            if (added) aliases.push_back({pattern, {}});
            QVarLengthArray<qsizetype, 1>& own = aliases[size_t(it->second)].sections;
            if (plainOnly && (own.isEmpty() || own.back() != index)) {
                own.append(index);
                hostAliases.append(it->second);
            }
        }
        if (!plainOnly) everyHostSections << index;
        Section section(Section::Kind::host);
        section.line = lineNumber;
        section.guard = guard;
        if (!plainOnly) {
            section.noHost = selectsNoHost(patterns);
            section.everyHost =
                guard < 0 && patterns.contains("*") &&
                std::none_of(patterns.cbegin(), patterns.cend(), [](const QByteArray& p) { return p.startsWith('!'); });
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
        QList<Condition> conditions;
        const auto badMatch = [&](Refusal::Reason reason, const QString& what) {
            bad = true;
            if (!refused && includeDepth == 0) refused = Refusal{reason, lineNumber, utf8Text(asciiLower(word)), what};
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
            // ssh compares host names lower-cased, the user as it is.
            using Kind = Condition::Kind;
            const std::optional<Kind> kind = attribute == QLatin1String("originalhost")
                                                 ? std::optional(Kind::originalHost)
                                             : attribute == QLatin1String("host") ? std::optional(Kind::host)
                                             : attribute == QLatin1String("user") ? std::optional(Kind::user)
                                                                                  : std::nullopt;
            if (kind) {
                const QByteArray patterns = args[i - 1].toUtf8();
                conditions << Condition{*kind, (*kind == Kind::user ? patterns : asciiLower(patterns)).split(','),
                                        negate};
                if (*kind == Kind::user) userConditions = true;
                if (*kind == Kind::host) hostConditions = true;
                continue;
            }
            // A command's outcome is the connection's own.
            if (attribute != QLatin1String("exec"))
                badMatch(Refusal::Reason::matchUnsupported, QStringView(original).sliced(negate ? 1 : 0).toString());
            both(Holds::undecided, Holds::undecided);
        }
        if (wasSplit && !bad && attributes == 0 && !sawAll)
            badMatch(Refusal::Reason::matchNoAttributes, QString());
        // A line ssh cannot read holds for no host.
        if (bad || !wasSplit) first = last = Holds::no;
        section.firstPass = first;
        section.finalPass = last;
        section.everyHost = first == Holds::yes && conditions.isEmpty() && guard < 0;
        section.guard = guard;
        if (!conditions.isEmpty()) {
            section.conditions = conditionLists.size();
            conditionLists << std::move(conditions);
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
                            : keyword == Keyword::proxy                ? proxyField
                                                                       : identityFileField;
        if (section.given & field) return;
        section.given |= field;
        if (field == canonicalField) {
            // ssh's "yes", "true" and "always" (any case) turn it on; a value it does not know refuses the file.
            const QString value = asciiLower(args.first());
            section.canonicalize = value == QLatin1String("always")                                  ? canonicalAlways
                                   : value == QLatin1String("yes") || value == QLatin1String("true") ? canonicalYes
                                                                                                     : canonicalNo;
        } else if (field == proxyField) {
            section.proxied = args.first() != QLatin1String("none");
        } else if (field == portField) section.port = port(args.first()).value_or(portValue(args.first()));
        else if (field == hostNameField) section.hostName = args.first();
        else {
            QString& last = field == userField ? lastUser : lastIdentityFile;
            if (last != args.first()) last = *values.insert(args.first());
            (field == userField ? section.user : section.identityFile) = last;
        }
    }

    // What one alias takes, field by field, over ssh's passes.
    struct Taken {
        const QString *hostName = nullptr, *user = nullptr, *identityFile = nullptr;
        const qint64* port = nullptr;
        const quint8* canonicalize = nullptr;
        const bool* proxied = nullptr;  // ssh takes the first ProxyJump or ProxyCommand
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
            one(proxied, proxyField, section.proxied);
        }
        quint8 fields() const {
            return quint8((hostName ? hostNameField : 0) | (user ? userField : 0) | (port ? portField : 0) |
                          (identityFile ? identityFileField : 0) | (canonicalize ? canonicalField : 0) |
                          (proxied ? proxyField : 0));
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
    // `alias`, when given, is the one `host` names (no look-up).
    void pass(Taken& taken, const QString& host, bool final, const QByteArray& original,
              const Alias* alias = nullptr) const {
        static const QVarLengthArray<qsizetype, 1> none;
        if (!alias) {
            const auto found = aliasIndex.find(host);
            if (found != aliasIndex.end()) alias = &aliases[size_t(found->second)];
        }
        const QVarLengthArray<qsizetype, 1>& own = alias ? alias->sections : none;
        const Seen seen{own, host, final, original, taken, {}};
        const QList<qsizetype>& every = givingSections;
        qsizetype i = 0, j = 0;
        while (i < own.size() || j < every.size()) {
            // Past its own sections, an alias that has every field the rest could give is done:
            // a file of many pattern blocks costs each alias the blocks it still needs.
            if (i == own.size() && (givenFrom[j] & ~taken.fields()) == 0) break;
            const bool fromOwn = j >= every.size() || (i < own.size() && own[i] < every[j]);
            const Section& section = sections[size_t(fromOwn ? own[i++] : every[j++])];
            ++visits;
            const Holds holds = selects(section, fromOwn, seen);
            if (holds == Holds::undecided && taken.wouldTake(section)) taken.undecided = true;
            if (holds == Holds::yes) taken.take(section);
        }
    }

    // Whether the block the current Include line stands in may hold for the alias.
    bool guardSelects(const QString& alias) const {
        static const QVarLengthArray<qsizetype, 1> none;
        const auto found = aliasIndex.find(alias);
        const QVarLengthArray<qsizetype, 1>& own = found != aliasIndex.end() ? aliases[size_t(found->second)].sections : none;
        const QByteArray bytes = alias.toUtf8();
        const QByteArray original = asciiLower(bytes);
        const Taken nothing;
        const Seen seen{own, alias, false, original, nothing, bytes};
        return selects(sections[size_t(guard)], ownHolds(own, guard), seen) != Holds::no;
    }

    // Whether an alias's own sections (in file order) hold the section: an alias an included file
    // names again and again has many.
    static bool ownHolds(const QVarLengthArray<qsizetype, 1>& own, qsizetype section) {
        return std::binary_search(own.cbegin(), own.cend(), section);
    }

    // Where ssh stands in a pass when it meets a section.
    struct Seen {
        const QVarLengthArray<qsizetype, 1>& own;  // the plain sections of the name read for
        const QString& host;
        bool final;
        const QByteArray& original;
        const Taken& taken;
        mutable std::optional<QByteArray> bytes;  // of `host`, made when a pattern needs them
        const QByteArray& hostBytes() const {
            if (!bytes) bytes = host.toUtf8();
            return *bytes;
        }
    };

    // Does the section hold for the name read for, and the one its Include line stands in?
    Holds selects(const Section& section, bool listed, const Seen& seen) const {
        Holds holds = Holds::yes;
        // `Host *` holds for every name without a look at it.
        if (section.kind == Section::Kind::host && !section.everyHost)
            holds = (section.patterns >= 0 ? hostLineMatches(patternLists[section.patterns], seen.hostBytes()) : listed)
                        ? Holds::yes
                        : Holds::no;
        else if (section.kind == Section::Kind::match) holds = seen.final ? section.finalPass : section.firstPass;
        if (holds != Holds::no && section.kind == Section::Kind::match && !conditionsHold(section, seen))
            holds = Holds::no;
        if (holds == Holds::no || section.guard < 0) return holds;
        const Holds outer = selects(sections[size_t(section.guard)], ownHolds(seen.own, section.guard), seen);
        return outer == Holds::yes ? holds : outer;
    }

    bool conditionsHold(const Section& section, const Seen& seen) const {
        if (section.conditions < 0) return true;
        for (const Condition& condition : conditionLists[section.conditions]) {
            QByteArray name;
            if (condition.kind == Condition::Kind::originalHost) name = seen.original;
            else if (condition.kind == Condition::Kind::user)
                name = (seen.taken.user ? *seen.taken.user : localUser).toUtf8();
            // The host name so far: ssh's final pass reads for it, the first for HostName's (with
            // "%h" the name given) or, without one, the name given.
            else if (seen.final || !seen.taken.hostName) name = asciiLower(seen.hostBytes());
            else name = asciiLower(expandHostName(*seen.taken.hostName, seen.host).toUtf8());
            if (hostLineMatches(condition.patterns, name) == condition.negated) return false;
        }
        return true;
    }

    // Does ssh, reading the file for the alias, get past a line it stops at for some hosts only?
    bool passes(const SomeHostsLine& line, const Alias& alias) const {
        const QByteArray bytes = alias.name.toUtf8();
        for (const QByteArray& negated : line.negated)
            if (matchesBytes(bytes, negated)) return true;
        const QByteArray original = asciiLower(bytes);
        const Taken nothing;
        const Seen seen{alias.sections, alias.name, false, original, nothing, bytes};
        return std::any_of(line.passingSections.cbegin(), line.passingSections.cend(), [&](qsizetype at) {
            return selects(sections[size_t(at)], ownHolds(alias.sections, at), seen) != Holds::no;
        });
    }

    // The lines ssh stops at for some hosts only where it stops for every alias of the file.
    void findEveryServerLines() {
        if (aliases.empty()) return;
        if (userConditions && localUser.isNull()) localUser = localUserName();
        for (const SomeHostsLine& line : std::as_const(someHosts))
            if (std::none_of(aliases.cbegin(), aliases.cend(), [&](const Alias& alias) { return passes(line, alias); }))
                everyServerLines.insert(line.refusal.line);
    }

    QList<SSHServer> servers(QSet<QUuid>* withoutUser, QStringList* undecided, QStringList* unknownToken) {
        QList<SSHServer> out;
        if (byteOrderMark || stopped) return out;
        out.reserve(qsizetype(aliases.size()));
        canonicalNameHosts.clear();
        if (userConditions && localUser.isNull()) localUser = localUserName();
        // A section that gives nothing changes no alias (most of an often included file's).
        givingSections.clear();
        for (const qsizetype at : std::as_const(everyHostSections))
            if (sections[size_t(at)].given != 0) givingSections << at;
        givenFrom = QList<quint8>(givingSections.size() + 1, 0);
        for (qsizetype k = givingSections.size(); k-- > 0;)
            givenFrom[k] = quint8(givenFrom[k + 1] | sections[size_t(givingSections[k])].given);
        NewServerIds ids;
        // Many pattern blocks that each give a field few aliases get cost every alias all of them.
        const qint64 mostVisits = kVisitsPerByte * bytesRead + (1 << 20);
        for (const Alias& alias : aliases) {
            if (halted()) return {};
            if (visits > mostVisits) {
                tooManyPatterns = true;
                break;
            }
            Taken taken;
            // The name ssh is given, as Match conditions compare it; only they need it.
            const QByteArray original = conditionLists.isEmpty() ? QByteArray() : asciiLower(alias.name.toUtf8());
            pass(taken, alias.name, false, original, &alias);
            const QString host = taken.hostName ? expandHostName(*taken.hostName, alias.name) : alias.name;
            // Canonicalization makes ssh read the file again too, as "Match final" does; under "yes"
            // it looks no proxied host up.
            const quint8 canonical = taken.canonicalize ? *taken.canonicalize : quint8(canonicalNo);
            const bool proxied = taken.proxied && *taken.proxied;
            if (finalPass || canonical != canonicalNo) pass(taken, finalHostName(host), true, original);
            if (canonicalDomains && (canonical == canonicalAlways || (canonical == canonicalYes && !proxied)))
                canonicalNameHosts << alias.name;
            if (containsIgnoringCase(host, QLatin1String(kGitHubHost))) continue;
            if (taken.hostName && hasUnknownToken(*taken.hostName)) {
                if (unknownToken) *unknownToken << alias.name;
                continue;
            }
            // Without a User line ssh logs in as the local user, as the program's user runs it.
            if (!taken.user && localUser.isNull()) localUser = localUserName();
            out << SSHServer(ids.next(), alias.name, host, taken.user ? *taken.user : localUser,
                             taken.port ? *taken.port : 22, taken.identityFile ? *taken.identityFile : QString(),
                             environmentForAlias(alias.name), QString(), true);
            if (!taken.user && withoutUser) withoutUser->insert(out.back().id);
            if (taken.undecided && undecided) *undecided << alias.name;
        }
        return out;
    }
};

Reader::Reader() : d(std::make_unique<State>()) {}
Reader::~Reader() = default;

void Reader::add(QByteArrayView bytes) { d->joiner.add(bytes, [this](QByteArrayView text) { d->lines(text); }); }
void Reader::finish() {
    d->joiner.finish([this](QByteArrayView lines) { d->lines(lines); });
    d->findEveryServerLines();
}
void Reader::setIncludeFiles(IncludeFiles files) { d->includeFiles = std::move(files); }
void Reader::setCancel(const std::atomic<bool>* cancelled) { d->cancelled = cancelled; }
void Reader::expectBytes(qint64 bytes) {
    // A host block takes a hundred bytes or more; the room is bounded whatever the size said.
    constexpr qint64 kBytesPerAlias = 100, kMostAliases = 1 << 18;
    d->aliasIndex.reserve(size_t(std::clamp<qint64>(bytes / kBytesPerAlias, 0, kMostAliases)));
}
bool Reader::isUtf8() const { return d->utf8; }
bool Reader::namesInclude() const { return !d->byteOrderMark && d->include; }
bool Reader::startsWithByteOrderMark() const { return d->byteOrderMark; }
bool Reader::tooManyPatterns() const { return d->tooManyPatterns; }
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
bool Reader::matchesHostOrUser() const { return d->userConditions || d->hostConditions; }
bool Reader::refusedForSomeHostsOnly(qsizetype line) const {
    return d->someHostsLines.contains(line) && !d->everyServerLines.contains(line);
}
bool Reader::refusedForEveryServer(qsizetype line) const { return d->everyServerLines.contains(line); }
QStringList Reader::userAtHostAliases() const { return !d->byteOrderMark ? d->userAtHost : QStringList(); }
QList<qsizetype> Reader::notUtf8Lines() const { return !d->byteOrderMark ? d->notUtf8Lines : QList<qsizetype>(); }

}  // namespace SSHConfigFile
