// Where each shortcut is pressed, group by group, on a small keymap written out by hand.
#include "platform/linux/XkbGroupKeys.h"

#include <gtest/gtest.h>

namespace {
using Symbols = QList<quint32>;
constexpr quint32 kCyrillicA = 0x6c1, kCyrillicU = 0x6c7;

// Four keys of `us,us(dvorak)` and one of `us,ru`, with two levels a group, and Left with one
// group only, as pc's keys have: it wraps into every group.
XkbGroupKeys twoGroupKeymap() {
    QHash<quint8, XkbGroupKeys::Key> keys;
    keys.insert(41, {2, 2, Symbols{'f', 'F', 'u', 'U'}});   // us F, dvorak U
    keys.insert(30, {2, 2, Symbols{'u', 'U', 'g', 'G'}});   // us U, dvorak G
    keys.insert(29, {2, 2, Symbols{'y', 'Y', 'f', 'F'}});   // us Y, dvorak F
    keys.insert(54, {2, 2, Symbols{'c', 'C', 'j', 'J'}});   // us C, dvorak J
    keys.insert(113, {1, 1, Symbols{0xff51}});              // Left
    return XkbGroupKeys(keys);
}

constexpr quint16 kControlAlt = 0x0c;
}  // namespace

TEST(XkbGroupKeysPlace, EachShortcutIsOnTheKeyOfItsSymbolInEachGroup) {
    const XkbGroupKeys keymap = twoGroupKeymap();
    EXPECT_EQ(keymap.groupCount(), 2);
    // F, U, Y (which dvorak lacks on these keys), J and Left, all with Ctrl+Alt.
    const auto placed = keymap.place({{1, 'f', kControlAlt}, {2, 'u', kControlAlt}, {3, 'y', kControlAlt},
                                      {4, 'j', kControlAlt}, {5, 0xff51, kControlAlt}});
    struct Row {
        quint64 ref;
        QList<quint8> first, second;
    };
    const Row rows[] = {
        {1, {41}, {29}},   // F: us-F, then dvorak's F on us-Y
        {2, {30}, {41}},   // U: us-U, then dvorak's U on us-F
        {3, {29}, {}},     // Y: its key gives dvorak's F, which F holds there
        {4, {54}, {54}},   // J: absent from us here, borrowed from dvorak's group
        {5, {113}, {113}}, // Left: one group, the same key in both
    };
    for (const Row& row : rows) {
        EXPECT_EQ(placed.value(row.ref)[0], row.first) << row.ref;
        EXPECT_EQ(placed.value(row.ref)[1], row.second) << row.ref;
        // A group past the keyboard's is taken as the keys take it: wrapped.
        EXPECT_EQ(placed.value(row.ref)[2], row.first) << row.ref;
    }
}

// Other modifiers do not compete for a key, a symbol the group has beats one borrowed, and a
// lower level beats a higher one.
TEST(XkbGroupKeysPlace, ClaimsOnOneKeyGoByModifiersOwnSymbolAndLevel) {
    QHash<quint8, XkbGroupKeys::Key> keys;
    keys.insert(41, {2, 2, Symbols{'f', 'F', kCyrillicA, 'a'}});  // us F; ru А, with 'a' shifted
    keys.insert(38, {2, 2, Symbols{'a', 'A', 'f', 'F'}});
    keys.insert(30, {2, 2, Symbols{'u', 'U', kCyrillicU, 0}});
    keys.insert(10, {2, 2, Symbols{'1', '!', '&', '1'}});  // us 1; fr's "&", with 1 shifted
    const XkbGroupKeys keymap(keys);
    EXPECT_TRUE(keymap.has(kCyrillicU));
    EXPECT_FALSE(keymap.has('q'));
    const auto placed = keymap.place({{1, 'f', kControlAlt}, {2, 'a', kControlAlt}, {3, 'u', kControlAlt},
                                      {4, 'f', 0x08}, {5, '1', kControlAlt}, {6, '&', kControlAlt}});
    struct Row {
        quint64 ref;
        QList<quint8> first, second;
    };
    const Row rows[] = {
        {1, {41}, {38}},
        {2, {38}, {41}},  // the shifted level of 41 is its key in the second group
        {3, {30}, {30}},  // borrowed: the second group has no U
        {4, {41}, {38}},  // Alt+F beside Ctrl+Alt+F
        {5, {10}, {}},    // "&" is the first level of 10 in the second group, 1 only the second
        {6, {}, {10}},    // borrowed in the first group, where 1 holds its key
    };
    for (const Row& row : rows) {
        EXPECT_EQ(placed.value(row.ref)[0], row.first) << row.ref;
        EXPECT_EQ(placed.value(row.ref)[1], row.second) << row.ref;
    }
}
