/*
 * Takes one copied text through a chain of checks and returns a shortened link only when a query
 * parameter was dropped. clean rejects text that is not a single http or https URI, then finds
 * authority, query and fragment by position. The host from hostOf selects the site rules, and each
 * parameter name is compared with the general names, the prefixes and those site names. The result
 * is joined from slices of the input and never re-encoded.
 */
#include "clipboard/URLTrackingCleaner.h"

#include <QSet>
#include <QStringList>
#include <array>

namespace {

// Entries must be lower case, because clean lowers a parameter's name before looking it up.
const QSet<QString>& trackingNames() {
    static const QSet<QString> names = {
        "fbclid", "gclid", "dclid", "gbraid", "wbraid", "msclkid", "yclid", "twclid", "ttclid",
        "li_fat_id", "mc_cid", "mc_eid", "_hsenc", "_hsmi", "__hssc", "__hstc", "__hsfp",
        "hsctatracking", "mkt_tok", "igshid", "igsh", "oly_anon_id", "oly_enc_id", "vero_id",
        "vero_conv", "wickedid", "rb_clickid", "s_cid", "_ga", "_gl", "ref_src", "ref_url",
        "srsltid", "epik", "sc_cid", "mibextid"};
    return names;
}

constexpr std::array<const char*, 4> kPrefixes = {"utm_", "mtm_", "pk_", "hsa_"};

// Names dropped only on the listed domains and their subdomains; short ones such as t or s may
// carry real content on other sites.
struct HostRule {
    QStringList domains;
    QSet<QString> names;
};

const QList<HostRule>& hostRules() {
    static const QList<HostRule> rules = {
        {{"youtube.com", "youtu.be"}, {"si", "pp", "feature"}},
        {{"spotify.com", "spotify.link"}, {"si"}},
        {{"twitter.com", "x.com"}, {"s", "t"}},
        {{"tiktok.com"}, {"_r", "_t", "is_from_webapp", "sender_device", "is_copy_url"}},
        {{"linkedin.com"}, {"trk", "trackingid", "lipi", "lici"}},
        {{"facebook.com"}, {"__tn__", "__cft__"}},
    };
    return rules;
}

bool isHex(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a URI may hold literally (unreserved, reserved and '%' introducing two hex digits).
bool isValidUriText(const QString& s) {
    static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=");
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Has to come before isLetterOrNumber, which also accepts letters outside ASCII.
        if (c.unicode() > 0x7f) return false;
        if (c.isLetterOrNumber() || allowed.contains(c)) continue;
        if (c == '%' && i + 2 < s.size() && isHex(s.at(i + 1)) && isHex(s.at(i + 2))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// The host of an authority: without user information and port, lower-cased.
QString hostOf(const QString& authority) {
    QString hostPort = authority.mid(authority.lastIndexOf('@') + 1);
    // A bracketed IPv6 address has colons of its own, so it is cut at ']' before the port search;
    // the brackets stay.
    if (hostPort.startsWith('[')) {
        const int close = hostPort.indexOf(']');
        return close < 0 ? QString() : hostPort.left(close + 1).toLower();
    }
    const int colon = hostPort.lastIndexOf(':');
    if (colon >= 0) {
        const QString port = hostPort.mid(colon + 1);
        // example.com:8080 gives example.com; a port with a non-digit gives an empty host, which
        // clean rejects.
        for (QChar c : port)
            if (!c.isDigit()) return QString();
        hostPort.truncate(colon);
    }
    return hostPort.toLower();
}

// The added dot keeps the match on label borders: m.youtube.com matches youtube.com,
// notyoutube.com does not.
bool hostMatches(const QString& host, const QString& domain) {
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace

std::optional<QString> URLTrackingCleaner::clean(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 4096) return std::nullopt;
    for (QChar c : trimmed)
        if (c.isSpace()) return std::nullopt;
    const QString lower = trimmed.toLower();
    if (!lower.startsWith("https://") && !lower.startsWith("http://")) return std::nullopt;
    if (!isValidUriText(trimmed)) return std::nullopt;

    // scheme "://" authority path ["?" query] ["#" fragment]
    const int authorityStart = trimmed.indexOf("://") + 3;
    int authorityEnd = trimmed.size();
    // The earliest of the three ends the authority, as in x.com?s=20, where no path precedes the
    // query.
    for (QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
        const int at = trimmed.indexOf(stop, authorityStart);
        if (at >= 0 && at < authorityEnd) authorityEnd = at;
    }
    const QString host = hostOf(trimmed.mid(authorityStart, authorityEnd - authorityStart));
    if (host.isEmpty()) return std::nullopt;

    const int hash = trimmed.indexOf('#', authorityEnd);
    const int queryMark = trimmed.indexOf('?', authorityEnd);
    // A '?' after the '#' belongs to the fragment, so there is no query to clean.
    if (queryMark < 0 || (hash >= 0 && hash < queryMark)) return std::nullopt;
    const int queryEnd = hash >= 0 ? hash : int(trimmed.size());
    const QString query = trimmed.mid(queryMark + 1, queryEnd - queryMark - 1);
    if (query.isEmpty()) return std::nullopt;
    if (trimmed.indexOf('#', hash + 1) >= 0 && hash >= 0) return std::nullopt;  // two fragments

    QSet<QString> hostNames;
    for (const HostRule& rule : hostRules())
        for (const QString& domain : rule.domains)
            if (hostMatches(host, domain)) {
                hostNames.unite(rule.names);
                break;
            }

    QStringList kept;
    bool dropped = false;
    // Empty items survive the split, so a=1&&b=2 keeps its doubled '&' when another parameter is
    // dropped.
    for (const QString& item : query.split('&')) {
        const QString name = item.section('=', 0, 0).toLower();
        bool drop = trackingNames().contains(name) || hostNames.contains(name);
        for (const char* prefix : kPrefixes)
            drop = drop || name.startsWith(QLatin1String(prefix));
        if (drop)
            dropped = true;
        else
            kept << item;
    }
    if (!dropped) return std::nullopt;

    QString result = trimmed.left(queryMark);
    // For /?id=7&utm_source=news#top the slices are '/', '?id=7' and '#top'; with nothing kept,
    // the '?' goes too.
    if (!kept.isEmpty()) result += '?' + kept.join('&');
    result += trimmed.mid(queryEnd);
    if (result == trimmed) return std::nullopt;
    return result;
}
