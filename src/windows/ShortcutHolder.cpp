/*
 * Words the busy text for a shortcut that could not be grabbed, and searches the hot key manager's
 * definitions to tell whether the program itself holds the combination.
 */
#include "windows/ShortcutHolder.h"

#include "core/HotKeyManager.h"

#include <algorithm>
#include <iterator>

namespace ShortcutHolder {
namespace {
// The zone groups take ids from the base up, the first free one each; no layout has this many.
constexpr quint32 kZoneIdsLooked = 100;
}  // namespace

LocalizedText takenReason(const QString& windowManager) {
    return LocalizedText{"trzyma go inny program, na przykład menedżer okien %1",
                         "another program holds it, such as the window manager %1"}
        .arg(windowManager);
}

bool heldByTheProgram(const HotKeyManager& keys, const VaneShortcut& shortcut) {
    constexpr quint32 kFeatures[] = {HotKeyIds::ClipboardPanel,  HotKeyIds::SwitcherNext,
                                     HotKeyIds::SwitcherPrevious, HotKeyIds::SwitcherSearch,
                                     HotKeyIds::SwitcherCancel,  HotKeyIds::SwitcherCancelShifted,
                                     HotKeyIds::PlainTextPaste,  HotKeyIds::WindowSixteenByNine};
    const auto holds = [&](quint32 id) { return keys.definition(id) == shortcut; };
    if (std::any_of(std::begin(kFeatures), std::end(kFeatures), holds)) return true;
    // Goes through the whole range, base to base + 99, and does not stop at an id that fails to
    // match: ids are taken first free, so a released one can leave a gap with groups still
    // registered behind it.
    for (quint32 id = HotKeyIds::WindowZoneGroupBase; id < HotKeyIds::WindowZoneGroupBase + kZoneIdsLooked; ++id)
        if (holds(id)) return true;
    return false;
}

}  // namespace ShortcutHolder
