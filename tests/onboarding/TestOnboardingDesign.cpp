/*
 * Compares the design functions of the onboarding screens with literal values: colours, glass
 * looks, sizes, page motion, progress capsules, keycaps, chip places and texts. Most tests hold a
 * table of cases and a loop that feeds each row to one function, so changing a design constant
 * means changing the matching rows too. No widget, window or clock takes part. The last test
 * depends on shared state, the current language, and therefore asks for the lists again after each
 * switch instead of keeping them.
 */
#include "onboarding/OnboardingDesign.h"
#include "support/ScopedLanguage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using namespace OnboardingDesign;
using Base = Ink::Base;
using Kind = GlassLook::Kind;

TEST(OnboardingDesign, EdgeColour) {
    struct Case {
        bool dark, contrast;
        Ink expected;
    } cases[] = {
        {false, false, {Base::black, 0.08}},
        {true, false, {Base::white, 0.16}},
        // Increased contrast ignores the scheme.
        {false, true, {Base::primary, 0.45}},
        {true, true, {Base::primary, 0.45}},
    };
    for (const Case& c : cases) EXPECT_EQ(edge(c.dark, c.contrast), c.expected) << c.dark << c.contrast;
}

// The choice goes in a fixed order: reduced transparency gives the solid look even with glass on,
// then glass needs both the system's support and the user's switch, and what remains is material.
// Selection adds the same 0.08 primary tint in each of the three kinds. The material rows use the
// colours from the edge test above, while solid has its own pair, 0.12 and 0.4.
TEST(OnboardingDesign, SurfaceLookFollowsGlassTransparencyAndContrast) {
    struct Case {
        const char* name;
        bool systemGlass, glassOn, reduceTransparency, contrast, dark, selected;
        GlassLook expected;
    } cases[] = {
        {"glass where the system has it", true, true, false, false, false, true,
         {Kind::systemGlass, {}, {Base::primary, 0.08}, {}, 0}},
        {"glass on, system without glass", false, true, false, false, true, false,
         {Kind::material, {Base::material, 1}, {}, {Base::white, 0.16}, 0.75}},
        {"glass off", true, false, false, false, false, false,
         {Kind::material, {Base::material, 1}, {}, {Base::black, 0.08}, 0.75}},
        {"material, increased contrast", false, false, false, true, false, true,
         {Kind::material, {Base::material, 1}, {Base::primary, 0.08}, {Base::primary, 0.45}, 0.75}},
        {"reduced transparency beats glass", true, true, true, false, true, false,
         {Kind::solid, {Base::controlBackground, 1}, {}, {Base::primary, 0.12}, 0.5}},
        {"solid, increased contrast", false, false, true, true, false, true,
         {Kind::solid, {Base::controlBackground, 1}, {Base::primary, 0.08}, {Base::primary, 0.4}, 0.5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glassLook(c.systemGlass, c.glassOn, c.reduceTransparency, c.contrast, c.dark, c.selected),
                  c.expected)
            << c.name;
}

TEST(OnboardingDesign, TileAndFrameGeometry) {
    // Both sizes scale with the tile: 17.6 is 0.44 × 40 and 10.8 is 0.27 × 40.
    const TileMetrics tile = iconTile(40, false);
    EXPECT_DOUBLE_EQ(tile.symbolPointSize, 17.6);
    EXPECT_DOUBLE_EQ(tile.cornerRadius, 10.8);
    EXPECT_EQ(iconTile(46, true).fillOpacity, 0.12);
    EXPECT_EQ(iconTile(46, false).symbolOpacity, 0.8);

    // The outer radius is 0.26 of the shorter side, so 96 × 72 and 72 × 96 both give 0.26 × 72 =
    // 18.72. The inner one is the outer less the thickness, 18.72 - 11 = 7.72, but not below 2.
    struct Case {
        double width, height, thickness, outer, inner;
    } cases[] = {
        {96, 72, 11, 18.72, 7.72},
        {96, 72, 18, 18.72, 2},  // the floor, not 0.72
        {72, 96, 30, 18.72, 2},
    };
    for (const Case& c : cases) {
        const FrameRadii r = glassFrame(c.width, c.height, c.thickness);
        EXPECT_NEAR(r.outer, c.outer, 1e-9);
        EXPECT_NEAR(r.inner, c.inner, 1e-9);
    }
}

TEST(OnboardingDesign, PagesSlideFromTheSideTheyLieOnAndOnlyFadeUnderReducedMotion) {
    using M = OnboardingPageMotion;
    // An entering page starts 44 away on the side it comes from; a leaving one goes only 22, the
    // other way. The rows with {} make the default OnboardingPageMotion the resting state, so its
    // defaults are under test as well.
    struct Case {
        const char* name;
        bool entering, forward, reduce;
        double progress;
        M expected;
    } cases[] = {
        {"forward, new page at the start", true, true, false, 0, {44, 10, 0, 0.985}},
        {"back, new page at the start", true, false, false, 0, {-44, 10, 0, 0.985}},
        {"forward, old page at the end", false, true, false, 1, {-22, 8, 0, 0.985}},
        {"back, old page at the end", false, false, false, 1, {22, 8, 0, 0.985}},
        {"new page at rest", true, true, false, 1, {}},
        {"old page before it moves", false, false, false, 0, {}},
        {"reduced: new page at the start", true, true, true, 0, {0, 0, 0, 1}},
        {"reduced: old page half gone", false, true, true, 0.5, {0, 0, 0.5, 1}},
    };
    for (const Case& c : cases) {
        const M m = c.entering ? pageEntering(c.progress, c.forward, c.reduce) : pageLeaving(c.progress, c.forward, c.reduce);
        EXPECT_NEAR(m.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(m.blur, c.expected.blur, 1e-9) << c.name;
        EXPECT_NEAR(m.opacity, c.expected.opacity, 1e-9) << c.name;
        EXPECT_NEAR(m.scale, c.expected.scale, 1e-9) << c.name;
    }
    // A spring passing its target never makes a page more than opaque nor blurs it the other way.
    const M over = pageEntering(1.04, true, false);
    // Compared exactly because the values are clamped. At 1.04 a straight run from blur 10 to 0
    // would otherwise give -0.4.
    EXPECT_EQ(over.opacity, 1.0);
    EXPECT_EQ(over.blur, 0.0);
}

TEST(OnboardingDesign, ProgressCapsulesHandTheLongOneOverAsTheCursorMoves) {
    const QList<ProgressCapsule> still = progressCapsules(12, 2);
    ASSERT_EQ(still.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(still[i].width, i == 2 ? 20 : 6) << i;
        EXPECT_EQ(still[i].accent, i == 2 ? 1 : 0) << i;
        // The step under the cursor is left out, as only the done (0.35) and coming (0.14)
        // capsules have their base opacity fixed here.
        if (i != 2) {
            EXPECT_EQ(still[i].baseOpacity, i < 2 ? 0.35 : 0.14) << i;
        }
    }
    // Halfway from the third step to the fourth both share the extra width; the row keeps its length.
    const QList<ProgressCapsule> moving = progressCapsules(12, 2.5);
    // The long capsule is 14 wider than the others, and at 2.5 each neighbour takes half of that:
    // 6 + 7 = 13.
    EXPECT_EQ(moving[2].width, 13);
    EXPECT_EQ(moving[3].width, 13);
    double total = 0;
    for (const ProgressCapsule& c : moving) total += c.width;
    EXPECT_EQ(total, 20 + 11 * 6);
    EXPECT_TRUE(progressCapsules(0, 0).isEmpty());
}

TEST(OnboardingDesign, SwitcherKeycaps) {
    struct Case {
        QString shortcut;
        QStringList keys;
    } cases[] = {
        {"Super+Tab", {"Super", "Tab"}},
        {"Alt+Shift+Space", {"Alt", "Shift", "Space"}},
        {QString::fromUtf8("Ctrl+Alt+←"), {"Ctrl", "Alt", QString::fromUtf8("←")}},
        {"F13", {"F13"}},
        {"", {}},
        {"Super+Ctrl+Alt+Shift+F1", {"Super", "Ctrl", "Alt", "Shift", "F1"}},
        // A key whose name holds a "+" is one keycap.
        {"Alt+Num +", {"Alt", "Num +"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"Alt+Shift+`", {"Alt", "Shift", "`"}},
    };
    // Splitting at every "+" would turn "Alt+Num +" into three parts with an empty last one, and
    // "Ctrl++" likewise. An empty shortcut must give no keycap at all, not one blank one.
    for (const Case& c : cases) EXPECT_EQ(switcherKeys(c.shortcut), c.keys) << c.shortcut.toStdString();
}

TEST(OnboardingDesign, WelcomeChipsRestOnTheEllipse) {
    struct Case {
        double x, y, delay;
    } cases[] = {
        {114, -90.07, 0.40}, {228, 0, 0.46}, {114, 90.07, 0.52}, {-114, 90.07, 0.58}, {-228, 0, 0.64}, {-114, -90.07, 0.70},
    };
    // Six chips stand 60° apart, beginning at -60°, on an ellipse with half axes 228 and 104. Chip
    // 0 is at 228 × cos 60° = 114 and -104 × sin 60° = -90.07; y grows downwards, so the row runs
    // clockwise from the upper right. Each delay is 0.06 later than the one before, from 0.40.
    for (int i = 0; i < 6; ++i) {
        const QPointF p = welcomeChipOffset(i, 6);
        EXPECT_NEAR(p.x(), cases[i].x, 0.01) << i;
        EXPECT_NEAR(p.y(), cases[i].y, 0.01) << i;
        EXPECT_NEAR(welcomeChipDelay(i), cases[i].delay, 1e-9) << i;
    }
}

TEST(OnboardingDesign, TextsAndSampleWindowsFollowTheLanguageButBrandsDoNot) {
    {
        // The inner block ends the Polish scope before the English one begins, so the two never
        // overlap.
        ScopedLanguage polish("pl");
        EXPECT_EQ(welcomeFeatures().at(4).title, QString::fromUtf8("Bez uśpienia"));
        EXPECT_EQ(welcomeFeatures().at(5).title, "Localhost");
        EXPECT_EQ(switcherItems().at(2).title, "Pliki");
        EXPECT_EQ(switcherItems().at(2).subtitle, "Projekty");
        EXPECT_EQ(switcherItems().at(3).title, QString::fromUtf8("Wiadomości"));
        EXPECT_EQ(switcherItems().at(0).title, "Firefox");
    }
    ScopedLanguage english("en");
    EXPECT_EQ(welcomeFeatures().at(4).title, "Keep awake");
    EXPECT_EQ(switcherItems().at(2).title, "Files");
    EXPECT_EQ(switcherItems().at(2).subtitle, "Projects");
    EXPECT_EQ(switcherItems().at(3).title, "Messages");
    EXPECT_EQ(switcherItems().at(0).title, "Firefox");
    EXPECT_EQ(switcherCycleLength(true, switcherItems().size()), 3);
    EXPECT_EQ(switcherCycleLength(false, switcherItems().size()), 4);
}

}  // namespace
