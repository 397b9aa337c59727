#pragma once

#include <QHash>
#include <QList>

#include <array>
#include <optional>

#include <xcb/xcb.h>

// The keyboard's symbols group by group, as XKB keeps them: which key gives a symbol in the group
// the user types in. The core keyboard mapping lays every group of a key side by side, so there the
// us-F key of `us,us(dvorak)` is both F and U; here it is F in the first group and U in the second.
class XkbGroupKeys {
public:
    static constexpr int kMaxGroups = 4;

    // One key's symbols: `symbols[group * width + level]`, and how a group past its own count is
    // taken (XKB's group info byte: the count, and wrap, clamp or redirect).
    struct Key {
        quint8 groupInfo = 0;
        quint8 width = 0;
        QList<quint32> symbols;
    };

    XkbGroupKeys() = default;
    explicit XkbGroupKeys(QHash<quint8, Key> keys) : m_keys(std::move(keys)) {}

    // Read on `connection`, which has turned XKB on; without XKB, from the core mapping as one group.
    static XkbGroupKeys read(xcb_connection_t* connection, bool xkb);
    // The keys of XKB's GetMap reply asked for the key symbols alone, `size` bytes as received (32
    // and four times its length field): none when the reply is shorter than its fixed part or
    // than the records it announces, or carries other parts.
    static std::optional<QHash<quint8, Key>> keysOfReply(const void* reply, qsizetype size);

    // The symbols one key types, its groups' levels each, and the group it shows while `group` is
    // in effect (one past its own wrapped, clamped or redirected as the key says); none for a key
    // without symbols.
    struct KeySymbols {
        QList<QList<quint32>> groups;
        int shownGroup = 0;
    };
    std::optional<KeySymbols> symbolsOf(quint8 keycode, int group) const;

    // What the key giving `keysym` in `group` shows on its first level there (the key with the lowest
    // level of it, then the lowest key code): "#" for the apostrophe of German's "#" key. None when
    // no key gives the symbol in that group.
    std::optional<quint32> firstLevelOfKeyGiving(quint32 keysym, int group) const;

    // The most groups any key has (at least 1).
    int groupCount() const;
    // Whether any key gives the symbol in any group.
    bool has(quint32 keysym) const;

    // A combination of ours to place: its symbol and its core modifier mask.
    struct Wanted {
        quint64 ref = 0;
        quint32 keysym = 0;
        quint16 modifiers = 0;
    };
    using Placement = std::array<QList<quint8>, kMaxGroups>;
    // The keys each combination is pressed on, group by group. A key gives a combination its symbol
    // in that group; a symbol the group has on no key (a Latin letter under a Cyrillic group) is
    // the key of the first group that has it. With the same modifiers a key is one combination's
    // only: its own symbol in the group before a borrowed one, the lower level before the higher.
    QHash<quint64, Placement> place(const QList<Wanted>& wanted) const;

private:
    // The keys giving the symbol in `group`, each with the lowest level it is on.
    QList<QPair<quint8, int>> placesOf(quint32 keysym, int group) const;

    QHash<quint8, Key> m_keys;
};
