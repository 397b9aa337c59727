// Counts worded with their noun: Polish picks one of three forms by the last two digits.
#include "core/DisplayFormat.h"
#include "support/ScopedLanguage.h"

#include <algorithm>
#include <limits>
#include <gtest/gtest.h>

namespace {

TEST(CountedNoun, PolishFormsFollowTheLastTwoDigitsEnglishTheOne) {
    const DisplayFormat::PolishNoun pl{"wynik", "wyniki", "wyników"};
    const DisplayFormat::EnglishNoun en{"result", "results"};
    const struct {
        qint64 count;
        const char* polish;
        const char* english;
    } cases[] = {
        {0, "0 wyników", "0 results"},     {1, "1 wynik", "1 result"},       {2, "2 wyniki", "2 results"},
        {4, "4 wyniki", "4 results"},      {5, "5 wyników", "5 results"},    {11, "11 wyników", "11 results"},
        {12, "12 wyników", "12 results"},  {14, "14 wyników", "14 results"}, {21, "21 wyników", "21 results"},
        {22, "22 wyniki", "22 results"},   {24, "24 wyniki", "24 results"},  {25, "25 wyników", "25 results"},
        {101, "101 wyników", "101 results"}, {112, "112 wyników", "112 results"}, {122, "122 wyniki", "122 results"},
        // Negative counts by their digits too, down to the smallest, which has no positive twin.
        {-1, "-1 wyników", "-1 results"},  {-3, "-3 wyniki", "-3 results"},  {-12, "-12 wyników", "-12 results"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808 wyników", "-9223372036854775808 results"},
        {std::numeric_limits<qint64>::min() + 4, "-9223372036854775804 wyniki", "-9223372036854775804 results"},
        {std::numeric_limits<qint64>::max(), "9223372036854775807 wyników", "9223372036854775807 results"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        {
            ScopedLanguage polish{"pl"};
            EXPECT_EQ(DisplayFormat::counted(c.count, pl, en), QString::fromUtf8(c.polish));
        }
        ScopedLanguage english{"en"};
        EXPECT_EQ(DisplayFormat::counted(c.count, pl, en), QString::fromUtf8(c.english));
    }
}

}  // namespace

namespace {

// Names sort as a reader expects whatever the process's collation: the C locale's byte order
// would put every capitalised name first.
TEST(CompareNames, IgnoresLetterCaseAndKeepsAnOrderForTies) {
    QStringList names{"zed", "Atom", "bluefish", "Code", "atom", "Ğedit"};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return DisplayFormat::compareNames(a, b) < 0; });
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Atom", "atom", "bluefish", "Code"}));
    EXPECT_EQ(DisplayFormat::compareNames("Atom", "atom"), -DisplayFormat::compareNames("atom", "Atom"));
    EXPECT_NE(DisplayFormat::compareNames("Atom", "atom"), 0);
}

}  // namespace
