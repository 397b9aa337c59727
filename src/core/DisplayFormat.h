#pragma once

#include "core/LocalizedText.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Texts of times, counts and durations as the program shows them, in the interface language
// (pl_PL or en_US).
namespace DisplayFormat {
// The time alone for today, otherwise an abbreviated date with the time.
QString time(const QDateTime& date);
QString time(const QDateTime& date, const QDateTime& now, const QTimeZone& zone);
// Compact count: "950", "1.2K", "12K", "3.4M" / "1,2 tys.", "3,4 mln".
QString tokens(qint64 count);
// A number with `decimals` places and the decimal sign of the interface language ("5,5" / "5.5").
QString decimal(double value, int decimals);
QString decimal(double value, int decimals, bool polish);
// "45 s", "4 min 12 s", "1 h 2 min"; negative gives "0 s".
QString duration(double seconds);

// The order of names in a list the user reads: letter case ignored (the C locale's collation,
// which a test machine or a service may run with, puts "Zed" before "atom"), ties by the name itself.
int compareNames(const QString& a, const QString& b);

// A count with its noun in the interface language. Polish has three forms: `one` for 1, `few`
// for 2–4, 22–24, … (not 12–14), `many` for the rest; English `one` for 1, `other` otherwise.
struct PolishNoun {
    const char* one;
    const char* few;
    const char* many;
};
struct EnglishNoun {
    const char* one;
    const char* other;
};
QString counted(qint64 count, PolishNoun pl, EnglishNoun en);
// The same in both languages, for a message worded when it is read.
LocalizedText countedText(qint64 count, PolishNoun pl, EnglishNoun en);
}  // namespace DisplayFormat
