#pragma once

#include "platform/DesktopWindows.h"
#include "platform/PasteKeys.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Pasteboard;

// Pastes into a chosen window after the program has put something on the clipboard: brings the
// window forward, waits until it has focus and the user has let go of the modifiers, checks that
// nothing changed meanwhile and sends the chord that pastes there (Ctrl+V; in terminals their own).
class ClipboardPaste {
public:
    enum class Outcome {
        pasted, accessibilityMissing, targetNotRestored, cancelled, secureInput, pasteKeyUnavailable,
        copiedForTerminal  // a terminal with no known paste key: only copied
    };

    struct Services {
        Pasteboard* pasteboard = nullptr;
        DesktopWindows* windows = nullptr;
        PasteKeys* keys = nullptr;
        std::shared_ptr<Clock> clock;
    };

    // The chord that pastes in the window; none for a terminal whose paste key is not known.
    static std::optional<PasteChord> chordFor(const DesktopWindow& window);

    // The message shown for an outcome, in the current language; none for `pasted`.
    static std::optional<QString> message(Outcome outcome);

    // Starts the paste; `done` runs once on the main thread, after at most a little more than
    // 0.25 s. Setting *cancelled stops it at the next check.
    static void paste(const Services& services, const DesktopWindow& target, qint64 changeCount,
                      std::shared_ptr<bool> cancelled, std::function<void(Outcome)> done);
};
