#include "core/VaneShortcut.h"

#include "platform/KeyCodes.h"

#include <QHashFunctions>
#include <cmath>

namespace {
struct KeyName {
    quint32 code;
    const char* name;
};

constexpr KeyName kSpecialKeys[] = {
    {48, "Tab"}, {49, "Space"}, {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"}, {36, "Enter"}, {53, "Esc"},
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

QString keyName(quint32 keyCode) {
    for (const KeyName& k : kSpecialKeys)
        if (k.code == keyCode) return QString::fromUtf8(k.name);
    for (const KeyName& k : kCharacterKeys)
        if (k.code == keyCode) return QString::fromUtf8(k.name);
    return "#" + QString::number(keyCode);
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
