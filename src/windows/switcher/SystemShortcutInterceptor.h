#pragma once

#include "core/LocalizedText.h"
#include "core/VaneShortcut.h"

#include <QString>
#include <functional>
#include <optional>

class HotKeyManager;

// Takes the desktop's own window-switching chord (Super+Tab) away from it while the switcher owns
// it: presses become next/previous, Escape while switching cancels, and the release of the
// chord's modifier is reported once. Main thread.
class SystemShortcutInterceptor {
public:
    // (running, message): every change of state, on the main thread. The message is kept in both
    // languages, so whoever stores it words it when it is read.
    using StatusHandler = std::function<void(bool running, const std::optional<LocalizedText>& message)>;

    virtual ~SystemShortcutInterceptor() = default;

    // Stops any earlier run, then takes the shortcut. True when it runs; otherwise the status
    // handler has been told why.
    virtual bool start(const VaneShortcut& shortcut, std::function<void()> onModifierRelease,
                       std::function<void()> onCancel, std::function<void(bool backwards)> invoke) = 0;
    // When it runs with `shortcut`: looks again, as start() does, whether the presses still arrive,
    // never letting go of the grab in between. True while it still runs; false when the look
    // stopped it (the status handler has been told why). Nothing when it does not run with
    // `shortcut`: nothing is done then.
    virtual std::optional<bool> recheck(const VaneShortcut& shortcut) {
        Q_UNUSED(shortcut);
        return std::nullopt;
    }
    // Stops and drops the key grab and reports the stopped state; safe when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    StatusHandler onStatusChange;
    // The program's memory of combinations other clients hold (the hot-key manager's): a start of
    // one found held there grabs nothing and says it held, and what a start or a look finds is
    // added to it. A window manager lets its keys go for a moment while it reads a new keymap; a
    // start tried then would take its key for good. Null: none.
    HotKeyManager* heldCombinations = nullptr;
};
