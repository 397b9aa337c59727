#include "core/VaneShortcut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

TEST(VaneShortcutLabel, ModifierOrderAndKeyNames) {
    struct Case { quint32 keyCode; quint32 modifiers; const char* label; };
    const Case cases[] = {
        {9, 0x800, "Alt+V"},
        {48, 0x100, "Super+Tab"},
        {3, 0x1800, "Ctrl+Alt+F"},
        {122, 0, "#122"},
        {0, 0x1B00, "Super+Ctrl+Alt+Shift+A"},
        {36, 0x100, "Super+Enter"},
        {9, 0xB00, "Super+Alt+Shift+V"},
        {53, 0x1000, "Ctrl+Esc"},
        {49, 0x200, "Shift+Space"},
        {123, 0, "←"}, {124, 0, "→"}, {125, 0, "↓"}, {126, 0, "↑"},
        {29, 0x100, "Super+0"}, {25, 0, "9"}, {22, 0, "6"}, {23, 0, "5"},
        {46, 0, "M"}, {10, 0, "#10"}, {51, 0x800, "Alt+#51"},
        // Bits the program never produces add no symbol.
        {1, 0x800 | 0x10000, "Alt+S"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaneShortcut({c.keyCode, c.modifiers}).label(), QString::fromUtf8(c.label))
            << c.keyCode << " " << c.modifiers;
}

TEST(VaneShortcutJson, ReadsBothMembersInAnyOrderAndWritesKeyCodeFirst) {
    for (const char* text : {R"({"modifiers":2048,"keyCode":9})", R"({"keyCode":9,"modifiers":2048,"extra":"x"})"}) {
        const auto shortcut = vaneShortcutFromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(shortcut) << text;
        EXPECT_EQ(shortcut->label(), QString::fromUtf8("Alt+V"));
    }
    EXPECT_EQ(QJsonDocument(toJson({9, 0x800})).toJson(QJsonDocument::Compact),
              QByteArray(R"({"keyCode":9,"modifiers":2048})"));
    const VaneShortcut big{4294967295u, 0x1B00};
    EXPECT_EQ(vaneShortcutFromJson(toJson(big)), big);
}

TEST(VaneShortcutJson, RejectsMissingOrNonNumericMembers) {
    for (const char* text : {R"({"keyCode":9})", R"({"modifiers":2048})", R"({"keyCode":"9","modifiers":2048})",
                             R"({"keyCode":9,"modifiers":null})", R"({"keyCode":-1,"modifiers":0})",
                             R"({"keyCode":1.5,"modifiers":0})", R"({"keyCode":4294967296,"modifiers":0})", "[9,2048]"}) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        EXPECT_FALSE(vaneShortcutFromJson(value)) << text;
    }
}

TEST(VaneShortcut, EqualityAndHashCoverBothFields) {
    const QSet<VaneShortcut> set{{9, 0x800}, {9, 0x100}, {1, 0x800}, {9, 0x800}};
    EXPECT_EQ(set.size(), 3);
    EXPECT_NE(VaneShortcut({9, 0x800}), VaneShortcut({9, 0xA00}));
}
