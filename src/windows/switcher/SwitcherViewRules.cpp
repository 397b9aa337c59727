/*
 * Pure functions that turn a switcher entry, a selection or a row's geometry into the text, fade
 * or movement to show. Nothing is stored here: a caller passes in what is drawn now, and feeds the
 * result of edgePhase to edgeScale and edgeOpacity.
 */
#include "windows/switcher/SwitcherViewRules.h"

#include "core/ApplicationName.h"
#include "core/DisplayFormat.h"
#include "core/Localization.h"

#include <algorithm>
#include <cmath>

namespace SwitcherViewRules {

QString counter(int selectedIndex, int count) {
    return QString::number(selectedIndex + 1) + QStringLiteral(" / ") + QString::number(count);
}

QString idleSearchText(const std::optional<QString>& titleOverride, bool typeToSearch, const VaneShortcut& searchShortcut) {
    if (titleOverride) return *titleOverride;
    if (typeToSearch) return locDirect("Zacznij pisać, aby wyszukać", "Type to search");
    const QString label = searchShortcut.label();
    return locDirect("Naciśnij " + label + ", aby wyszukać", "Press " + label + " to search");
}

QString stripTitle(const std::optional<QString>& titleOverride, bool trusted) {
    if (titleOverride) return *titleOverride;
    return trusted ? locDirect("Okna", "Windows") : locDirect("Aplikacje", "Applications");
}

QString windowDetail(const SwitchableWindow& entry) {
    return entry.window ? ApplicationName::orUnnamed(entry.appName) : ApplicationName::unnamed();
}

QString shownName(const SwitchableWindow& entry) { return ApplicationName::orUnnamed(entry.appName); }

namespace {
// Both names are compared because the shown one differs from appName when the application names
// none.
bool saysMoreThanName(const SwitchableWindow& entry) {
    return !entry.title.isEmpty() && entry.title != entry.appName && entry.title != shownName(entry);
}
}  // namespace

QString rowAccessibleName(const SwitchableWindow& entry) {
    return saysMoreThanName(entry) ? shownName(entry) + QStringLiteral(", ") + entry.title : shownName(entry);
}

QString searchSubtitle(const SwitchableWindow& entry) {
    QString text = entry.window ? ApplicationName::orUnnamed(entry.appName) : ApplicationName::unnamed();
    // A minimized tab is labelled as a tab only.
    if (entry.tab) text += locDirect(" · Karta", " · Tab");
    else if (entry.minimized) text += locDirect(" · Zminimalizowane", " · Minimized");
    return text;
}

QString searchAccessibleName(const SwitchableWindow& entry) {
    // The title comes first here, the reverse of rowAccessibleName.
    QString text = saysMoreThanName(entry) ? entry.title + QStringLiteral(", ") + shownName(entry) : shownName(entry);
    if (entry.tab) text += locDirect(", karta", ", tab");
    return text;
}

QString resultCount(int count) {
    return DisplayFormat::counted(count, {"wynik", "wyniki", "wyników"}, {"result", "results"});
}

double edgePhase(double rowTop, double rowHeight, double viewTop, double viewHeight) {
    // Keeps the divisions below from dividing by zero.
    if (rowHeight <= 0) return 0;
    const double rowBottom = rowTop + rowHeight, viewBottom = viewTop + viewHeight;
    // A row 40 high at 90 in a view starting at 100 gives -(10 / 40) = -0.25. The top is tested
    // first, so a row sticking out at both ends counts as leaving over the top.
    if (rowTop < viewTop) return -std::min(1.0, (viewTop - rowTop) / rowHeight);
    if (rowBottom > viewBottom) return std::min(1.0, (rowBottom - viewBottom) / rowHeight);
    return 0;
}

// The sign is dropped, so both edges look alike: a phase of -0.25 gives scale 0.985 and opacity
// 0.8875.
double edgeScale(double phase) { return 1 - 0.06 * std::abs(phase); }
double edgeOpacity(double phase) { return 1 - 0.45 * std::abs(phase); }

TrackMove followSelection(std::optional<int> displayed, int index, bool hasAnimation) {
    if (!displayed) return {index, false};
    // Wrapping from index 4 to 0 is a distance of 4, so it jumps.
    return {index, hasAnimation && std::abs(index - *displayed) == 1};
}

std::optional<int> highlightFadeMs(bool selected, bool motionAllowed) {
    if (!motionAllowed) return std::nullopt;
    return selected ? 70 : 200;
}

std::optional<int> revealTarget(int index, int direction, int count) {
    // This also rejects an empty list, which would give the clamp an upper bound of -1.
    if (index < 0 || index >= count) return std::nullopt;
    // With five rows, index 2 moving down reveals 3, while index 4 stays at 4.
    return std::clamp(index + direction, 0, count - 1);
}

}  // namespace SwitcherViewRules
