#include "platform/linux/XkbGroupKeys.h"

#include "platform/linux/XcbSupport.h"

#include <algorithm>
#include <cstring>

// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

using XcbSupport::Reply;

namespace {
// XKB's group info byte: the count in the low bits, what a group past it becomes in the top two.
constexpr quint8 kGroupCountMask = 0x0f;
constexpr quint8 kClampGroups = 0x40;
constexpr quint8 kRedirectGroups = 0x80;

// The group a key shows while `group` is in effect: its own groups as they are, one past them
// wrapped, clamped or redirected as the key says; -1 for a key without symbols.
int effectiveGroup(const XkbGroupKeys::Key& key, int group) {
    const int count = key.groupInfo & kGroupCountMask;
    if (count == 0) return -1;
    if (group < count) return group;
    if (key.groupInfo & kRedirectGroups) {
        const int target = (key.groupInfo >> 4) & 0x3;
        return target < count ? target : 0;
    }
    if (key.groupInfo & kClampGroups) return count - 1;
    return group % count;
}

XkbGroupKeys readCore(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr));
    QHash<quint8, XkbGroupKeys::Key> keys;
    if (!reply || reply->keysyms_per_keycode == 0) return XkbGroupKeys(keys);
    const int per = reply->keysyms_per_keycode;
    const int carried = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int i = 0; i < count && (i + 1) * per <= carried; ++i) {
        // Every column of the key counts, as one group: the core mapping does not tell them apart.
        XkbGroupKeys::Key key{1, quint8(std::min(per, 255)), {}};
        for (int s = 0; s < key.width; ++s) key.symbols.append(syms[i * per + s]);
        keys.insert(quint8(first + i), key);
    }
    return XkbGroupKeys(keys);
}
}  // namespace

XkbGroupKeys XkbGroupKeys::read(xcb_connection_t* c, bool xkb) {
    if (!xkb) return readCore(c);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const quint8 first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_xkb_get_map_reply_t> reply(xcb_xkb_get_map_reply(
        c,
        xcb_xkb_get_map(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_KEY_SYMS, 0, 0, 0, first, quint8(count), 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0),
        nullptr));
    if (!reply) return readCore(c);
    const std::optional<QHash<quint8, Key>> keys = keysOfReply(reply.get(), 32 + qsizetype(reply->length) * 4);
    return keys ? XkbGroupKeys(*keys) : readCore(c);
}

std::optional<QHash<quint8, XkbGroupKeys::Key>> XkbGroupKeys::keysOfReply(const void* data, qsizetype size) {
    // The fixed part first: its last eight bytes lie past the 32 every reply has.
    if (!data || size < qsizetype(sizeof(xcb_xkb_get_map_reply_t))) return std::nullopt;
    const auto* reply = static_cast<const xcb_xkb_get_map_reply_t*>(data);
    // Asked for the symbols alone, they follow the reply's fixed part; anything else is not read.
    if (reply->present != XCB_XKB_MAP_PART_KEY_SYMS || 32 + qsizetype(reply->length) * 4 != size) return std::nullopt;
    const auto* bytes = static_cast<const quint8*>(data);
    qsizetype at = sizeof(xcb_xkb_get_map_reply_t);
    QHash<quint8, Key> keys;
    for (int i = 0; i < reply->nKeySyms; ++i) {
        // kt_index[4], groupInfo, width, nSyms, then nSyms symbols: each within the reply's length.
        if (at + 8 > size) return std::nullopt;
        Key key;
        key.groupInfo = bytes[at + 4];
        key.width = bytes[at + 5];
        quint16 symbolCount = 0;
        std::memcpy(&symbolCount, bytes + at + 6, 2);
        at += 8;
        if (at + qsizetype(symbolCount) * 4 > size) return std::nullopt;
        key.symbols.resize(symbolCount);
        // A key with no symbols has no storage to copy into.
        if (symbolCount > 0) std::memcpy(key.symbols.data(), bytes + at, size_t(symbolCount) * 4);
        at += qsizetype(symbolCount) * 4;
        const int groups = key.groupInfo & kGroupCountMask;
        // A key whose symbols do not fill its groups is taken as having none.
        if (groups == 0 || key.width == 0 || symbolCount < groups * key.width) continue;
        keys.insert(quint8(reply->firstKeySym + i), key);
    }
    return keys;
}

