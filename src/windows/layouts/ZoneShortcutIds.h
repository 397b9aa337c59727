#pragma once

#include "core/VaneShortcut.h"

#include <QHash>
#include <QList>

class HotKeyManager;

// The hot-key id each zone shortcut registers under: the one it holds already where it has one,
// so that registering again only looks at what stays and never lets it go; a new shortcut takes
// the first id no other holds, from `base` up. One id for each shortcut, in their order.
QList<quint32> zoneShortcutIds(const QList<VaneShortcut>& shortcuts, const QHash<quint32, VaneShortcut>& held,
                               quint32 base);

// Sorts the zone shortcuts by their label, lets go of every registered id (of `registered`) that
// none of them keeps, the widescreen id unless `widescreen` stays, and returns their ids.
QList<quint32> renewZoneShortcutIds(HotKeyManager& keys, const QList<quint32>& registered,
                                    QList<VaneShortcut>* shortcuts, bool widescreen);
