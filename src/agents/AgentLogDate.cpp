/*
 * Turns one RFC 3339 text into a UTC time without touching locale or time zone data. The parser
 * reads the fixed 19-character date and time by position, then an optional fraction, then a
 * required zone, and a calendar formula converts the result to milliseconds since 1970. Ranges are
 * checked only after the whole shape has matched.
 */
#include "agents/AgentLogDate.h"

namespace {
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year. For 1970-01-01
    // this gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is
    // 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}
}  // namespace

std::optional<QDateTime> AgentLogDate::parse(std::string_view s) {
    // Writes out only when every character is a digit, so a failed call leaves the caller's
    // variable unset.
    auto digits = [&](size_t pos, size_t count, int& out) {
        if (pos + count > s.size()) return false;
        int v = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return true;
    };
    int year, month, day, hour, minute, second;
    // Twenty characters are the 19 of the date and time plus at least one for the zone, which
    // keeps every fixed index below in range.
    if (s.size() < 20 || !digits(0, 4, year) || s[4] != '-' || !digits(5, 2, month) || s[7] != '-'
        || !digits(8, 2, day) || s[10] != 'T' || !digits(11, 2, hour) || s[13] != ':' || !digits(14, 2, minute)
        || s[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    size_t pos = 19;
    int millis = 0;
    if (s[pos] == '.') {
        // Any number of fraction digits; milliseconds are kept.
        int count = 0;
        for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++count)
            if (count < 3) millis = millis * 10 + (s[pos] - '0');
        // Pads a short fraction: ".5" becomes 500, while ".1239" has already stopped at 123.
        for (; count < 3; ++count) millis *= 10;
    }
    if (pos >= s.size()) return std::nullopt;  // no zone: never guessed as local time
    int offsetMinutes = 0;
    if (s[pos] == 'Z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!digits(pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(pos + 4, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        // The offset is subtracted later, so 12:00+02:00 gives 120 minutes here and 10:00 UTC in
        // the end.
        offsetMinutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // The month is tested before daysInMonth uses it as an array index. A leap second written as
    // 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 ms = (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000 + millis - qint64(offsetMinutes) * 60000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
