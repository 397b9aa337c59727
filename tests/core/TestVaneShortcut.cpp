/*
 * Checks how a key code and a modifier mask become a readable label, and how the pair is stored as
 * JSON and compared. The label joins the modifier names with the key's own name. For symbol keys
 * that name can come from a layout published through KeyCodes, which is state shared by the whole
 * process. A test that publishes a layout must therefore clear it again, or later label checks
 * would read its symbols.
 */
#include "core/VaneShortcut.h"
#include "platform/KeyCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// The expected order is Super, Ctrl, Alt, Shift, which is not the numeric order of the bits. For
// example, 0x1B00 is 0x100 (Super) + 0x1000 (Ctrl) + 0x800 (Alt) + 0x200 (Shift).
TEST(VaneShortcutLabel, ModifierOrderAndKeyNames) {
    struct Case { quint32 keyCode; quint32 modifiers; const char* label; };
    // The symbol rows expect US characters, so no layout may be published while this runs.
    const Case cases[] = {
        {9, 0x800, "Alt+V"},
        {48, 0x100, "Super+Tab"},
        {3, 0x1800, "Ctrl+Alt+F"},
        {122, 0, "F1"},
        {0, 0x1B00, "Super+Ctrl+Alt+Shift+A"},
        {36, 0x100, "Super+Enter"},
        {9, 0xB00, "Super+Alt+Shift+V"},
        {53, 0x1000, "Ctrl+Esc"},
        {49, 0x200, "Shift+Space"},
        {123, 0, "←"}, {124, 0, "→"}, {125, 0, "↓"}, {126, 0, "↑"},
        {29, 0x100, "Super+0"}, {25, 0, "9"}, {22, 0, "6"}, {23, 0, "5"},
        {46, 0, "M"}, {51, 0x800, "Alt+Backspace"},
        {96, 0x1000, "Ctrl+F5"}, {50, 0x800, "Alt+`"}, {27, 0x800, "Alt+-"},
        {90, 0x100, "Super+F20"}, {64, 0, "F17"}, {117, 0x1000, "Ctrl+Delete"}, {114, 0, "Insert"},
        {115, 0, "Home"}, {119, 0, "End"}, {116, 0x800, "Alt+Page Up"}, {121, 0, "Page Down"},
        {83, 0x1000, "Ctrl+Num 1"}, {82, 0, "Num 0"}, {69, 0x800, "Alt+Num +"}, {76, 0, "Num Enter"},
        {65, 0, "Num ."}, {71, 0, "Clear"},
        {24, 0, "="}, {33, 0, "["}, {30, 0, "]"}, {41, 0, ";"}, {39, 0, "'"}, {43, 0, ","}, {47, 0, "."},
        {44, 0, "/"}, {42, 0, "\\"},
        // A code with no key here (written by settings from elsewhere) keeps its number.
        {10, 0, "#10"}, {4294967295u, 0x800, "Alt+#4294967295"},
        // Bits the program never produces add no symbol.
        {1, 0x800 | 0x10000, "Alt+S"},
    };
    // The arrows are multi-byte in the source, hence fromUtf8. A failure prints the mask in
    // decimal, so 0x1800 shows as 6144.
    for (const Case& c : cases)
        EXPECT_EQ(VaneShortcut({c.keyCode, c.modifiers}).label(), QString::fromUtf8(c.label))
            << c.keyCode << " " << c.modifiers;
}

// Every key the recorder can store is named, each by a name of its own, in the words the tables
// above show for a few.
TEST(VaneShortcutLabel, EveryStoredKeyHasANameOfItsOwnAndNoNumber) {
    // Matches only a hash followed by a digit, the fallback for a code with no name; a key
    // labelled with a bare hash would still pass.
    const QRegularExpression number(QStringLiteral("#\\d"));
    QHash<QString, quint32> seen;
    for (quint32 code : KeyCodes::keyCodes()) {
        const QString label = VaneShortcut{code, 0x1000}.label();
        EXPECT_FALSE(label.contains(number)) << code << " " << label.toStdString();
        // The fixed prefix is five characters, so a longer label proves the key name is not empty.
        // Without the prefix that length check would mean nothing, so the test stops here.
        ASSERT_TRUE(label.startsWith(QLatin1String("Ctrl+"))) << code;
        EXPECT_GT(label.size(), 5) << code;
        EXPECT_FALSE(seen.contains(label)) << label.toStdString() << " names " << code << " and " << seen.value(label);
        // Inserted only after the lookup, or every label would collide with itself.
        seen.insert(label, code);
    }
}

