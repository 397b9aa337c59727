// The zone editor's working copy: what a save stores for the texts typed, how a zone opens,
// the miniature's geometry and the screen-rule titles.
#include "support/ScopedLanguage.h"
#include "windows/layouts/ZoneForm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Coordinates {
    double x, y, width, height;
};

struct UpdatedCase {
    const char* name;
    const char* x;
    const char* y;
    const char* width;
    const char* height;
    const char* zoneName;
    std::optional<Coordinates> expected;
};

class Updated : public ::testing::TestWithParam<UpdatedCase> {};

// updated() reads the four texts at the time of the call, so what the form was opened with no
// longer counts once they are overwritten. The id comes from form.zone, which means that a save
// yields the edited zone and not a new one.
TEST_P(Updated, IsTheZoneASaveStores) {
    const UpdatedCase& c = GetParam();
    ZoneForm form = ZoneForm::opening(ZoneForm::newZone());
    form.zone.name = QString::fromUtf8(c.zoneName);
    form.x = QString::fromUtf8(c.x);
    form.y = QString::fromUtf8(c.y);
    form.width = QString::fromUtf8(c.width);
    form.height = QString::fromUtf8(c.height);
    const std::optional<WindowZone> zone = form.updated();
    ASSERT_EQ(zone.has_value(), c.expected.has_value());
    // Both sides are empty here: the refused save was the expected outcome, and there is no zone
    // to compare.
    if (!zone) return;
    EXPECT_DOUBLE_EQ(zone->x, c.expected->x);
    EXPECT_DOUBLE_EQ(zone->y, c.expected->y);
    EXPECT_DOUBLE_EQ(zone->width, c.expected->width);
    EXPECT_DOUBLE_EQ(zone->height, c.expected->height);
    EXPECT_EQ(zone->id, form.zone.id);
    EXPECT_EQ(zone->name, QString::fromUtf8(c.zoneName));
}

