// What the switcher's views say and how far they move: counters, subtitles and their suffixes,
// the idle search text, the strip's title, the edge effect, the selection track's slide or jump,
// the highlight fade and the scroll ahead of the selection.
#include "support/ScopedLanguage.h"
#include "windows/switcher/SwitcherViewRules.h"

#include <gtest/gtest.h>

namespace {

using namespace SwitcherViewRules;

SwitchableWindow entry(bool window, bool tab, bool minimized, const char* appName = "Files") {
    SwitchableWindow e;
    e.id = "1-1";
    e.application = ApplicationKey::ofProcess(1);
    e.appName = QString::fromUtf8(appName);
    e.title = "Downloads";
    if (window) e.window = 7;
    if (tab) e.tab = 9;
    e.minimized = minimized;
    return e;
}

struct SubtitleCase {
    const char* name;
    bool window, tab, minimized;
    const char *en, *pl, *accessibleEn, *detailEn, *detailPl;
    const char* appName = "Files";
};

class Subtitles : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(Subtitles, BothLanguages) {
    const SubtitleCase& c = GetParam();
    const SwitchableWindow e = entry(c.window, c.tab, c.minimized, c.appName);
    {
        ScopedLanguage english{"en"};
        EXPECT_EQ(searchSubtitle(e), QString::fromUtf8(c.en));
        EXPECT_EQ(searchAccessibleName(e), QString::fromUtf8(c.accessibleEn));
        EXPECT_EQ(windowDetail(e), QString::fromUtf8(c.detailEn));
    }
    ScopedLanguage polish{"pl"};
    EXPECT_EQ(searchSubtitle(e), QString::fromUtf8(c.pl));
    EXPECT_EQ(windowDetail(e), QString::fromUtf8(c.detailPl));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Subtitles,
    ::testing::Values(SubtitleCase{"Window", true, false, false, "Files", "Files", "Downloads, Files", "Files",
                                   "Files"},
                      SubtitleCase{"Minimized", true, false, true, "Files · Minimized", "Files · Zminimalizowane",
                                   "Downloads, Files", "Files", "Files"},
                      // The tab suffix wins over the minimized one.
                      SubtitleCase{"TabOfMinimized", true, true, true, "Files · Tab", "Files · Karta",
                                   "Downloads, Files, tab", "Files", "Files"},
                      SubtitleCase{"ApplicationOnly", false, false, false, "Application", "Aplikacja",
                                   "Downloads, Files", "Application", "Aplikacja"},
                      // A client without WM_CLASS: named in the interface language, as everywhere.
                      SubtitleCase{"WindowWithoutClass", true, false, false, "Application", "Aplikacja",
                                   "Downloads, Application", "Application", "Aplikacja", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader hears what the row shows: the application's name or, for a client naming none, the
// word for it, then the title, never the same words twice nor a bare comma.
TEST(SwitcherTexts, RowNamesSayTheNameShownAndTheTitleOnce) {
    const struct {
        const char* name;
        const char *appName, *title;
        const char *rowEn, *rowPl, *searchEn;
    } cases[] = {
        {"named and titled", "Files", "Downloads", "Files, Downloads", "Files, Downloads", "Downloads, Files"},
        {"titled by its application", "Files", "Files", "Files", "Files", "Files"},
        {"neither class nor title", "", "", "Application", "Aplikacja", "Application"},
        {"a title alone", "", "Notes", "Application, Notes", "Aplikacja, Notes", "Notes, Application"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchableWindow e = entry(true, false, false, c.appName);
        e.title = QString::fromUtf8(c.title);
        {
            ScopedLanguage english{"en"};
            EXPECT_EQ(rowAccessibleName(e), QString::fromUtf8(c.rowEn));
            EXPECT_EQ(searchAccessibleName(e), QString::fromUtf8(c.searchEn));
        }
        ScopedLanguage polish{"pl"};
        EXPECT_EQ(rowAccessibleName(e), QString::fromUtf8(c.rowPl));
    }
}

TEST(SwitcherTexts, CountersAndTitles) {
    ScopedLanguage english{"en"};
    EXPECT_EQ(counter(1, 3), "2 / 3");
    EXPECT_EQ(counter(11, 12), "12 / 12");
    EXPECT_EQ(resultCount(1), "1 result");
    EXPECT_EQ(resultCount(3), "3 results");
    EXPECT_EQ(stripTitle(std::nullopt, true), "Windows");
    EXPECT_EQ(stripTitle(std::nullopt, false), "Applications");
    EXPECT_EQ(stripTitle(QString("Pick one"), false), "Pick one");
    const VaneShortcut optionS{1, 0x800};
    EXPECT_EQ(idleSearchText(std::nullopt, true, optionS), "Type to search");
    EXPECT_EQ(idleSearchText(std::nullopt, false, optionS), "Press Alt+S to search");
    EXPECT_EQ(idleSearchText(QString("Select window for second half"), false, optionS), "Select window for second half");
    ScopedLanguage polish{"pl"};
    EXPECT_EQ(idleSearchText(std::nullopt, false, optionS), "Naciśnij Alt+S, aby wyszukać");
    EXPECT_EQ(idleSearchText(std::nullopt, true, optionS), "Zacznij pisać, aby wyszukać");
    EXPECT_EQ(resultCount(1), "1 wynik");
    EXPECT_EQ(resultCount(23), "23 wyniki");
    EXPECT_EQ(resultCount(5), "5 wyników");
    EXPECT_EQ(stripTitle(std::nullopt, false), "Aplikacje");
}

struct EdgeEffectCase {
    const char* name;
    double rowTop, viewTop, phase, scale, opacity;
};

class EdgeEffect : public ::testing::TestWithParam<EdgeEffectCase> {};

TEST_P(EdgeEffect, ScalesAndFades) {
    // Rows 80 high in a list 400 high.
    const EdgeEffectCase& c = GetParam();
    const double v = edgePhase(c.rowTop, 80, c.viewTop, 400);
    EXPECT_DOUBLE_EQ(v, c.phase);
    EXPECT_DOUBLE_EQ(edgeScale(v), c.scale);
    EXPECT_DOUBLE_EQ(edgeOpacity(v), c.opacity);
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeEffect,
                         ::testing::Values(EdgeEffectCase{"Inside", 100, 0, 0, 1, 1}, EdgeEffectCase{"TouchingBottom", 320, 0, 0, 1, 1},
                                           EdgeEffectCase{"HalfOutBelow", 360, 0, 0.5, 0.97, 0.775},
                                           EdgeEffectCase{"HalfOutAbove", 60, 100, -0.5, 0.97, 0.775},
                                           EdgeEffectCase{"FullyOutBelow", 400, 0, 1, 0.94, 0.55},
                                           EdgeEffectCase{"FarOutAbove", -500, 0, -1, 0.94, 0.55}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrackCase {
    const char* name;
    std::optional<int> displayed;
    int index;
    bool hasAnimation;
    bool animated;
};

class Track : public ::testing::TestWithParam<TrackCase> {};

TEST_P(Track, SlidesOneStepJumpsOtherwise) {
    const TrackCase& c = GetParam();
    const TrackMove move = followSelection(c.displayed, c.index, c.hasAnimation);
    EXPECT_EQ(move.displayed, c.index);
    EXPECT_EQ(move.animated, c.animated);
}

INSTANTIATE_TEST_SUITE_P(Table, Track,
                         ::testing::Values(TrackCase{"FirstShowing", std::nullopt, 3, true, false},
                                           TrackCase{"OneRight", 2, 3, true, true}, TrackCase{"OneLeft", 3, 2, true, true},
                                           TrackCase{"TwoAtOnce", 1, 3, true, false},
                                           TrackCase{"WrapToFirst", 7, 0, true, false},
                                           TrackCase{"NoAnimationGiven", 2, 3, false, false},
                                           TrackCase{"Unchanged", 2, 2, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwitcherMotion, HighlightFadeAndScrollAhead) {
    EXPECT_EQ(highlightFadeMs(true, true), 70);
    EXPECT_EQ(highlightFadeMs(false, true), 200);
    EXPECT_EQ(highlightFadeMs(true, false), std::nullopt);
    // One row ahead, clamped at both ends; nothing outside the list.
    EXPECT_EQ(revealTarget(0, -1, 5), 0);
    EXPECT_EQ(revealTarget(4, 1, 5), 4);
    EXPECT_EQ(revealTarget(2, 1, 5), 3);
    EXPECT_EQ(revealTarget(2, -1, 5), 1);
    EXPECT_EQ(revealTarget(5, 1, 5), std::nullopt);
    EXPECT_EQ(revealTarget(-1, 1, 5), std::nullopt);
}

}  // namespace
