/*
 * Translates between stored key codes, X keysyms, Qt keys and the two forms of modifier masks.
 * Fixed tables describe the US layout, and the lookups scan them from the start, trying a key's
 * own symbol before the symbol Shift gives it. Apart from them stands one shared map of the
 * current layout's symbols, which a publisher replaces whole and readers query under a mutex. The
 * fixed lookups never consult that map, so their answers don't change with the keyboard layout.
 */
#include "platform/KeyCodes.h"

#include <qnamespace.h>
#include <QMutex>

namespace KeyCodes {
namespace {

// One row ties the three names of a key together. Code 0 is the A key, so a lookup that fails has
// to return none; callers must not treat 0 as missing.
struct Key {
    quint32 code;    // stored key code
    quint32 keysym;  // X keysym (unshifted)
    int qtKey;       // Qt::Key
    bool keypad;     // a key of the numeric keypad
};

// Keysyms below 0x100 are Latin-1 and equal their character; the others are the X function keysyms.
constexpr Key kKeys[] = {
    {0, 'a', Qt::Key_A, false},   {1, 's', Qt::Key_S, false},   {2, 'd', Qt::Key_D, false},
    {3, 'f', Qt::Key_F, false},   {4, 'h', Qt::Key_H, false},   {5, 'g', Qt::Key_G, false},
    {6, 'z', Qt::Key_Z, false},   {7, 'x', Qt::Key_X, false},   {8, 'c', Qt::Key_C, false},
    {9, 'v', Qt::Key_V, false},   {11, 'b', Qt::Key_B, false},  {12, 'q', Qt::Key_Q, false},
    {13, 'w', Qt::Key_W, false},  {14, 'e', Qt::Key_E, false},  {15, 'r', Qt::Key_R, false},
    {16, 'y', Qt::Key_Y, false},  {17, 't', Qt::Key_T, false},  {31, 'o', Qt::Key_O, false},
    {32, 'u', Qt::Key_U, false},  {34, 'i', Qt::Key_I, false},  {35, 'p', Qt::Key_P, false},
    {37, 'l', Qt::Key_L, false},  {38, 'j', Qt::Key_J, false},  {40, 'k', Qt::Key_K, false},
    {45, 'n', Qt::Key_N, false},  {46, 'm', Qt::Key_M, false},
    {18, '1', Qt::Key_1, false},  {19, '2', Qt::Key_2, false},  {20, '3', Qt::Key_3, false},
    {21, '4', Qt::Key_4, false},  {23, '5', Qt::Key_5, false},  {22, '6', Qt::Key_6, false},
    {26, '7', Qt::Key_7, false},  {28, '8', Qt::Key_8, false},  {25, '9', Qt::Key_9, false},
    {29, '0', Qt::Key_0, false},
    {24, '=', Qt::Key_Equal, false},        {27, '-', Qt::Key_Minus, false},
    {30, ']', Qt::Key_BracketRight, false}, {33, '[', Qt::Key_BracketLeft, false},
    {39, '\'', Qt::Key_Apostrophe, false},  {41, ';', Qt::Key_Semicolon, false},
    {42, '\\', Qt::Key_Backslash, false},   {43, ',', Qt::Key_Comma, false},
    {44, '/', Qt::Key_Slash, false},        {47, '.', Qt::Key_Period, false},
    {50, '`', Qt::Key_QuoteLeft, false},
    {36, 0xff0d, Qt::Key_Return, false},    {48, 0xff09, Qt::Key_Tab, false},
    {49, ' ', Qt::Key_Space, false},        {51, 0xff08, Qt::Key_Backspace, false},
    {53, 0xff1b, Qt::Key_Escape, false},
    {122, 0xffbe, Qt::Key_F1, false},  {120, 0xffbf, Qt::Key_F2, false},  {99, 0xffc0, Qt::Key_F3, false},
    {118, 0xffc1, Qt::Key_F4, false},  {96, 0xffc2, Qt::Key_F5, false},   {97, 0xffc3, Qt::Key_F6, false},
    {98, 0xffc4, Qt::Key_F7, false},   {100, 0xffc5, Qt::Key_F8, false},  {101, 0xffc6, Qt::Key_F9, false},
    {109, 0xffc7, Qt::Key_F10, false}, {103, 0xffc8, Qt::Key_F11, false}, {111, 0xffc9, Qt::Key_F12, false},
    {105, 0xffca, Qt::Key_F13, false}, {107, 0xffcb, Qt::Key_F14, false}, {113, 0xffcc, Qt::Key_F15, false},
    {106, 0xffcd, Qt::Key_F16, false}, {64, 0xffce, Qt::Key_F17, false},  {79, 0xffcf, Qt::Key_F18, false},
    {80, 0xffd0, Qt::Key_F19, false},  {90, 0xffd1, Qt::Key_F20, false},
    // The Help key sits where PC keyboards have Insert.
    {114, 0xff63, Qt::Key_Insert, false},   {115, 0xff50, Qt::Key_Home, false},
    {116, 0xff55, Qt::Key_PageUp, false},   {117, 0xffff, Qt::Key_Delete, false},
    {119, 0xff57, Qt::Key_End, false},      {121, 0xff56, Qt::Key_PageDown, false},
    {123, 0xff51, Qt::Key_Left, false},     {124, 0xff53, Qt::Key_Right, false},
    {125, 0xff54, Qt::Key_Down, false},     {126, 0xff52, Qt::Key_Up, false},
    {65, 0xffae, Qt::Key_Period, true},     {67, 0xffaa, Qt::Key_Asterisk, true},
    {69, 0xffab, Qt::Key_Plus, true},       {71, 0xff0b, Qt::Key_Clear, true},
    {75, 0xffaf, Qt::Key_Slash, true},      {76, 0xff8d, Qt::Key_Enter, true},
    {78, 0xffad, Qt::Key_Minus, true},      {81, 0xffbd, Qt::Key_Equal, true},
    {82, 0xffb0, Qt::Key_0, true}, {83, 0xffb1, Qt::Key_1, true}, {84, 0xffb2, Qt::Key_2, true},
    {85, 0xffb3, Qt::Key_3, true}, {86, 0xffb4, Qt::Key_4, true}, {87, 0xffb5, Qt::Key_5, true},
    {88, 0xffb6, Qt::Key_6, true}, {89, 0xffb7, Qt::Key_7, true}, {91, 0xffb8, Qt::Key_8, true},
    {92, 0xffb9, Qt::Key_9, true},
};

// What Shift makes of a key on the US layout (keysym == Qt key for these), and the key it sits on.
struct Shifted {
    quint32 symbol;
    quint32 code;
};
// Holds no letters, since ownKeyCode() folds their case, and each code here is also the code of an
// unshifted row in kKeys.
constexpr Shifted kShifted[] = {
    {'!', 18}, {'@', 19}, {'#', 20}, {'$', 21}, {'%', 23}, {'^', 22}, {'&', 26}, {'*', 28},
    {'(', 25}, {')', 29}, {'_', 27}, {'+', 24}, {'{', 33}, {'}', 30}, {':', 41}, {'"', 39},
    {'|', 42}, {'<', 43}, {'>', 47}, {'?', 44}, {'~', 50},
};

// X sends this keysym instead of Tab when Shift is held, so it needs its own way back to the Tab
// key.
constexpr quint32 kIsoLeftTab = 0xfe20;

struct ModifierBit {
    quint32 stored;
    quint16 x;
};
// Both conversion functions walk this one table, which keeps them inverse to each other for the
// four modifiers listed.
constexpr ModifierBit kModifierBits[] = {
    {kCommand, kXMod4}, {kShift, kXShift}, {kOption, kXMod1}, {kControl, kXControl}};

std::optional<quint32> shiftedKeyCode(quint32 symbol) {
    for (const Shifted& s : kShifted)
        if (s.symbol == symbol) return s.code;
    return std::nullopt;
}

// The stored key whose own (unshifted) symbol this is; upper-case letters and Shift+Tab name theirs.
std::optional<quint32> ownKeyCode(quint32 keysym) {
    // Latin-1 capitals lie 32 below their small letters: 'A' (0x41) becomes 'a' (0x61), which is
    // the form kKeys holds.
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    if (keysym == kIsoLeftTab) return kKeyTab;
    for (const Key& k : kKeys)
        if (k.keysym == keysym) return k.code;
    return std::nullopt;
}

// In this range a Qt key equals its character, so the value can be looked up as a symbol, and
// keypad and main keys may share it.
bool isLatin1(int qtKey) { return qtKey >= 0x20 && qtKey <= 0xff; }

// Written by the hot-key service on the main thread, read wherever a shortcut is named.
struct PublishedSymbols {
    // Guards both fields below; owner and map change together under it.
    QMutex lock;
    // Only compared, never dereferenced: it identifies whose symbols are in the map.
    const void* owner = nullptr;
    QHash<quint32, quint32> byKeyCode;
};
// Built at the first call, which C++ makes thread-safe, so no caller depends on the order in which
// static objects are initialised.
PublishedSymbols& published() {
    static PublishedSymbols symbols;
    return symbols;
}

}  // namespace

std::optional<quint32> keysymForKeyCode(quint32 keyCode) {
    for (const Key& k : kKeys)
        if (k.code == keyCode) return k.keysym;
    return std::nullopt;
}

std::optional<quint32> keyCodeForKeysym(quint32 keysym) {
    // A key's own symbol wins over a shifted one. '*' from the main block finds no row here and
    // falls through to code 28, the 8 key, while the keypad's 0xffaa gives 67.
    if (const std::optional<quint32> code = ownKeyCode(keysym)) return code;
    return shiftedKeyCode(keysym);
}

// Takes the key's symbols as one list per group, unshifted first. The active group is tried first
// and the others follow in order, so a key typing Cyrillic in the active group is still named by a
// Latin letter in another one.
std::optional<quint32> keyCodeOfKey(const QList<QList<quint32>>& groups, int activeGroup) {
    QList<qsizetype> order;
    // An index out of range is left out, and the loop below then takes the groups in their plain
    // order.
    if (activeGroup >= 0 && activeGroup < groups.size()) order.append(activeGroup);
    for (qsizetype g = 0; g < groups.size(); ++g)
        if (g != activeGroup) order.append(g);
    // Looks at the first two levels and only for a key's own symbol. On a French layout the key
    // with '&' and '1' must give 18, the 1 key; accepting shifted symbols would stop at '&' and
    // give 26, the 7 key.
    for (qsizetype g : order)
        for (quint32 keysym : groups[g].mid(0, 2))
            if (const std::optional<quint32> code = ownKeyCode(keysym)) return code;
    return std::nullopt;
}

std::optional<quint32> keyCodeForQtKey(int qtKey, bool keypad) {
    // Qt reports Shift+Tab as a key of its own, which has no row in kKeys.
    if (qtKey == Qt::Key_Backtab) return kKeyTab;
    // Keypad digits and operators share their Qt key with the main block; the keypad flag tells
    // them apart. Keys without a Latin-1 value (Enter, Home, arrows) are the same either way.
    for (const Key& k : kKeys)
        if (k.qtKey == qtKey && (k.keypad == keypad || !isLatin1(qtKey))) return k.code;
    // A keypad press whose symbol has no keypad row, such as a comma, falls back to the main
    // block: 43.
    if (keypad)
        for (const Key& k : kKeys)
            if (k.qtKey == qtKey && !k.keypad) return k.code;
    // What remains may be a shifted symbol: '!' gives 18, the 1 key. Larger Qt values are not
    // characters and cannot be looked up this way.
    if (isLatin1(qtKey)) return shiftedKeyCode(quint32(qtKey));
    return std::nullopt;
}

QList<quint32> keyCodes() {
    QList<quint32> codes;
    for (const Key& k : kKeys) codes.append(k.code);
    return codes;
}

// Replaces the whole map, whoever published before, so symbols of an earlier layout don't linger.
void publishLayoutSymbols(const void* owner, QHash<quint32, quint32> symbolsByKeyCode) {
    PublishedSymbols& symbols = published();
    const QMutexLocker locker(&symbols.lock);
    symbols.owner = owner;
    symbols.byKeyCode = std::move(symbolsByKeyCode);
}

void clearLayoutSymbols(const void* owner) {
    PublishedSymbols& symbols = published();
    const QMutexLocker locker(&symbols.lock);
    // A publisher that has been replaced must not wipe its successor's map: if A publishes, then
    // B, a late clear from A does nothing.
    if (symbols.owner != owner) return;
    symbols.owner = nullptr;
    symbols.byKeyCode.clear();
}

// The symbol is copied out before the lock is released, so the result stays valid when the map is
// replaced. None means that nothing is published for this key.
std::optional<quint32> layoutSymbol(quint32 keyCode) {
    PublishedSymbols& symbols = published();
    const QMutexLocker locker(&symbols.lock);
    const auto it = symbols.byKeyCode.constFind(keyCode);
    if (it == symbols.byKeyCode.constEnd()) return std::nullopt;
    return *it;
}

// Bits without a row in the table are dropped.
quint16 xModifiersFor(quint32 modifiers) {
    quint16 x = 0;
    for (const ModifierBit& bit : kModifierBits)
        if (modifiers & bit.stored) x |= bit.x;
    return x;
}

// Lock bits such as Caps Lock have no row and disappear here, so a press compares equal whether or
// not they are on.
quint32 modifiersForX(quint16 xModifiers) {
    quint32 stored = 0;
    for (const ModifierBit& bit : kModifierBits)
        if (xModifiers & bit.x) stored |= bit.stored;
    return stored;
}

}  // namespace KeyCodes