// One bad field refuses the whole save. A text that reads well can still fail as a zone: "4.9%"
// becomes 0.049, under the 0.05 minimum, and 0.5 + 0.5001 = 1.0001 passes the right edge by more
// than the tolerance, while 1.00001 is accepted. Blanks around a number are dropped, but one
// before the percent sign is not.
INSTANTIATE_TEST_SUITE_P(
    Table, Updated,
    ::testing::Values(
        UpdatedCase{"MixedForms", " 1/3 ", "0,5", "25%", "0.5", "Trzecia", Coordinates{1.0 / 3.0, 0.5, 0.25, 0.5}},
        UpdatedCase{"BlanksAroundPercent", "0", "0", " 25% ", "1", "A", Coordinates{0, 0, 0.25, 1}},
        UpdatedCase{"BlankBeforePercent", "0", "0", "25 %", "1", "A", std::nullopt},
        UpdatedCase{"EmptyField", "", "0", "0.5", "1", "A", std::nullopt},
        UpdatedCase{"ByZero", "1/0", "0", "0.5", "1", "A", std::nullopt},
        UpdatedCase{"SmallestWidth", "0", "0", "5%", "1", "A", Coordinates{0, 0, 0.05, 1}},
        UpdatedCase{"BelowSmallestWidth", "0", "0", "4.9%", "1", "A", std::nullopt},
        UpdatedCase{"WithinTolerance", "50%", "0", "0.50001", "1", "A", Coordinates{0.5, 0, 0.50001, 1}},
        UpdatedCase{"PastTheRightEdge", "50%", "0", "0.5001", "1", "A", std::nullopt},
        UpdatedCase{"NegativePosition", "-0.1", "0", "0.5", "1", "A", std::nullopt},
        UpdatedCase{"NotFinite", "0", "0", "inf", "1", "A", std::nullopt},
        UpdatedCase{"NameOfBlanks", "0", "0", "0.5", "1", " \t ", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ZoneForm, OpensAZoneAsDecimalsThatSaveBackUnchanged) {
    ScopedLanguage english{"en"};
    WindowZone zone = ZoneForm::newZone();
    zone.x = 1.0 / 3.0;
    zone.y = 0;
    zone.width = 0.5;
    zone.height = 2.0 / 3.0;
    zone.shortcut = VaneShortcut{45, 0x1900};
    zone.edgeTrigger = WindowZone::EdgeTrigger::topLeft;
    const ZoneForm form = ZoneForm::opening(zone);
    // The text needs enough digits to give back the same double: with 1/3 shortened to "0.333",
    // the equality with the original zone below would fail. Whole numbers still get a decimal
    // part, so 0 opens as "0.0".
    EXPECT_EQ(form.x, "0.3333333333333333");
    EXPECT_EQ(form.y, "0.0");
    EXPECT_EQ(form.width, "0.5");
    EXPECT_EQ(form.height, "0.6666666666666666");
    EXPECT_TRUE(form.hasShortcut);
    // Comparing whole zones also checks that the shortcut and the edge trigger, which have no
    // coordinate text, come through opening and saving.
    EXPECT_EQ(form.updated(), zone);

    EXPECT_EQ(ZoneForm::decimalText(1), "1.0");
    {
        // Polish fields take the decimal comma their hint shows, and save back the same zone.
        ScopedLanguage polish{"pl"};
        const ZoneForm polishForm = ZoneForm::opening(zone);
        EXPECT_EQ(polishForm.x, "0,3333333333333333");
        EXPECT_EQ(polishForm.y, "0,0");
        EXPECT_EQ(polishForm.width, "0,5");
        EXPECT_EQ(polishForm.updated(), zone);
    }
    // The dot expected here depends on English being in force again after the Polish block.
    EXPECT_EQ(ZoneForm::decimalText(0.14), "0.14");
    // Whatever notation decimalText picks for so small a number, fraction must read it back as
    // exactly the same double.
    EXPECT_EQ(WindowZone::fraction(ZoneForm::decimalText(1e-5)), 1e-5);
}

TEST(ZoneForm, ShortcutFollowsTheToggleAndTriggerStaysUnchosen) {
    const WindowZone plain = ZoneForm::newZone();
    ZoneForm form = ZoneForm::opening(plain);
    EXPECT_FALSE(form.hasShortcut);
    // The form holds a shortcut even while the switch is off, so that switching it on without
    // recording one has something to save. hasShortcut alone decides whether updated() stores it,
    // as the last part of this test shows from the other side.
    EXPECT_EQ(form.shortcut, (VaneShortcut{123, 0x1800}));
    ASSERT_TRUE(form.updated());
    EXPECT_FALSE(form.updated()->shortcut);
    EXPECT_FALSE(form.updated()->edgeTrigger);  // never picked: stays without one

    form.hasShortcut = true;  // switched on and saved without recording
    EXPECT_EQ(form.updated()->shortcut, (VaneShortcut{123, 0x1800}));

    WindowZone withShortcut = plain;
    withShortcut.shortcut = VaneShortcut{40, 0x1800};
    ZoneForm off = ZoneForm::opening(withShortcut);
    EXPECT_EQ(off.shortcut, (VaneShortcut{40, 0x1800}));
    off.hasShortcut = false;
    EXPECT_FALSE(off.updated()->shortcut);
}

struct DiagramCase {
    const char* name;
    Coordinates zone;
    QSizeF size;
    QRectF expected;
};

class Diagram : public ::testing::TestWithParam<DiagramCase> {};

TEST_P(Diagram, DrawsTheZoneAtItsFractions) {
    WindowZone zone;
    zone.x = GetParam().zone.x;
    zone.y = GetParam().zone.y;
    zone.width = GetParam().zone.width;
    zone.height = GetParam().zone.height;
    EXPECT_EQ(ZoneForm::diagramRect(zone, GetParam().size), GetParam().expected);
}

// Horizontal fractions scale with the frame's width and vertical ones with its height. For the
// lower middle zone in 220 by 120 that gives x = 0.25 * 220 = 55, y = 0.5 * 120 = 60, width 110
// and height 60.
INSTANTIATE_TEST_SUITE_P(
    Table, Diagram,
    ::testing::Values(DiagramCase{"WholeScreen", {0, 0, 1, 1}, QSizeF(46, 30), QRectF(0, 0, 46, 30)},
                      DiagramCase{"RightHalf", {0.5, 0, 0.5, 1}, QSizeF(46, 30), QRectF(23, 0, 23, 30)},
                      // y grows downwards; the frame's proportions, not a screen's.
                      DiagramCase{"LowerMiddle", {0.25, 0.5, 0.5, 0.5}, QSizeF(220, 120), QRectF(55, 60, 110, 60)}),
    [](const auto& info) { return info.param.name; });

TEST(ZoneForm, TitlesAndNewNamesFollowTheLanguage) {
    using Rule = WindowZone::ScreenRule;
    struct Row {
        Rule rule;
        const char* pl;
        const char* en;
    };
    const Row rows[] = {{Rule::any, "Każdy ekran", "Any display"},
                        {Rule::landscape, "Poziomy", "Landscape"},
                        {Rule::portrait, "Pionowy", "Portrait"},
                        {Rule::ultrawide, "Ultraszeroki", "Ultrawide"}};
    {
        ScopedLanguage pl("pl");
        for (const Row& r : rows) EXPECT_EQ(screenRuleTitle(r.rule), QString::fromUtf8(r.pl));
        // The name is plain text made in the language active when newZone() runs, so the call has
        // to sit inside this block.
        EXPECT_EQ(ZoneForm::newZone().name, "Nowa strefa");
    }
    ScopedLanguage en("en");
    for (const Row& r : rows) EXPECT_EQ(screenRuleTitle(r.rule), QString::fromUtf8(r.en));
    const WindowZone a = ZoneForm::newZone();
    EXPECT_EQ(a.name, "New Zone");
    EXPECT_EQ(a.localizedName(), "New Zone");  // not a built-in name: kept as created
    EXPECT_NE(a.id, ZoneForm::newZone().id);
    EXPECT_EQ(a.screenRule, Rule::any);
    // A new zone starts as the left half at full height, which is why the save table above can
    // open one and replace just its texts and name.
    EXPECT_EQ(QRectF(a.x, a.y, a.width, a.height), QRectF(0, 0, 0.5, 1));
}

}  // namespace
