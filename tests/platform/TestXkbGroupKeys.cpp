// Where each shortcut is pressed, group by group, on a small keymap written out by hand; and the
// replies the keymap is read from, whole and cut short as a broken or hostile server sends them.
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XkbGroupKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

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

// What a shortcut's key shows, group by group: the key giving the symbol on its lowest level, and
// that key's first level in the group asked for.
TEST(XkbGroupKeysFirstLevel, TheKeyGivingTheSymbolShowsItsFirstLevel) {
    QHash<quint8, XkbGroupKeys::Key> keys;
    keys.insert(51, {2, 2, Symbols{'\\', '|', '#', '\''}});     // us backslash; de "#", apostrophe shifted
    keys.insert(48, {2, 2, Symbols{'\'', '"', 0xfe50, '`'}});   // us apostrophe; a dead grave, grave shifted
    keys.insert(19, {2, 2, Symbols{'0', ')', '0', '='}});        // us 0; de 0, "=" shifted
    keys.insert(21, {2, 2, Symbols{'=', '+', 0xfe51, 0xfe50}});  // us "="; de dead acute and grave
    keys.insert(49, {1, 2, Symbols{'`', '~'}});                  // one group: wraps into the second
    const XkbGroupKeys keymap(keys);
    struct Row {
        quint32 keysym;
        int group;
        std::optional<quint32> shown;
    };
    const Row rows[] = {
        {'\'', 0, '\''},   // its own first level
        {'\'', 1, '#'},     // shifted on the "#" key
        {'=', 1, '0'},      // shifted on the 0 key
        {'`', 0, '`'},      // 49 alone gives it
        {'`', 1, '`'},      // 49, wrapped, on its first level, before 48 with it shifted
        {'[', 0, std::nullopt},
        {'\\', 1, std::nullopt},  // the second group has no backslash
    };
    for (const Row& row : rows)
        EXPECT_EQ(keymap.firstLevelOfKeyGiving(row.keysym, row.group), row.shown) << row.keysym << " " << row.group;
}

namespace {
// A GetMap reply as the server sends it for the key symbols alone: the fixed part, then per key
// kt_index[4], groupInfo, width, nSyms (two bytes) and the symbols; `length` as the server set it
// (in four-byte units past the first 32 bytes), the bytes as xcb received them.
struct MapReply {
    std::vector<quint8> bytes;
    void setLength(quint32 units) { std::memcpy(bytes.data() + 4, &units, 4); }
    qsizetype size() const { return qsizetype(bytes.size()); }
};

MapReply mapReply(quint8 firstKey, const QList<XkbGroupKeys::Key>& keys, quint16 present = XCB_XKB_MAP_PART_KEY_SYMS) {
    MapReply reply;
    reply.bytes.resize(sizeof(xcb_xkb_get_map_reply_t));
    auto* fixed = reinterpret_cast<xcb_xkb_get_map_reply_t*>(reply.bytes.data());
    fixed->response_type = 1;
    fixed->present = present;
    fixed->firstKeySym = firstKey;
    fixed->nKeySyms = quint8(keys.size());
    for (const XkbGroupKeys::Key& key : keys) {
        const quint8 record[8] = {0, 0, 0, 0, key.groupInfo, key.width, quint8(key.symbols.size()), 0};
        reply.bytes.insert(reply.bytes.end(), record, record + 8);
        for (quint32 symbol : key.symbols) {
            quint8 four[4];
            std::memcpy(four, &symbol, 4);
            reply.bytes.insert(reply.bytes.end(), four, four + 4);
        }
    }
    reply.setLength(quint32((reply.bytes.size() - 32) / 4));
    return reply;
}
}  // namespace

// A whole reply gives its keys; a reply shorter than its fixed part (a zero length: 32 bytes),
// than the records it announces, or with other parts is not read at all, and the keymap comes
// from the core mapping instead. Nothing is read past what the reply carries.
TEST(XkbGroupKeysReply, OnlyAWholeReplyOfTheSymbolsIsRead) {
    const QList<XkbGroupKeys::Key> keys{{2, 2, Symbols{'f', 'F', 'u', 'U'}}, {1, 1, Symbols{0xff51}}};
    const MapReply whole = mapReply(41, keys);
    const auto read = XkbGroupKeys::keysOfReply(whole.bytes.data(), whole.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(41).symbols, (Symbols{'f', 'F', 'u', 'U'}));
    EXPECT_EQ(read->value(42).symbols, Symbols{0xff51});
    const auto symbols = XkbGroupKeys(*read).symbolsOf(41, 1);
    ASSERT_TRUE(symbols);
    EXPECT_EQ(symbols->groups, (QList<Symbols>{{'f', 'F'}, {'u', 'U'}}));
    EXPECT_EQ(symbols->shownGroup, 1);
    // Left has one group: it shows it in every group.
    EXPECT_EQ(XkbGroupKeys(*read).symbolsOf(42, 3)->shownGroup, 0);

    struct Case {
        const char* label;
        MapReply reply;
    };
    std::vector<Case> cases;
    {
        // Only the 32 bytes every reply has, announcing one key.
        MapReply zero = mapReply(41, keys);
        zero.bytes.resize(32);
        zero.setLength(0);
        cases.push_back({"zero length", zero});
    }
    {
        // The fixed part whole, the key records cut off.
        MapReply cut = mapReply(41, keys);
        cut.bytes.resize(sizeof(xcb_xkb_get_map_reply_t) + 4);
        cut.setLength(quint32((cut.bytes.size() - 32) / 4));
        cases.push_back({"records cut off", cut});
    }
    {
        // A record announcing more symbols than the reply carries.
        MapReply more = mapReply(41, keys);
        more.bytes[sizeof(xcb_xkb_get_map_reply_t) + 8 + 4 * 4 + 6] = 200;
        cases.push_back({"more symbols than carried", more});
    }
    {
        // A length that says more than was received.
        MapReply longer = mapReply(41, keys);
        longer.setLength(1000);
        cases.push_back({"length past the bytes", longer});
    }
    cases.push_back({"other parts", mapReply(41, keys, XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_KEY_TYPES)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(XkbGroupKeys::keysOfReply(c.reply.bytes.data(), c.reply.size()));
    }
    EXPECT_FALSE(XkbGroupKeys::keysOfReply(nullptr, 0));
}

// The modifier mapping's rows are read only as far as the reply carries them.
TEST(XcbModifierMappingReply, OnlyTheKeysTheReplyCarriesAreCounted) {
    struct Case {
        quint8 perModifier;
        quint32 length;  // four-byte units past 32
        int count;
    };
    const Case cases[] = {{2, 4, 16}, {2, 0, 0}, {4, 3, 12}, {255, 2, 8}, {0, 8, 0}};
    for (const Case& c : cases) {
        xcb_get_modifier_mapping_reply_t reply{};
        reply.keycodes_per_modifier = c.perModifier;
        reply.length = c.length;
        EXPECT_EQ(XcbSupport::modifierMappingCount(&reply), c.count) << int(c.perModifier) << " " << c.length;
    }
    EXPECT_EQ(XcbSupport::modifierMappingCount(nullptr), 0);
}
