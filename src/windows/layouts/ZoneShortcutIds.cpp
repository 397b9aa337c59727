/*
 * Matches zone shortcuts to hot-key ids so that unchanged ones keep theirs. renewZoneShortcutIds()
 * gathers what is held, has zoneShortcutIds() assign ids and then unregisters leftovers; it
 * registers nothing itself.
 */
#include "windows/layouts/ZoneShortcutIds.h"

#include "core/HotKeyManager.h"

#include <QSet>

#include <algorithm>

QList<quint32> zoneShortcutIds(const QList<VaneShortcut>& shortcuts, const QHash<quint32, VaneShortcut>& held,
                               quint32 base) {
    // Zero marks a shortcut still without an id, so 0 cannot serve as a real one. With base 100,
    // shortcuts A, B, C and B held under 101, the first pass gives 0, 101, 0 and the second 100,
    // 101, 102.
    QList<quint32> ids(shortcuts.size(), 0);
    QSet<quint32> used;
    for (qsizetype i = 0; i < shortcuts.size(); ++i)
        for (auto it = held.constBegin(); it != held.constEnd(); ++it)
            if (it.value() == shortcuts[i] && !used.contains(it.key())) {
                ids[i] = it.key();
                used.insert(it.key());
                break;
            }
    quint32 next = base;
    for (quint32& id : ids) {
        if (id) continue;
        while (used.contains(next)) ++next;
        id = next;
        used.insert(next);
    }
    return ids;
}

QList<quint32> renewZoneShortcutIds(HotKeyManager& keys, const QList<quint32>& registered,
                                    QList<VaneShortcut>* shortcuts, bool widescreen) {
    // Sorted in place, so the returned ids line up with the caller's list afterwards.
    std::stable_sort(shortcuts->begin(), shortcuts->end(),
                     [](const VaneShortcut& a, const VaneShortcut& b) { return a.label() < b.label(); });
    // The 16:9 id stays out, so a zone with the same combination cannot take it over.
    QHash<quint32, VaneShortcut> held;
    for (quint32 id : registered)
        if (const std::optional<VaneShortcut> shortcut = keys.definition(id);
            shortcut && id != HotKeyIds::WindowSixteenByNine)
            held.insert(id, *shortcut);
    const QList<quint32> ids = zoneShortcutIds(*shortcuts, held, HotKeyIds::WindowZoneGroupBase);
    // What goes is let go first: its key may be another's now.
    for (quint32 id : registered)
        if (!ids.contains(id) && !(widescreen && id == HotKeyIds::WindowSixteenByNine)) keys.unregister(id);
    return ids;
}
