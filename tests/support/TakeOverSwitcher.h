#pragma once

#include "platform/linux/XcbKeyTap.h"
#include "support/FakeDefaults.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/SwitcherShortcuts.h"

#include <memory>

// The switcher's shortcuts on the given hot keys, with its take-over of Super+Tab on the real key
// tap and nothing opened on a press: for tests of who holds the switcher's keys on a display.
struct TakeOverSwitcher {
    explicit TakeOverSwitcher(HotKeyManager& keys)
        : shortcuts(services(keys), {[](bool, bool, const VaneShortcut*) {}, [] {}, [] {}, [] {}}) {}
    SwitcherShortcuts::Services services(HotKeyManager& keys) {
        SwitcherShortcuts::Services s;
        s.defaults = &defaults;
        s.hotKeys = &keys;
        s.interceptor = std::make_unique<LiveSystemShortcutInterceptor>(
            &tap, [] { return true; }, [] { return false; });
        s.trusted = [] { return true; };
        return s;
    }

    XcbKeyTap tap;
    FakeDefaults defaults;
    SwitcherShortcuts shortcuts;  // made last, on the two above
};
