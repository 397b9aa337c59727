#include "core/VaneShortcut.h"

#include "platform/KeyCodes.h"

#include <QHashFunctions>
#include <cmath>

namespace {
struct KeyName {
    quint32 code;
    const char* name;
};

// Keys that type no symbol, by the names Linux desktops give them; the keypad's keys with "Num"
// before the key (KDE's word, with a space: "+" joins a combination's parts).
constexpr KeyName kNamedKeys[] = {
    {48, "Tab"},   {49, "Space"},    {123, "←"},         {124, "→"},        {125, "↓"},      {126, "↑"},
    {36, "Enter"}, {53, "Esc"},      {51, "Backspace"},  {117, "Delete"},   {114, "Insert"}, {115, "Home"},
    {119, "End"},  {116, "Page Up"}, {121, "Page Down"}, {122, "F1"},       {120, "F2"},     {99, "F3"},
    {118, "F4"},   {96, "F5"},       {97, "F6"},         {98, "F7"},        {100, "F8"},     {101, "F9"},
    {109, "F10"},  {103, "F11"},     {111, "F12"},       {105, "F13"},      {107, "F14"},    {113, "F15"},
    {106, "F16"},  {64, "F17"},      {79, "F18"},        {80, "F19"},       {90, "F20"},     {82, "Num 0"},
    {83, "Num 1"}, {84, "Num 2"},    {85, "Num 3"},      {86, "Num 4"},     {87, "Num 5"},   {88, "Num 6"},
    {89, "Num 7"}, {91, "Num 8"},    {92, "Num 9"},      {65, "Num ."},     {67, "Num *"},   {69, "Num +"},
    {75, "Num /"}, {78, "Num -"},    {81, "Num ="},      {76, "Num Enter"}, {71, "Clear"},
};

constexpr KeyName kCharacterKeys[] = {
    {0, "A"},  {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},  {7, "X"},
    {8, "C"},  {9, "V"},  {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"},
    {17, "T"}, {31, "O"}, {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"},
    {45, "N"}, {46, "M"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"},
    {26, "7"}, {28, "8"}, {25, "9"}, {29, "0"},
};

struct ModifierName {
    quint32 bit;
    const char* name;
};
// The order KDE and GNOME settings write them in, with the logo key called Super.
constexpr ModifierName kModifierNames[] = {
    {KeyCodes::kCommand, "Super"}, {KeyCodes::kControl, "Ctrl"}, {KeyCodes::kOption, "Alt"}, {KeyCodes::kShift, "Shift"},
};

// A dead key types its accent on the next key; alone it is written as the spacing accent.
struct DeadKey {
    quint32 keysym;
    char16_t accent;
};
constexpr DeadKey kDeadKeys[] = {
    {0xfe50, u'`'},      {0xfe51, u'\u00b4'}, {0xfe52, u'^'},      {0xfe53, u'~'},      {0xfe54, u'\u00af'},
    {0xfe55, u'\u02d8'}, {0xfe56, u'\u02d9'}, {0xfe57, u'\u00a8'}, {0xfe58, u'\u02da'}, {0xfe59, u'\u02dd'},
    {0xfe5a, u'\u02c7'}, {0xfe5b, u'\u00b8'}, {0xfe5c, u'\u02db'},
};

// The text a keysym types, where it is one printable character: Latin-1, a Unicode keysym or a
// dead accent; empty for the rest (the legacy keysyms of other scripts, functions).
QString typedText(quint32 keysym) {
    constexpr quint32 kUnicodeKeysym = 0x01000000;
    if ((keysym > 0x20 && keysym < 0x7f) || (keysym > 0xa0 && keysym <= 0xff)) return QChar(char16_t(keysym));
    if (keysym > kUnicodeKeysym && keysym <= kUnicodeKeysym + 0x10ffff) {
        const char32_t point = keysym - kUnicodeKeysym;
        return QChar::isPrint(point) && !QChar::isSpace(point) ? QString::fromUcs4(&point, 1) : QString();
    }
    for (const DeadKey& d : kDeadKeys)
        if (d.keysym == keysym) return QChar(d.accent);
    return {};
}

// A key that types a symbol is named by the symbol its key shows in the layout in use (German's
// "#" key, which gives the apostrophe with Shift, is "#"). A letter, a digit or another key's own
// symbol there would read as another shortcut's key (German's ";" is shifted on the "," key): those,
// and keys the layout lacks, keep the US symbol.
QString symbolKeyName(quint32 keyCode) {
    const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(keyCode);
    if (!keysym) return {};
    const QString us = typedText(*keysym);
    if (us.isEmpty()) return {};
    if (const std::optional<quint32> shown = KeyCodes::layoutSymbol(keyCode)) {
        const QString text = typedText(*shown);
        const std::optional<quint32> named = KeyCodes::keyCodeOfKey({{*shown}}, 0);
        if (!text.isEmpty() && !text.front().isLetterOrNumber() && (!named || *named == keyCode)) return text;
    }
    return us;
}

QString keyName(quint32 keyCode) {
    for (const KeyName& k : kNamedKeys)
        if (k.code == keyCode) return QString::fromUtf8(k.name);
    for (const KeyName& k : kCharacterKeys)
        if (k.code == keyCode) return QString::fromUtf8(k.name);
    const QString symbol = symbolKeyName(keyCode);
    // A code with no key here (settings written elsewhere) keeps its number.
    return symbol.isEmpty() ? "#" + QString::number(keyCode) : symbol;
}

std::optional<quint32> unsignedMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number) return std::nullopt;
    return quint32(number);
}
}  // namespace

QString VaneShortcut::label() const {
    QString text;
    for (const ModifierName& m : kModifierNames)
        if (modifiers & m.bit) text += QLatin1String(m.name) + QLatin1Char('+');
    return text + keyName(keyCode);
}

size_t qHash(const VaneShortcut& shortcut, size_t seed) {
    return qHashMulti(seed, shortcut.keyCode, shortcut.modifiers);
}

QJsonObject toJson(const VaneShortcut& shortcut) {
    // QJsonObject keeps its keys sorted, which writes "keyCode" before "modifiers".
    return QJsonObject{{"keyCode", qint64(shortcut.keyCode)}, {"modifiers", qint64(shortcut.modifiers)}};
}

std::optional<VaneShortcut> vaneShortcutFromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<quint32> keyCode = unsignedMember(object, "keyCode");
    const std::optional<quint32> modifiers = unsignedMember(object, "modifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    return VaneShortcut{*keyCode, *modifiers};
}
