#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// The symbols one key types in each group of the keyboard's layout, and the group typed in now,
// as XKB holds them (the core keyboard mapping folds groups and levels together).
struct XkbKeySymbols {
    QList<QList<quint32>> groups;  // per group, its levels' symbols (0 where a level types none)
    int activeGroup = 0;           // already wrapped into the key's own groups, as XKB does

    // Read on a connection of its own: a client that turns XKB on hears of fewer mapping changes.
    // None when XKB or the display does not answer, or the key has no symbols.
    static std::optional<XkbKeySymbols> read(quint8 keycode);
};
