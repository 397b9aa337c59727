// Zones: validity, rectangles in an area, the coordinate parser, names, the stored form and the
// zone chosen for a screen edge.
#include "support/ScopedLanguage.h"
#include "windows/layouts/WindowZone.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Rule = WindowZone::ScreenRule;
using Edge = WindowZone::EdgeTrigger;

WindowZone zone(double x, double y, double w, double h, const char* name = "Strefa") {
    WindowZone z;
    z.name = QString::fromUtf8(name);
    z.x = x;
    z.y = y;
    z.width = w;
    z.height = h;
    return z;
}

struct ValidityCase {
    const char* name;
    WindowZone zone;
    bool valid;
};

class Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, FollowsTheRule) { EXPECT_EQ(GetParam().zone.isValid(), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Table, Validity,
    ::testing::Values(ValidityCase{"SumJustOverOneStillFits", zone(0.5, 0, 0.500005, 1), true},
                      ValidityCase{"SumPastTheToleranceDoesNot", zone(0.5, 0, 0.5001, 1), false},
                      ValidityCase{"HeightPastTheTolerance", zone(0, 0.5, 1, 0.5001), false},
                      ValidityCase{"SmallestWidth", zone(0, 0, 0.05, 1), true},
                      ValidityCase{"TooNarrow", zone(0, 0, 0.0499, 1), false},
                      ValidityCase{"TooLow", zone(0, 0, 1, 0.0499), false},
                      ValidityCase{"NegativeX", zone(-0.1, 0, 0.5, 1), false},
                      ValidityCase{"NegativeY", zone(0, -0.01, 0.5, 0.5), false},
                      ValidityCase{"NotANumber", zone(std::nan(""), 0, 0.5, 1), false},
                      ValidityCase{"Infinite", zone(0, 0, INFINITY, 1), false},
                      ValidityCase{"BlankName", zone(0, 0, 0.5, 1, " \t "), false},
                      ValidityCase{"LineBreakNameCounts", zone(0, 0, 0.5, 1, "\n"), true}),
    [](const auto& info) { return info.param.name; });

// A frame's size is the difference of its rounded edges, not a rounded size. For the lower half of
// 101 pixels the top is 50.5, rounded to 51, and the bottom is 101, which leaves 50; rounding the
// height itself would give 51 and run one pixel past the area.
TEST(ZoneFrame, RoundsEdgesSoNeighboursMeet) {
    const QList<WindowZone> d = WindowZone::defaults();
    const QRectF area(0, 0, 1440, 875);
    EXPECT_EQ(d[11].frame(area), QRect(480, 0, 960, 875));
    EXPECT_EQ(d[10].frame(area), QRect(0, 0, 960, 875));
    // QRect::right() is x + width - 1, the last column inside the rectangle, so the neighbour
    // starts one further on: 719 + 1 = 720.
    EXPECT_EQ(d[0].frame(area).right() + 1, d[1].frame(area).left());
    EXPECT_EQ(d[0].frame(area).width(), 720);
    // Halves round away from zero; an area that does not start at 0 shifts every edge.
    EXPECT_EQ(zone(0, 0.5, 1, 0.5).frame(QRectF(0, 0, 100, 101)), QRect(0, 51, 100, 50));
    EXPECT_EQ(d[9].frame(QRectF(1440, 25, 1920, 1055)), QRect(1709, 141, 1382, 823));
}

struct FractionCase {
    const char* name;
    const char* text;
    std::optional<double> expected;
};

class Fraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(Fraction, ReadsWhatTheUserTyped) {
    const std::optional<double> result = WindowZone::fraction(QString::fromUtf8(GetParam().text));
    // A mismatch has to stop the test here, or the comparison below could dereference an empty
    // expected value.
    ASSERT_EQ(result.has_value(), GetParam().expected.has_value());
    if (result) {
        EXPECT_DOUBLE_EQ(*result, *GetParam().expected);
    }
}

// Blanks are trimmed at the ends of the whole text, so " 0.25\t" reads, while "33,5 %" and "1 /3"
// keep a blank next to a number and fail. With a slash, empty pieces are dropped and exactly two
// must remain: "1//3" leaves 1 and 3, "/1/4" leaves 1 and 4, but "/2" leaves one piece and "1/2/3"
// three. A zero divisor is refused instead of giving infinity.
INSTANTIATE_TEST_SUITE_P(
    Table, Fraction,
    ::testing::Values(FractionCase{"CommaDecimal", "0,5", 0.5}, FractionCase{"DotDecimal", " 0.25\t", 0.25},
                      FractionCase{"Percent", "50%", 0.5}, FractionCase{"PercentWithComma", "33,5%", 0.335},
                      FractionCase{"SpaceBeforePercent", "33,5 %", std::nullopt},
                      FractionCase{"Quotient", "2/3", 2.0 / 3.0}, FractionCase{"ByZero", "1/0", std::nullopt},
                      FractionCase{"DoubleSlash", "1//3", 1.0 / 3.0},
                      FractionCase{"LeadingSlash", "/1/4", 0.25}, FractionCase{"ThreePieces", "1/2/3", std::nullopt},
                      FractionCase{"OnlyDenominator", "/2", std::nullopt}, FractionCase{"OnlyNumerator", "2/", std::nullopt},
                      FractionCase{"SpaceInsideAPiece", "1 /3", std::nullopt},
                      FractionCase{"Exponent", "5e-1", 0.5}, FractionCase{"Signed", "+1", 1.0},
                      FractionCase{"Empty", "", std::nullopt}, FractionCase{"Words", "pół", std::nullopt},
                      FractionCase{"TrailingGarbage", "0.5x", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(Fraction, IgnoresTheProcessLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The next setlocale call may overwrite the string behind this pointer, so the name is copied
    // before the locale changes.
    const std::string saved = before ? before : "C";
    // A failed setlocale returns null and leaves the locale as it was, so the skip has nothing to
    // restore. Under either locale C number parsing expects a comma, and strtod would stop after
    // the "0" of "0.5".
    if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // EXPECT carries on after a failure; an ASSERT would return before the restore below and leave
    // the comma locale set for later tests in the process. Both values are exact in binary, so
    // plain equality is enough.
    EXPECT_EQ(WindowZone::fraction("0.5"), 0.5);
    EXPECT_EQ(WindowZone::fraction("0,25"), 0.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ZoneNames, TranslateKnownNamesOnly) {
    {
        ScopedLanguage pl("pl");
        EXPECT_EQ(zone(0, 0, 1, 1, "Top left").localizedName(), QString::fromUtf8("Lewy górny róg"));
        EXPECT_EQ(zone(0, 0, 1, 1, "top left").localizedName(), "top left");
        EXPECT_EQ(WindowZone::title(Edge::topLeft), QString::fromUtf8("Lewy górny róg"));
    }
    ScopedLanguage en("en");
    // A known name is recognised in either language, whichever is active. The English edge title
    // is longer than the zone name, while in Polish the two share one text.
    EXPECT_EQ(zone(0, 0, 1, 1, "Lewy górny róg").localizedName(), "Top left");
    EXPECT_EQ(zone(0, 0, 1, 1, "Top left corner").localizedName(), "Top left");
    EXPECT_EQ(WindowZone::title(Edge::topLeft), "Top left corner");
    EXPECT_EQ(zone(0, 0, 1, 1, "Moja strefa").localizedName(), QString::fromUtf8("Moja strefa"));
}

TEST(ZoneDefaults, TwelveZonesWithFreshIds) {
    const QList<WindowZone> a = WindowZone::defaults();
    const QList<WindowZone> b = WindowZone::defaults();
    ASSERT_EQ(a.size(), 12);
    EXPECT_NE(a[0].id, b[0].id);
    EXPECT_EQ(a[0].name, QString::fromUtf8("Lewa połowa"));
    EXPECT_EQ(a[0].shortcut, (VaneShortcut{123, 0x1800}));
    // The storage test below relies on this zone having no shortcut to see the key left out.
    EXPECT_FALSE(a[3].shortcut);
    EXPECT_EQ(a[9].shortcut, (VaneShortcut{8, 0x1800}));
    for (const WindowZone& z : a) EXPECT_TRUE(z.isValid()) << z.name.toStdString();
}

TEST(ZoneStorage, RoundTripsWithUpperCaseIdsAndRawValues) {
    QList<WindowZone> zones = WindowZone::defaults();
    zones[3].screenRule = Rule::portrait;
    // Edge::none is a chosen value and is written out, whereas an absent trigger leaves the key
    // out, as for zone 0 below. The two must stay apart: none bars a zone from snapping, an absent
    // trigger lets its geometry decide.
    zones[3].edgeTrigger = Edge::none;
    const QByteArray data = encodeZones(zones);
    const QJsonArray array = QJsonDocument::fromJson(data).array();
    EXPECT_EQ(array[0]["id"].toString(), array[0]["id"].toString().toUpper());
    // Stored values are Polish texts, and the decoder table below refuses an English rule label.
    // Rewording one would make zones saved earlier unreadable.
    EXPECT_EQ(array[3]["screenRule"].toString(), QString::fromUtf8("Pionowy"));
    EXPECT_EQ(array[3]["edgeTrigger"].toString(), QString::fromUtf8("Tylko skrót"));
    EXPECT_FALSE(array[0].toObject().contains("edgeTrigger"));
    EXPECT_FALSE(array[3].toObject().contains("shortcut"));
    EXPECT_EQ(decodeZones(data), zones);
}

struct StoredCase {
    const char* name;
    const char* json;
    std::optional<qsizetype> count;  // none: unreadable as a whole
};

class StoredForm : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForm, ReadsAllOrNothing) {
    const std::optional<QList<WindowZone>> zones = decodeZones(QByteArray(GetParam().json));
    ASSERT_EQ(zones.has_value(), GetParam().count.has_value());
    if (zones) {
        EXPECT_EQ(zones->size(), *GetParam().count);
    }
}

#define ZONE_ID "\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\""
// Shortcut and edge trigger may be absent, but a present one with a bad value, such as key code
// -1, fails the whole decode. Numbers must be JSON numbers, not text. Validity is not checked at
// this stage: a width of 0 is read, and the snapping table shows invalid zones being passed over
// later. An empty array is a readable list of no zones, unlike "{}".
INSTANTIATE_TEST_SUITE_P(
    Table, StoredForm,
    ::testing::Values(
        StoredCase{"Minimal", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0.5,\"height\":1,"
                              "\"screenRule\":\"Każdy ekran\"}]", 1},
        StoredCase{"EnglishRuleLabel", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0.5,\"height\":1,"
                                       "\"screenRule\":\"Any screen\"}]", std::nullopt},
        StoredCase{"MissingHeight", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0.5,"
                                    "\"screenRule\":\"Każdy ekran\"}]", std::nullopt},
        StoredCase{"WidthAsText", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":\"0.5\",\"height\":1,"
                                  "\"screenRule\":\"Każdy ekran\"}]", std::nullopt},
        StoredCase{"UnknownEdge", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0.5,\"height\":1,"
                                  "\"screenRule\":\"Każdy ekran\",\"edgeTrigger\":\"Left edge\"}]", std::nullopt},
        StoredCase{"BadShortcut", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0.5,\"height\":1,"
                                  "\"screenRule\":\"Każdy ekran\",\"shortcut\":{\"keyCode\":-1,\"modifiers\":0}}]",
                   std::nullopt},
        StoredCase{"InvalidZoneStillDecodes", "[{" ZONE_ID ",\"name\":\"A\",\"x\":0,\"y\":0,\"width\":0,"
                                              "\"height\":1,\"screenRule\":\"Każdy ekran\"}]", 1},
        StoredCase{"NotAnArray", "{}", std::nullopt}, StoredCase{"Empty", "[]", 0}),
    [](const auto& info) { return info.param.name; });

// The ultrawide limit lies between 1920 / 1080 = 1.78 and 2560 / 1080 = 2.37. A square counts as
// landscape, so it still fits one of the two orientation rules.
TEST(ScreenRules, TestTheScreenShape) {
    EXPECT_TRUE(WindowZone::applies(Rule::ultrawide, QSizeF(2560, 1080)));
    EXPECT_FALSE(WindowZone::applies(Rule::ultrawide, QSizeF(1920, 1080)));
    EXPECT_TRUE(WindowZone::applies(Rule::landscape, QSizeF(1000, 1000)));
    EXPECT_FALSE(WindowZone::applies(Rule::portrait, QSizeF(1000, 1000)));
    EXPECT_TRUE(WindowZone::applies(Rule::portrait, QSizeF(1080, 1920)));
}

TEST(InferredEdge, FollowsTheGeometry) {
    EXPECT_EQ(WindowZone::infer(zone(0, 0, 1, 1)), Edge::top);
    EXPECT_EQ(WindowZone::infer(zone(0, 0.5, 1, 0.5)), Edge::bottom);
    EXPECT_EQ(WindowZone::infer(zone(0, 0, 0.5, 1)), Edge::left);
    EXPECT_EQ(WindowZone::infer(zone(0.5, 0, 0.5, 1)), Edge::right);
    EXPECT_EQ(WindowZone::infer(zone(0, 0, 0.5, 0.5)), Edge::topLeft);
    EXPECT_EQ(WindowZone::infer(zone(0.5, 0, 0.5, 0.5)), Edge::topRight);
    EXPECT_EQ(WindowZone::infer(zone(0, 0.5, 0.5, 0.5)), Edge::bottomLeft);
    EXPECT_EQ(WindowZone::infer(zone(0.5, 0.5, 0.5, 0.5)), Edge::bottomRight);
}

// Which zone a drag to an edge picks: index into the list, or -1 for the built-in zone.
struct SnapCase {
    const char* name;
    // Returned when no listed zone qualifies. snappingZone is given no edge of its own, so the
    // edge dragged to is known through this zone.
    WindowZone builtIn;
    QList<WindowZone> zones;
    QSizeF screen;
    int expected;
};

// An edge of nullopt leaves the choice to the zone's geometry. The zone is taken by value, so the
// shared constants below stay unchanged.
WindowZone with(WindowZone z, std::optional<Edge> edge, Rule rule = Rule::any) {
    z.edgeTrigger = edge;
    z.screenRule = rule;
    return z;
}

class Snapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snapping, PicksTheMostSpecificZone) {
    const SnapCase& c = GetParam();
    const WindowZone chosen = WindowZone::snappingZone(c.builtIn, c.zones, c.screen);
    if (c.expected < 0) EXPECT_EQ(chosen, c.builtIn);
    else EXPECT_EQ(chosen, c.zones[c.expected]);
}

const QSizeF kLandscape(1440, 900);
const WindowZone kLeftHalf = zone(0, 0, 0.5, 1, "Układ");
const WindowZone kTop = zone(0, 0, 1, 1, "Układ");
const WindowZone kLeftThird = zone(0, 0, 1.0 / 3.0, 1);
const WindowZone kLeftTwoThirds = zone(0, 0, 2.0 / 3.0, 1);

// Zones that are invalid, set to Edge::none or bound to a rule the screen fails drop out. Among
// the rest a fitting specific rule outranks an explicit edge, which outranks an edge taken from
// geometry; rule and explicit edge together rank highest. Equal explicit zones go to the later
// one. Equal automatic ones go to the zone with the built-in's geometry, else to the first: widths
// of 1/3 and 2/3 against a built-in 1/2 give index 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Snapping,
    ::testing::Values(
        SnapCase{"DefaultsGiveTheMatchingDefault", kLeftHalf, WindowZone::defaults(), kLandscape, 0},
        SnapCase{"TopGivesMaximise", kTop, WindowZone::defaults(), kLandscape, 2},
        SnapCase{"ExplicitBeatsAutomatic", kLeftHalf, {kLeftThird, with(kLeftTwoThirds, Edge::left)}, kLandscape, 1},
        SnapCase{"FittingRuleBeatsExplicit", kLeftHalf,
                 {with(kLeftThird, std::nullopt, Rule::landscape), with(kLeftTwoThirds, Edge::left)}, kLandscape, 0},
        SnapCase{"RuleThatDoesNotFitIsSkipped", kLeftHalf,
                 {with(kLeftThird, Edge::left, Rule::portrait), kLeftHalf}, kLandscape, 1},
        SnapCase{"ExplicitWithRuleFirst", kLeftHalf,
                 {with(kLeftThird, Edge::left, Rule::landscape), with(kLeftTwoThirds, std::nullopt, Rule::landscape)},
                 kLandscape, 0},
        SnapCase{"LaterOfEquallySpecificWins", kLeftHalf,
                 {with(kLeftThird, Edge::left), with(kLeftTwoThirds, Edge::left)}, kLandscape, 1},
        SnapCase{"NoneIsNeverChosen", kLeftHalf, {with(kLeftHalf, Edge::none)}, kLandscape, -1},
        SnapCase{"ExplicitEdgeOnOtherGeometry", kLeftHalf, {with(zone(0.3, 0.3, 0.3, 0.3), Edge::left)},
                 kLandscape, 0},
        SnapCase{"NearestGeometryBeforeFirstCandidate", kLeftHalf, {kLeftThird, zone(0, 0, 0.5, 1)}, kLandscape, 1},
        SnapCase{"FirstCandidateOtherwise", kLeftHalf, {kLeftThird, kLeftTwoThirds}, kLandscape, 0},
        SnapCase{"FullWidthIsNotALeftZone", kLeftHalf, {zone(0, 0, 1, 1)}, kLandscape, -1},
        SnapCase{"InvalidZoneSkipped", kLeftHalf, {with(zone(0, 0, 0.01, 1), Edge::left)}, kLandscape, -1},
        SnapCase{"CornerZoneForCorner", zone(0.5, 0.5, 0.5, 0.5), WindowZone::defaults(), kLandscape, 8}),
    [](const auto& info) { return info.param.name; });

}  // namespace
