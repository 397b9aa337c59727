#pragma once

#include "core/VaneShortcut.h"
#include "windows/SwitchableWindow.h"

#include <QString>
#include <optional>

// What the switcher's views say and how far they move, apart from drawing.
namespace SwitcherViewRules {

// "2 / 3": the selection counted from 1 and the number of results.
QString counter(int selectedIndex, int count);
// The idle search bar of the vertical layout.
QString idleSearchText(const std::optional<QString>& titleOverride, bool typeToSearch, const VaneShortcut& searchShortcut);
// The strip's footer title.
QString stripTitle(const std::optional<QString>& titleOverride, bool trusted);
// The second line of a vertical row and of the strip's caption: the application for a window,
// the name of an application that names none otherwise ("Application" / "Aplikacja").
QString windowDetail(const SwitchableWindow& entry);
// The name an entry is shown and found by: its application's, else the word for an application
// that names none.
QString shownName(const SwitchableWindow& entry);
// A list row's and a strip item's accessible name: the name shown, then the title unless there is
// none or it says the same (a window without a title is titled by its application).
QString rowAccessibleName(const SwitchableWindow& entry);
// The search row's subtitle: base, then the tab suffix, else the minimized one.
QString searchSubtitle(const SwitchableWindow& entry);
// The search row's accessible name.
QString searchAccessibleName(const SwitchableWindow& entry);
// "12 results" in the search footer (one word for every count).
QString resultCount(int count);

// How far a row lies beyond the visible part of its list, -1 (fully out over the top) to 1
// (fully out over the bottom); 0 while it is fully inside.
double edgePhase(double rowTop, double rowHeight, double viewTop, double viewHeight);
double edgeScale(double phase);
double edgeOpacity(double phase);

// The selection track of the strip: where it is drawn and whether a move slides or jumps.
struct TrackMove {
    int displayed = 0;
    bool animated = false;
};
// A move to `index` from what is drawn now (none before the first showing): one position slides
// when an animation is given; anything else, and the first showing, jumps.
TrackMove followSelection(std::optional<int> displayed, int index, bool hasAnimation);
constexpr int kItemPitch = 96;

// The selection overlay's fade: none without motion, quick in and slow out otherwise (ms).
std::optional<int> highlightFadeMs(bool selected, bool motionAllowed);

// The target of the scroll that keeps the vertical list one row ahead of its selection; none
// for an index outside the list.
std::optional<int> revealTarget(int index, int direction, int count);

}  // namespace SwitcherViewRules