std::optional<XkbGroupKeys::KeySymbols> XkbGroupKeys::symbolsOf(quint8 keycode, int group) const {
    const auto it = m_keys.constFind(keycode);
    if (it == m_keys.constEnd()) return std::nullopt;
    const int shown = effectiveGroup(*it, group);
    if (shown < 0) return std::nullopt;
    KeySymbols key;
    key.shownGroup = shown;
    const int groups = it->groupInfo & kGroupCountMask;
    for (int g = 0; g < groups; ++g) key.groups.append(it->symbols.mid(qsizetype(g) * it->width, it->width));
    return key;
}

std::optional<quint32> XkbGroupKeys::firstLevelOfKeyGiving(quint32 keysym, int group) const {
    const QList<QPair<quint8, int>> places = placesOf(keysym, group);
    if (places.isEmpty()) return std::nullopt;
    const auto lowest = std::min_element(places.begin(), places.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const Key& key = m_keys[lowest->first];
    return key.symbols.value(effectiveGroup(key, group) * key.width);
}

int XkbGroupKeys::groupCount() const {
    int most = 1;
    for (const Key& key : m_keys) most = std::max(most, std::min(int(key.groupInfo & kGroupCountMask), kMaxGroups));
    return most;
}

bool XkbGroupKeys::has(quint32 keysym) const {
    for (const Key& key : m_keys)
        if (key.symbols.contains(keysym)) return true;
    return false;
}

QList<QPair<quint8, int>> XkbGroupKeys::placesOf(quint32 keysym, int group) const {
    QList<QPair<quint8, int>> places;
    for (auto it = m_keys.constBegin(); it != m_keys.constEnd(); ++it) {
        const int shown = effectiveGroup(*it, group);
        if (shown < 0) continue;
        for (int level = 0; level < it->width; ++level)
            if (it->symbols.value(shown * it->width + level) == keysym) {
                places.append({it.key(), level});
                break;
            }
    }
    std::sort(places.begin(), places.end());
    return places;
}

QHash<quint64, XkbGroupKeys::Placement> XkbGroupKeys::place(const QList<Wanted>& wanted) const {
    QHash<quint64, Placement> placed;
    const int groups = groupCount();
    for (int group = 0; group < kMaxGroups; ++group) {
        // (key, modifiers) → the claim that holds it: a borrowed key ranks after every own one.
        struct Claim {
            int rank;
            quint64 ref;
        };
        QHash<quint32, Claim> claims;
        const auto claim = [&claims](quint8 keycode, quint16 modifiers, int rank, quint64 ref) {
            const quint32 at = quint32(keycode) << 16 | modifiers;
            const auto it = claims.constFind(at);
            if (it == claims.constEnd() || rank < it->rank || (rank == it->rank && ref < it->ref))
                claims.insert(at, {rank, ref});
        };
        constexpr int kBorrowed = 1000;
        for (const Wanted& w : wanted) {
            QList<QPair<quint8, int>> places = placesOf(w.keysym, group);
            int rank = 0;
            for (int other = 0; places.isEmpty() && other < groups; ++other) {
                places = placesOf(w.keysym, other);
                rank = kBorrowed;
            }
            for (const auto& [keycode, level] : std::as_const(places)) claim(keycode, w.modifiers, rank + level, w.ref);
        }
        for (auto it = claims.constBegin(); it != claims.constEnd(); ++it)
            placed[it->ref][group].append(quint8(it.key() >> 16));
        for (const Wanted& w : wanted) std::sort(placed[w.ref][group].begin(), placed[w.ref][group].end());
    }
    return placed;
}
