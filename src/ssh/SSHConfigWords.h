#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

// How ssh takes a config line apart into its words, and compares them (bytes, ASCII case), over
// text or over its UTF-8 bytes alike. Used by SSHConfigFile only.
namespace SSHConfigWords {

inline bool isLineSpace(QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ssh's glob over bytes: "?" takes one byte, so it never takes a letter of two bytes ("ß").
// Greedy with one way back: on a mismatch only the last "*" seen takes one more byte, so the
// work is at most (host + 1) × (pattern + 1) comparisons, never exponential.
inline bool matchesBytes(QByteArrayView host, QByteArrayView pattern, qsizetype* steps = nullptr) {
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

// ssh lowers keywords and IgnoreUnknown patterns with tolower() in the C locale: ASCII only, so
// "FÖO" is "fÖo" and the Kelvin sign stays what it is.
inline QByteArray asciiLower(QByteArrayView bytes) {
    QByteArray out = bytes.toByteArray();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return out;
}
inline QString asciiLower(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out)
        if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// A pattern of "*" alone (or several) matches every host.
inline bool matchesEveryHost(QByteArrayView pattern) {
    return !pattern.isEmpty() && std::all_of(pattern.begin(), pattern.end(), [](char c) { return c == '*'; });
}

// The file is split as text or as its UTF-8 bytes: every character that splits it is ASCII, and no
// byte of a longer UTF-8 sequence is.
inline bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 to text keeping a leading U+FEFF, which QString::fromUtf8 drops as a byte-order mark of
// each string it decodes: ssh reads the mark as part of the word ("\uFEFFweb" is not "web").
inline QString utf8Text(QByteArrayView utf8) {
    qsizetype marks = 0;
    while (utf8.sliced(marks * 3).startsWith("\xEF\xBB\xBF")) ++marks;
    if (marks == 0) return QString::fromUtf8(utf8);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(utf8.sliced(marks * 3));
}
inline QString toText(QStringView text) { return text.toString(); }
inline QString toText(QByteArrayView utf8) { return utf8Text(utf8); }
inline QString toText(const QString& text) { return text; }
inline QString toText(const QByteArray& utf8) { return utf8Text(utf8); }
inline bool isUtf8Word(QStringView) { return true; }
inline bool isUtf8Word(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);  // decoded only when taken as text
    return !decoder.hasError();
}

// A keyword against a lower-case name, ignoring ASCII case as ssh does.
inline bool isKeyword(QByteArrayView word, const char* name) {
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
inline View trimmedEnd(View rawLine) {
    qsizetype end = rawLine.size();
    while (end > 0 && (isLineSpace(rawLine[end - 1]) || rawLine[end - 1] == '\f')) --end;
    return rawLine.first(end);
}

inline QString owned(QStringView text) { return text.toString(); }
inline QByteArray owned(QByteArrayView bytes) { return bytes.toByteArray(); }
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
inline bool takeWord(View text, qsizetype& i, Head<View>& word) {
    const qsizetype start = i, n = text.size();
    qsizetype at = i;
    while (at < n && !isLineSpace(text[at]) && text[at] != '=' && text[at] != '"') ++at;
    word.isJoined = false;
    word.plain = text.sliced(start, at - start);
    if (at == n) {
        i = n;
        return true;
    }
    const auto skipSpace = [&] {
        while (i < n && isLineSpace(text[i])) ++i;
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
inline std::optional<Head<View>> lineHead(View text) {
    Head<View> head;
    qsizetype i = 0;
    if (!takeWord(text, i, head)) return std::nullopt;
    // An empty first word (leading white space, one "=", an empty quote) gives way to the next.
    if (head.keyword().isEmpty() && !takeWord(text, i, head)) return std::nullopt;
    const View keyword = head.keyword();
    if (keyword.isEmpty() || keyword[0] == '#') return std::nullopt;
    while (i < text.size() && isLineSpace(text[i])) ++i;
    head.argsAt = i;
    return head;
}

// Whether every quote of the arguments from `i` on is closed, as ssh splits them; nothing is copied.
template <typename View>
inline bool quotesClosed(View text, qsizetype i) {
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
// can serve every line. `notUtf8`, when given, receives the indexes of the words that are not UTF-8.
template <typename View>
inline bool splitArgs(View text, qsizetype i, QStringList& args, QList<qsizetype>* notUtf8 = nullptr) {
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
            if (notUtf8 && !isUtf8Word(text.sliced(i, end - i))) *notUtf8 << args.size();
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
        if (notUtf8 && !isUtf8Word(arg)) *notUtf8 << args.size();
        args << toText(arg);
    }
    return true;
}

// The keywords a server's fields come from, told apart without a copy of the line.
enum class Keyword { host, match, hostName, user, port, identityFile, canonicalizeHostname, proxy, other };
inline Keyword keywordOf(QByteArrayView keyword) {
    switch (keyword.size()) {
    case 4:
        return isKeyword(keyword, "host")   ? Keyword::host
               : isKeyword(keyword, "user") ? Keyword::user
               : isKeyword(keyword, "port") ? Keyword::port
                                            : Keyword::other;
    case 5: return isKeyword(keyword, "match") ? Keyword::match : Keyword::other;
    case 8: return isKeyword(keyword, "hostname") ? Keyword::hostName : Keyword::other;
    case 9:
        return isKeyword(keyword, "proxyjump") ? Keyword::proxy : Keyword::other;
    case 12:
        return isKeyword(keyword, "identityfile")   ? Keyword::identityFile
               : isKeyword(keyword, "proxycommand") ? Keyword::proxy
                                                    : Keyword::other;
    case 20:
        return isKeyword(keyword, "canonicalizehostname") ? Keyword::canonicalizeHostname : Keyword::other;
    default: return Keyword::other;
    }
}

}  // namespace SSHConfigWords
