/*
 * Turns pieces of configuration text into decisions: whether a pattern list selects an alias,
 * which words a line holds, which host name results. Matching and word splitting are done by
 * shared helpers; the rules for "!" and "%" are added here. The functions share no state. Parsing
 * a whole text drives a Reader through add, finish and servers, in that order.
 */
#include "ssh/SSHConfigPatterns.h"

#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigWords.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace SSHConfigFile {

using namespace SSHConfigWords;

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
                // Steps over the second sign of the pair, so it cannot start a token of its own:
                // "%%h" gives "%h", not a percent sign and the alias.
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

bool hasUnknownToken(const QString& value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '%') continue;
        // A "%" at the very end has nothing to form a token with and counts as unknown too.
        if (i + 1 == value.size() || (value[i + 1] != 'h' && value[i + 1] != '%')) return true;
        // Skips the token just accepted: in "%%x" the second sign must not be judged together with
        // the "x".
        ++i;
    }
    return false;
}

bool hostLineMatches(const QByteArrayList& patterns, QByteArrayView alias) {
    bool matched = false;
    for (const QByteArray& raw : patterns) {
        const bool negated = raw.startsWith('!');
        if (!matchesBytes(alias, negated ? QByteArrayView(raw).sliced(1) : QByteArrayView(raw))) continue;
        // A negation wins wherever it stands: "* !db" rules out "db" although "*" matched it
        // before.
        if (negated) return false;
        matched = true;
    }
    // Still false when the list holds only negations that did not match, so "!db" alone does not
    // select "web".
    return matched;
}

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
    // A wildcard outside a negation may match names not listed here, so the line is taken to
    // select something.
    if (!plainOnly) return false;
    for (const QByteArray& p : patterns) {
        if (p.startsWith('!')) continue;
        // One alias that no negation covers is enough: "web1 !web*" selects nothing, "web1 db
        // !web*" still selects "db".
        if (std::none_of(negated.cbegin(), negated.cend(), [&](const QByteArray& n) { return matchesBytes(p, n); }))
            return false;
    }
    return true;
}

std::optional<Line> splitLine(QStringView rawLine) {
    const QStringView text = trimmedEnd(rawLine);
    const std::optional<Head<QStringView>> head = lineHead(text);
    if (!head) return std::nullopt;
    Line line;
    line.keyword = asciiLower(head->keyword());
    // The arguments' offset counts within the trimmed text, so that same text must be passed on. A
    // keyword without arguments gives no line, just as a failed split does.
    if (!splitArgs(text, head->argsAt, line.args) || line.args.isEmpty()) return std::nullopt;
    return line;
}

bool matchesPattern(const QString& host, const QString& pattern, qsizetype* steps) {
    return matchesBytes(host.toUtf8(), pattern.toUtf8(), steps);
}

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
    // The name lies in the local buffer, so it is copied into a string before returning.
    return QString::fromLocal8Bit(found->pw_name);
}

QString finalHostName(const QString& host) {
    if (host.contains(':') || std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c == '.' || c.isDigit(); }))
        return host;
    return asciiLower(host);
}

bool isPlainAlias(const QString& pattern) {
    return !pattern.isEmpty() && !pattern.startsWith('!') && !pattern.contains('*') && !pattern.contains('?');
}

}  // namespace SSHConfigFile
