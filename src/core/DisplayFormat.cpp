/*
 * Turns dates, counts, decimals and durations into display text. The functions whose wording
 * depends on language ask formattingLocaleName() on each call, so nothing is cached here between
 * calls. Shorter overloads fill in the current time, zone or language and pass on to the full
 * ones, which take these as arguments.
 */
#include "core/DisplayFormat.h"

#include "core/Localization.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

namespace DisplayFormat {
QString time(const QDateTime& date) {
    return time(date, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

QString time(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
    const QLocale locale(formattingLocaleName());
    const bool polish = locale.language() == QLocale::Polish;
    const QDateTime local = date.toTimeZone(zone);
    const QString clock = locale.toString(local.time(), QLocale::ShortFormat);
    // Both instants are moved to `zone` before their dates are compared: at UTC+2, 23:30 UTC and
    // 00:30 UTC the next day fall on one day, so only the clock is shown.
    if (local.date() == now.toTimeZone(zone).date()) return clock;
    const QString day = locale.toString(local.date(), polish ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
    return day + QStringLiteral(", ") + clock;
}

QString tokens(qint64 count) {
    const bool polish = QLocale(formattingLocaleName()).language() == QLocale::Polish;
    struct Unit { double size; const char* en; const char* pl; };
    static constexpr Unit kUnits[] = {
        {1e3, "K", " tys."}, {1e6, "M", " mln"}, {1e9, "B", " mld"}, {1e12, "T", " bln"}};
    const double magnitude = std::fabs(double(count));
    const QString sign = count < 0 ? QStringLiteral("-") : QString();
    if (magnitude < 1000) return QString::number(count);
    int unit = 0;
    double shown = 0;
    for (;; ++unit) {
        const double v = magnitude / kUnits[unit].size;
        // Two significant digits below 100 of a unit, whole numbers above, as compact notation does.
        shown = v < 10 ? std::round(v * 10) / 10 : std::round(v);
        // Tested after rounding, so 999950 does not end as "1000K": 999.95 rounds to 1000, the
        // loop moves on, and 0.99995 million gives "1M". The last unit takes whatever is left,
        // however large.
        if (shown < 1000 || unit + 1 == int(std::size(kUnits))) break;
    }
    QString number = shown == std::trunc(shown) ? QString::number(qint64(shown)) : QString::number(shown, 'f', 1);
    if (polish) number.replace('.', ',');
    return sign + number + QLatin1String(polish ? kUnits[unit].pl : kUnits[unit].en);
}

QString decimal(double value, int decimals) {
    return decimal(value, decimals, QLocale(formattingLocaleName()).language() == QLocale::Polish);
}

QString decimal(double value, int decimals, bool polish) {
    QLocale locale(polish ? QLocale::Polish : QLocale::English, polish ? QLocale::Poland : QLocale::UnitedStates);
    // Without this option, 1234.5 in English would come out as "1,234.5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

int compareNames(const QString& a, const QString& b) {
    // Names that differ only in case tie here, and the plain comparison below then gives them a
    // fixed order.
    if (const int folded = QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()); folded != 0) return folded;
    return QString::compare(a, b);
}

QString duration(double seconds) {
    // Rounded before it is split into units, so 59.6 becomes "1 min 0 s" and not "60 s".
    const qint64 s = qMax<qint64>(0, qint64(std::round(seconds)));
    if (s > 3599) return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
    if (s >= 60) return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 s").arg(s);
}

namespace {
const char* polishForm(qint64 count, PolishNoun pl) {
    if (count == 1) return pl.one;
    // The remainder keeps the sign; the absolute value of the smallest count does not exist.
    const qint64 remainder = count % 100, lastTwo = remainder < 0 ? -remainder : remainder, lastDigit = lastTwo % 10;
    // 22 takes `few`; 112 ends in 2 too, but its last two digits are 12, so it takes `many`, as
    // does 0.
    return lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14) ? pl.few : pl.many;
}
}  // namespace

QString counted(qint64 count, PolishNoun pl, EnglishNoun en) {
    return countedText(count, pl, en).current();
}

LocalizedText countedText(qint64 count, PolishNoun pl, EnglishNoun en) {
    const QString number = QString::number(count) + QLatin1Char(' ');
    return {number + QString::fromUtf8(polishForm(count, pl)), number + QString::fromUtf8(count == 1 ? en.one : en.other)};
}
}  // namespace DisplayFormat
