#include "platform/KeyCodes.h"

#include <gtest/gtest.h>
#include <qnamespace.h>

using namespace KeyCodes;

TEST(KeyCodes, EveryMappedKeyCodeComesBackFromItsKeysym) {
    int mapped = 0;
    for (quint32 code = 0; code < 128; ++code) {
        const auto keysym = keysymForKeyCode(code);
        if (!keysym) continue;
        ++mapped;
        EXPECT_EQ(keyCodeForKeysym(*keysym), code) << code;
    }
    // Letters, digits, punctuation, the named keys, F1-F20, navigation and the keypad.
    EXPECT_GE(mapped, 90);
    // Codes that are modifiers or volume keys have no key of their own.
    for (quint32 code : {55u, 56u, 58u, 59u, 72u, 200u}) EXPECT_FALSE(keysymForKeyCode(code)) << code;
}

TEST(KeyCodes, KeysymsOfTheKeysThatMatter) {
    struct Case { quint32 code; quint32 keysym; };
    const Case cases[] = {{0, 'a'}, {9, 'v'}, {1, 's'}, {3, 'f'}, {18, '1'}, {29, '0'}, {48, 0xff09},
                          {53, 0xff1b}, {36, 0xff0d}, {49, ' '}, {123, 0xff51}, {126, 0xff52},
                          {122, 0xffbe}, {111, 0xffc9}, {76, 0xff8d}, {82, 0xffb0}};
    for (const Case& c : cases) EXPECT_EQ(keysymForKeyCode(c.code), c.keysym) << c.code;
    // Upper-case letters, shifted US symbols and Shift+Tab name the key they are typed on.
    EXPECT_EQ(keyCodeForKeysym('V'), 9u);
    EXPECT_EQ(keyCodeForKeysym('!'), 18u);
    EXPECT_EQ(keyCodeForKeysym('_'), 27u);
    EXPECT_EQ(keyCodeForKeysym(0xfe20), 48u);
    EXPECT_FALSE(keyCodeForKeysym(0xffe9));  // Alt_L
}

TEST(KeyCodes, QtKeys) {
    struct Case { int qtKey; bool keypad; std::optional<quint32> code; };
    const Case cases[] = {
        {Qt::Key_A, false, 0}, {Qt::Key_V, false, 9}, {Qt::Key_K, false, 40}, {Qt::Key_Escape, false, 53},
        {Qt::Key_Tab, false, 48}, {Qt::Key_Backtab, false, 48}, {Qt::Key_Return, false, 36},
        {Qt::Key_Space, false, 49}, {Qt::Key_Exclam, false, 18}, {Qt::Key_ParenRight, false, 29},
        {Qt::Key_Question, false, 44}, {Qt::Key_1, false, 18}, {Qt::Key_1, true, 83}, {Qt::Key_0, true, 82},
        {Qt::Key_Plus, true, 69}, {Qt::Key_Plus, false, 24}, {Qt::Key_Enter, false, 76},
        {Qt::Key_Enter, true, 76}, {Qt::Key_Home, true, 115}, {Qt::Key_F1, false, 122},
        {Qt::Key_Left, false, 123}, {Qt::Key_Alt, false, std::nullopt}, {Qt::Key_Meta, false, std::nullopt},
        {Qt::Key_VolumeUp, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCodeForQtKey(c.qtKey, c.keypad), c.code) << std::hex << c.qtKey;
}

TEST(KeyCodes, CommandIsSuperAndOptionIsAlt) {
    struct Case { quint32 stored; quint16 x; };
    const Case cases[] = {{0, 0},          {kCommand, kXMod4},   {kOption, kXMod1},
                          {kShift, kXShift}, {kControl, kXControl},
                          {0x1B00, quint16(kXMod4 | kXMod1 | kXShift | kXControl)}};
    for (const Case& c : cases) {
        EXPECT_EQ(xModifiersFor(c.stored), c.x) << c.stored;
        EXPECT_EQ(modifiersForX(c.x), c.stored) << c.x;
    }
    EXPECT_EQ(xModifiersFor(0x800 | 0x10000), kXMod1);
    EXPECT_EQ(modifiersForX(kXMod1 | kXLock | 0x10), kOption);  // Caps Lock and Num Lock (Mod2) drop out
}

// A key of a layout is named by the first of its first two levels that is a stored key's own
// symbol, in the group typed in first: AZERTY's "&" key is the 1 key, never the US key "&" is
// shifted on; a key with no such level has no name, rather than another key's.
TEST(KeyCodes, KeysOfLayoutsAreNamedByTheirOwnSymbols) {
    constexpr quint32 amp = '&', egrave = 0xe8, parenright = ')', degree = 0xb0, ssharp = 0xdf, question = '?';
    constexpr quint32 cyrA = 0x6c6, cyrCapA = 0x6e6, kpEnd = 0xff9c, kp1 = 0xffb1, backslash = '\\';
    struct Case {
        const char* name;
        QList<QList<quint32>> groups;
        int active;
        std::optional<quint32> code;
    };
    const Case cases[] = {
        {"fr \"&\" key", {{amp, '1'}}, 0, 18},
        {"fr \"è\" key", {{egrave, '7'}}, 0, 26},
        {"us 1 key", {{'1', '!'}}, 0, 18},
        {"de 6 key (\"&\" with Shift)", {{'6', amp}}, 0, 22},
        {"a letter in either case", {{'A', 'a'}}, 0, 0},
        {"fr \")\" key has no stored key", {{parenright, degree, ']'}}, 0, std::nullopt},
        {"de \"ß\" key: the third level does not count", {{ssharp, question, backslash}}, 0, std::nullopt},
        {"keypad 1 without Num Lock", {{kpEnd, kp1}}, 0, 83},
        {"Cyrillic group typed in, the Latin one names it", {{'f', 'F'}, {cyrA, cyrCapA}}, 1, 3},
        {"us,de: de typed in, the Z key", {{'y', 'Y'}, {'z', 'Z'}}, 1, 6},
        {"us,de: us typed in, the Y key", {{'y', 'Y'}, {'z', 'Z'}}, 0, 16},
        {"no groups", {}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCodeOfKey(c.groups, c.active), c.code) << c.name;
}
