#pragma once

#include "platform/DesktopWindows.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Pasteboard;
class PasteKeys;

// Sends one Ctrl+V to a chosen window after the program has put something on the clipboard:
// brings the window forward, waits until it has focus and the user has let go of the modifiers,
// checks that nothing changed meanwhile and presses the key that types "v" in the current layout.
class ClipboardPaste {
public:
    enum class Outcome { pasted, accessibilityMissing, targetNotRestored, cancelled, secureInput, pasteKeyUnavailable };

    struct Services {
        Pasteboard* pasteboard = nullptr;
        DesktopWindows* windows = nullptr;
        PasteKeys* keys = nullptr;
        std::shared_ptr<Clock> clock;
    };

    // The message shown for an outcome, in the current language; none for `pasted`.
    static std::optional<QString> message(Outcome outcome);

    // Starts the paste; `done` runs once on the main thread, after at most a little more than
    // 0.25 s. Setting *cancelled stops it at the next check.
    static void paste(const Services& services, const DesktopWindow& target, qint64 changeCount,
                      std::shared_ptr<bool> cancelled, std::function<void(Outcome)> done);
};
