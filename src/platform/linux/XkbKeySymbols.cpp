/*
 * Asks the X server, over a short-lived connection, for one key's symbols and the keyboard's
 * current group. XKB is negotiated first, then state and map are fetched, and the key's record is
 * checked against the reply's length before its flat symbol list is split into groups. A failed
 * step leaves the result empty, so a caller gets either a complete key or none.
 */
#include "platform/linux/XkbKeySymbols.h"

#include "platform/linux/XcbSupport.h"

// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

using XcbSupport::Reply;

std::optional<XkbKeySymbols> XkbKeySymbols::read(quint8 keycode) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root, &xcb_xkb_id);
    if (!c) return std::nullopt;
    std::optional<XkbKeySymbols> result;
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (use && use->supported) {
        // Both requests go out before either reply is awaited, which costs one round trip instead
        // of two.
        const auto stateCookie = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
        const auto mapCookie = xcb_xkb_get_map(c, XCB_XKB_ID_USE_CORE_KBD, 0, XCB_XKB_MAP_PART_KEY_SYMS, 0, 0, keycode,
                                               1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(c, stateCookie, nullptr));
        Reply<xcb_xkb_get_map_reply_t> map(xcb_xkb_get_map_reply(c, mapCookie, nullptr));
        if (state && map && (map->present & XCB_XKB_MAP_PART_KEY_SYMS) && map->nKeySyms == 1 &&
            map->firstKeySym == keycode) {
            // The key's record and its symbols, taken only as far as the reply carries them.
            const char* begin = reinterpret_cast<const char*>(map.get());
            // A reply is 32 bytes plus its length field in 4-byte units: a length of 5 puts the
            // end at byte 52.
            const char* end = begin + 32 + qsizetype(map->length) * 4;
            xcb_xkb_get_map_map_t parts{};
            xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(map.get()), map->nTypes, map->nKeySyms, map->nKeyActions,
                                       map->totalActions, map->totalKeyBehaviors, map->virtualMods,
                                       map->totalKeyExplicit, map->totalModMapKeys, map->totalVModMapKeys, map->present,
                                       &parts);
            const xcb_xkb_key_sym_map_t* symbolMap = parts.syms_rtrn;
            const char* symbolsAt =
                symbolMap ? reinterpret_cast<const char*>(symbolMap) + sizeof(xcb_xkb_key_sym_map_t) : nullptr;
            if (symbolMap && reinterpret_cast<const char*>(symbolMap) >= begin && symbolsAt <= end) {
                const int groupCount = symbolMap->groupInfo & 0x0f;
                const int width = symbolMap->width;
                const auto* symbols = reinterpret_cast<const xcb_keysym_t*>(symbolsAt);
                const qsizetype count = symbolMap->nSyms;
                // Two groups of width 2 need 4 symbols, 16 bytes, all of them before the end; a
                // shorter record yields no result.
                if (groupCount > 0 && width > 0 && count >= qsizetype(groupCount) * width &&
                    symbolsAt + count * qsizetype(sizeof(xcb_keysym_t)) <= end) {
                    XkbKeySymbols key;
                    for (int g = 0; g < groupCount; ++g) {
                        QList<quint32> levels;
                        for (int level = 0; level < width; ++level) levels.append(symbols[g * width + level]);
                        key.groups.append(levels);
                    }
                    // Keyboard group 2 on a key with two groups becomes 0; the check above keeps
                    // the divisor from being zero.
                    key.activeGroup = state->group % groupCount;
                    result = key;
                }
            }
        }
    }
    // Each path after a successful connect comes through here, whether or not a key was read.
    xcb_disconnect(c);
    return result;
}
