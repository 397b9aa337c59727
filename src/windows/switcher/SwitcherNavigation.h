#pragma once

#include "windows/SwitchableWindow.h"

#include <QList>
#include <QStringList>
#include <optional>

// The order of the switcher's list and the stepping of its selection.
namespace SwitcherNavigation {

// The focused entry first, then the entries named in recentIDs in that list's order (an id
// listed twice ranks by its first place), then the rest in their input order.
QList<SwitchableWindow> ordered(const QList<SwitchableWindow>& windows, const std::optional<QString>& focusedID,
                                const QStringList& recentIDs);
// The index `step` places from `index`, wrapping at both ends; 0 when the list is empty.
int moved(int index, int step, int count);
// The index to select when the switcher opens: `steps` from the current index, or from just
// before the first entry (forwards) or the first entry (backwards) when there is none.
int initialIndex(int count, std::optional<int> current, int steps);

bool isTab(const SwitchableWindow& entry);
// The id a committed entry is remembered under: a tab counts as its window.
QString windowID(const SwitchableWindow& entry);
// Whether `id` is the window `windowId` or one of its tabs.
bool isWindowOrTab(const QString& id, const QString& windowId);
// Whether `id` is one of the tabs of the window `windowId`.
bool isTabOf(const QString& id, const QString& windowId);
// The index of the entry with that id; -1 when none.
int indexOfID(const QList<SwitchableWindow>& list, const QString& id);

}  // namespace SwitcherNavigation
