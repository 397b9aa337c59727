#pragma once

// Lenient reads of decoded agent log lines: a missing key or one of another JSON type is absent.

#include <QDateTime>
#include <QString>
#include <cmath>
#include <limits>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace AgentJson {
using simdjson::dom::element;
using simdjson::dom::object;

inline std::optional<element> at(const object& o, std::string_view key) {
    element e;
    if (o.at_key(key).get(e)) return std::nullopt;
    return e;
}

inline std::optional<std::string_view> string(const object& o, std::string_view key) {
    std::string_view s;
    if (o.at_key(key).get_string().get(s)) return std::nullopt;
    return s;
}

inline bool isString(const object& o, std::string_view key, std::string_view value) {
    const auto s = string(o, key);
    return s && *s == value;
}

inline std::optional<object> objectAt(const object& o, std::string_view key) {
    object sub;
    if (o.at_key(key).get_object().get(sub)) return std::nullopt;
    return sub;
}

inline std::optional<bool> boolean(const object& o, std::string_view key) {
    bool b;
    if (o.at_key(key).get_bool().get(b)) return std::nullopt;
    return b;
}

inline std::optional<double> number(const object& o, std::string_view key) {
    auto e = at(o, key);
    if (!e || !e->is_number()) return std::nullopt;
    double d;
    if (e->get_double().get(d)) return std::nullopt;
    return d;
}

// A number's integer value (a fraction is dropped, the range clamped); 0 for anything else.
inline qint64 integer(const object& o, std::string_view key) {
    auto e = at(o, key);
    if (!e) return 0;
    int64_t i;
    if (!e->get_int64().get(i)) return i;
    uint64_t u;
    if (!e->get_uint64().get(u)) return std::numeric_limits<qint64>::max();
    double d;
    if (e->get_double().get(d) || std::isnan(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

inline QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The last part of a path a log names ("/a/b/" gives "b").
inline QString lastPathComponent(std::string_view path) {
    QString p = text(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p.section(QLatin1Char('/'), -1);
}

// Seconds since 1970, fractions kept to the millisecond; absent beyond any plausible date.
inline std::optional<QDateTime> fromEpochSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}
}  // namespace AgentJson
