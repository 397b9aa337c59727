/*
 * Sorts the switcher's entries, steps an index around the list and relates tab ids to window ids.
 * A tab id is the window's id followed by a marker, so the id helpers work on the text alone.
 */
#include "windows/switcher/SwitcherNavigation.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace SwitcherNavigation {

QList<SwitchableWindow> ordered(const QList<SwitchableWindow>& windows, const std::optional<QString>& focusedID,
                                const QStringList& recentIDs) {
    QHash<QString, int> rank;
    for (int i = 0; i < recentIDs.size(); ++i)
        if (!rank.contains(recentIDs[i])) rank.insert(recentIDs[i], i);

    struct Keyed {
        int focused;  // 0 for the focused entry, 1 for the others
        int rank;
        qsizetype position;
    };
    QList<Keyed> keys;
    keys.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QString& id = windows[i].id;
        // Ids absent from recentIDs all get the largest rank, which leaves the position to decide
        // between them.
        keys.append({focusedID && id == *focusedID ? 0 : 1, rank.value(id, std::numeric_limits<int>::max()), i});
    }
    // A lexicographic key compare is a strict weak ordering: no entry ever comes before itself.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.focused != b.focused) return a.focused < b.focused;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.position < b.position;
    });
    QList<SwitchableWindow> out;
    out.reserve(windows.size());
    for (const Keyed& key : keys) out.append(windows[key.position]);
    return out;
}

int moved(int index, int step, int count) {
    if (count < 1) return 0;
    // C++ remainders keep the dividend's sign; adding the count once brings the sum into range.
    const long long sum = (static_cast<long long>(index) % count) + (static_cast<long long>(step) % count);
    // With index 0, step -1 and count 5 the sum is -1, then -1 + 5 = 4, the last entry.
    return static_cast<int>(((sum % count) + count) % count);
}

int initialIndex(int count, std::optional<int> current, int steps) {
    if (count < 1) return 0;
    // With five entries and no current one, one step forwards goes from -1 to 0, and one step
    // backwards goes from 0 to 4.
    const int start = current ? *current : (steps > 0 ? -1 : 0);
    return moved(start, steps, count);
}

}  // namespace SwitcherNavigation

namespace {
const QString kTabMarker = QStringLiteral("-tab-");
}

bool SwitcherNavigation::isTab(const SwitchableWindow& entry) { return entry.tab.has_value(); }

QString SwitcherNavigation::windowID(const SwitchableWindow& entry) {
    const int at = entry.id.indexOf(kTabMarker);
    return at < 0 ? entry.id : entry.id.left(at);
}

bool SwitcherNavigation::isWindowOrTab(const QString& id, const QString& windowId) {
    return id == windowId || isTabOf(id, windowId);
}

// The marker is part of the prefix, so window "12" does not claim "123-tab-1".
bool SwitcherNavigation::isTabOf(const QString& id, const QString& windowId) { return id.startsWith(windowId + kTabMarker); }

int SwitcherNavigation::indexOfID(const QList<SwitchableWindow>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return -1;
}