// The keymap the hot keys read names a symbol key by what its key shows; what would read as
// another key's name, or nothing, leaves the US symbol.
TEST(VaneShortcutLabel, SymbolKeysFollowTheLayoutPublished) {
    // Only the address matters: it identifies the publisher, and the value is never used.
    const int owner = 0;
    struct Case {
        const char* what;
        quint32 keyCode;
        std::optional<quint32> shown;  // none: not published for the code
        const char* label;
    };
    // The shown values are X keysyms. Latin-1 ones equal their character, while Unicode ones add
    // 0x1000000 to the code point, so 0x1002116 stands for U+2116.
    const Case cases[] = {
        {"German's # key gives the apostrophe with Shift", 39, '#', "Alt+#"},
        {"a dead grave is the spacing accent", 50, 0xfe50, "Alt+`"},
        {"a dead acute likewise", 24, 0xfe51, "Alt+\u00b4"},
        {"a Unicode keysym is its character", 33, 0x1000000 + 0x2116, "Alt+\u2116"},
        {"a Unicode letter would read as a letter's key", 33, 0x1000000 + 0x0161, "Alt+["},
        {"a digit there would read as the 0 key", 24, '0', "Alt+="},
        {"a letter likewise", 41, 'o', "Alt+;"},
        {"another key's own symbol: German's ; is shifted on the , key", 41, ',', "Alt+;"},
        {"its own symbol", 41, ';', "Alt+;"},
        {"a symbol that is no key's own", 41, '<', "Alt+<"},
        {"another script's legacy keysym has no text here", 43, 0x6c1, "Alt+,"},
        {"a function keysym has none either", 44, 0xff0d, "Alt+/"},
        {"a key the layout lacks", 42, std::nullopt, "Alt+\\"},
    };
    for (const Case& c : cases) {
        QHash<quint32, quint32> shown;
        if (c.shown) shown.insert(c.keyCode, *c.shown);
        // Letters, digits and named keys never follow: German's Z is still the Z key's own.
        shown.insert(6, 'y');
        shown.insert(96, '5');
        KeyCodes::publishLayoutSymbols(&owner, shown);
        EXPECT_EQ(VaneShortcut({c.keyCode, 0x800}).label(), QString::fromUtf8(c.label)) << c.what;
        EXPECT_EQ(VaneShortcut({6, 0x800}).label(), "Alt+Z") << c.what;
        EXPECT_EQ(VaneShortcut({96, 0x800}).label(), "Alt+F5") << c.what;
    }
    // Only the service that published clears what it published.
    const int other = 0;
    KeyCodes::publishLayoutSymbols(&owner, {{39, '#'}});
    KeyCodes::clearLayoutSymbols(&other);
    EXPECT_EQ(VaneShortcut({39, 0}).label(), "#");
    // Clearing by the real owner brings back the US apostrophe and leaves no layout behind for
    // other tests.
    KeyCodes::clearLayoutSymbols(&owner);
    EXPECT_EQ(VaneShortcut({39, 0}).label(), "'");
}

TEST(VaneShortcutJson, ReadsBothMembersInAnyOrderAndWritesKeyCodeFirst) {
    for (const char* text : {R"({"modifiers":2048,"keyCode":9})", R"({"keyCode":9,"modifiers":2048,"extra":"x"})"}) {
        const auto shortcut = vaneShortcutFromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(shortcut) << text;
        EXPECT_EQ(shortcut->label(), QString::fromUtf8("Alt+V"));
    }
    // 2048 is 0x800, the Alt bit. The text is compared byte for byte, so member order and spacing
    // count.
    EXPECT_EQ(QJsonDocument(toJson({9, 0x800})).toJson(QJsonDocument::Compact),
              QByteArray(R"({"keyCode":9,"modifiers":2048})"));
    // The largest 32-bit code does not fit a signed int, so reading it back through one would lose
    // it.
    const VaneShortcut big{4294967295u, 0x1B00};
    EXPECT_EQ(vaneShortcutFromJson(toJson(big)), big);
}

TEST(VaneShortcutJson, RejectsMissingOrNonNumericMembers) {
    // Both members must be whole numbers within 32 unsigned bits. Unchecked conversion would turn
    // 4294967296 into 0, the A key, and cut 1.5 down to 1, the S key.
    for (const char* text : {R"({"keyCode":9})", R"({"modifiers":2048})", R"({"keyCode":"9","modifiers":2048})",
                             R"({"keyCode":9,"modifiers":null})", R"({"keyCode":-1,"modifiers":0})",
                             R"({"keyCode":1.5,"modifiers":0})", R"({"keyCode":4294967296,"modifiers":0})", "[9,2048]"}) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // The array is passed on as an array; taking object() from it would give an empty object
        // and only repeat the missing-member case.
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        EXPECT_FALSE(vaneShortcutFromJson(value)) << text;
    }
}

TEST(VaneShortcut, EqualityAndHashCoverBothFields) {
    // The second entry differs from the first only in modifiers and the third only in key, while
    // the fourth repeats the first, so three remain.
    const QSet<VaneShortcut> set{{9, 0x800}, {9, 0x100}, {1, 0x800}, {9, 0x800}};
    EXPECT_EQ(set.size(), 3);
    // 0xA00 is Alt plus Shift: sharing the Alt bit is not enough to be equal.
    EXPECT_NE(VaneShortcut({9, 0x800}), VaneShortcut({9, 0xA00}));
}
