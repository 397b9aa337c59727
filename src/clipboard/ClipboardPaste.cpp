/*
 * Sends a paste chord to a chosen window once that window is active, and turns each outcome into a
 * message for the user. `paste` rejects the cases it can judge at once, then hands a `PasteRun`
 * the state to compare against. The run polls in `waitStep` until the target has focus and the
 * modifiers are up, and `finalStep` checks again before any key is sent. The clipboard must
 * already be written when `paste` is called, because a change count other than the one passed in
 * cancels the run.
 */
#include "clipboard/ClipboardPaste.h"

#include "core/Clock.h"
#include "core/Localization.h"
#include "platform/PasteKeys.h"
#include "platform/Pasteboard.h"

#include <QSet>

namespace {

// Bounds the polling: at one step per 8 ms, 250 ms allows roughly 31 steps.
constexpr qint64 kFocusWaitMs = 250;
constexpr qint64 kStepMs = 8;

// Terminals by window class or desktop-file id, lower case. Most paste the clipboard on
// Ctrl+Shift+V (Ctrl+V reaches the shell as a control character); the xterm family pastes
// the PRIMARY selection on Shift+Insert.
const QSet<QString>& controlShiftVTerminals() {
    // `chordFor` lowercases the window's names and looks for an exact match, so an entry with a
    // capital letter would never be found.
    static const QSet<QString> names = {
        "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "org.gnome.console", "kgx",
        "org.gnome.ptyxis", "ptyxis", "mate-terminal", "xfce4-terminal", "lxterminal", "sakura",
        "tilix", "com.gexperts.tilix", "terminator", "guake", "tilda", "terminology", "qterminal",
        "konsole", "org.kde.konsole", "yakuake", "org.kde.yakuake", "kitty", "alacritty",
        "org.wezfurlong.wezterm", "wezterm", "deepin-terminal", "cool-retro-term", "blackbox",
        "com.raggesilver.blackbox", "roxterm", "lxqt-terminal", "foot", "contour"};
    return names;
}

const QSet<QString>& shiftInsertTerminals() {
    static const QSet<QString> names = {"xterm", "uxterm", "debian-xterm", "debian-uxterm", "urxvt",
                                        "rxvt", "rxvt-unicode", "urxvt-unicode", "st", "st-256color",
                                        "aterm", "eterm", "9term"};
    return names;
}

// One paste in flight; it keeps itself alive through the timer it schedules.
struct PasteRun : std::enable_shared_from_this<PasteRun> {
    ClipboardPaste::Services s;
    DesktopWindow target;
    qint64 changeCount = 0;
    std::shared_ptr<bool> cancelled;
    std::function<void(ClipboardPaste::Outcome)> done;
    // Either this program's process or the target's: while its windows are still in front, the
    // wait goes on instead of being cancelled.
    qint64 startPid = 0;
    bool focusCompleted = false;
    QDateTime deadline;
    std::unique_ptr<Clock::Timer> timer;

    // The run owns the timer and the timer's callback owns the run, so resetting the timer breaks
    // that cycle; `keep` holds the run alive until `done` returns. Emptying `done` first means it
    // can't be called twice.
    void finish(ClipboardPaste::Outcome outcome) {
        auto keep = shared_from_this();
        timer.reset();
        if (done) std::exchange(done, nullptr)(outcome);
    }

    void waitStep() {
        using O = ClipboardPaste::Outcome;
        // `finalStep` tests the flag before anything else, so this ends as `cancelled`.
        if (*cancelled) return finalStep();
        if (s.pasteboard->changeCount() != changeCount) return finish(O::cancelled);
        const auto front = s.windows->activeWindow();
        // No window named active is the manager between two windows (kwin, from the hidden
        // panel's unmapping until the next window has its focus): the wait goes on.
        if (front && front->pid != target.pid && front->pid != startPid) return finish(O::cancelled);
        // The match is by window id, so another window of the target's process neither cancels the
        // wait nor receives the paste. Held modifiers would mix with the chord, so they prolong
        // the wait too.
        if (front && front->id == target.id && !s.keys->modifiersHeld()) {
            // The manager may name the target active while the keys still go elsewhere (its focus
            // request refused by the server): it is given the focus once, and the paste follows a
            // step later.
            if (!focusCompleted && !s.windows->holdsKeyboard(target.id)) {
                // Set before the request so it is made only once; the next step that finds the
                // target active goes on to `finalStep` even if `holdsKeyboard` is still false.
                focusCompleted = true;
                s.windows->completeActivation(target.id);
                timer = s.clock->singleShot(kStepMs, [self = shared_from_this()] { self->waitStep(); });
                return;
            }
            return finalStep();
        }
        if (s.clock->now() < deadline) {
            timer = s.clock->singleShot(kStepMs, [self = shared_from_this()] { self->waitStep(); });
            return;
        }
        finish(O::targetNotRestored);
    }

    void finalStep() {
        using O = ClipboardPaste::Outcome;
        // Read afresh and judged more strictly than in `waitStep`: here having no active window
        // also cancels.
        const auto front = s.windows->activeWindow();
        if (*cancelled || !front || front->id != target.id || s.pasteboard->changeCount() != changeCount)
            return finish(O::cancelled);
        if (s.keys->keyboardGrabbedElsewhere()) return finish(O::secureInput);
        const auto chord = ClipboardPaste::chordFor(target);
        if (!chord) return finish(O::copiedForTerminal);
        // Resolved before the PRIMARY selection is overwritten, so a missing key leaves that
        // selection as it was.
        const auto code = s.keys->pasteKeyCode(*chord);
        if (!code) return finish(O::pasteKeyUnavailable);
        // Shift+Insert pastes the PRIMARY selection: it gets the clipboard's content first.
        if (*chord == PasteChord::shiftInsert && !s.pasteboard->copyToPrimarySelection())
            return finish(O::copiedForTerminal);
        finish(s.keys->sendPaste(*chord, *code) ? O::pasted : O::targetNotRestored);
    }
};

}  // namespace

std::optional<PasteChord> ClipboardPaste::chordFor(const DesktopWindow& window) {
    // The window class is tried before the desktop id: class "XTerm" becomes "xterm" and gives
    // Shift+Insert whatever the id says.
    for (const QString& name : {window.windowClass.toLower(), window.appId.toLower()}) {
        if (name.isEmpty()) continue;
        if (controlShiftVTerminals().contains(name)) return PasteChord::controlShiftV;
        if (shiftInsertTerminals().contains(name)) return PasteChord::shiftInsert;
    }
    // Reached only when neither name is listed, so a listed terminal gets its chord even if this
    // flag is false.
    if (window.isTerminal) return std::nullopt;
    return PasteChord::controlV;
}

std::optional<QString> ClipboardPaste::message(Outcome outcome) {
    switch (outcome) {
    case Outcome::pasted:
        return std::nullopt;
    case Outcome::accessibilityMissing:
        return locDirect("Skopiowano. Automatyczne wklejanie nie działa w tej sesji (wymaga X11 z XTest). Możesz użyć Ctrl+V.",
                         "Copied. Automatic pasting is not possible in this session (it needs X11 with XTest). You can use Ctrl+V.");
    case Outcome::targetNotRestored:
        return locDirect("Skopiowano. Nie udało się przywrócić aplikacji docelowej; użyj Ctrl+V.",
                         "Copied. Could not restore the target application; use Ctrl+V.");
    case Outcome::cancelled:
        return locDirect("Anulowano automatyczne wklejenie, ponieważ zmienił się fokus lub schowek.",
                         "Cancelled automatic paste because focus or clipboard changed.");
    case Outcome::secureInput:
        return locDirect("Skopiowano. Inny program przechwycił klawiaturę; użyj Ctrl+V.",
                         "Copied. Another program holds the keyboard; use Ctrl+V.");
    case Outcome::copiedForTerminal:
        return locDirect("Skopiowano — wklej klawiszem wklejania terminala",
                         "Copied — paste with your terminal's paste key");
    case Outcome::pasteKeyUnavailable:
        return locDirect("Skopiowano. Nie rozpoznano klawisza Wklej dla tego układu klawiatury; użyj Ctrl+V.",
                         "Copied. Paste key could not be resolved for this keyboard layout; use Ctrl+V.");
    }
    return std::nullopt;
}

void ClipboardPaste::paste(const Services& services, const DesktopWindow& target, qint64 changeCount,
                           std::shared_ptr<bool> cancelled, std::function<void(Outcome)> done) {
    // Later steps dereference the flag without a test, so a null one is replaced by a flag that
    // stays false.
    if (!cancelled) cancelled = std::make_shared<bool>(false);
    // These early exits call `done` before `paste` returns, so the caller must be ready for that.
    if (!services.keys || !services.windows || !services.keys->isAvailable() || !services.windows->isAvailable())
        return done(Outcome::accessibilityMissing);
    if (*cancelled || target.pid == services.windows->ownPid()) return done(Outcome::targetNotRestored);
    if (services.keys->keyboardGrabbedElsewhere()) return done(Outcome::secureInput);
    const auto front = services.windows->activeWindow();
    // Past this point the active window is the target, one of this program's own, or none.
    if (front && front->id != target.id && front->pid != services.windows->ownPid()) return done(Outcome::cancelled);

    auto run = std::make_shared<PasteRun>();
    run->s = services;
    run->target = target;
    run->changeCount = changeCount;
    run->cancelled = cancelled;
    run->done = std::move(done);
    run->startPid = front ? front->pid : services.windows->ownPid();
    if (!front || front->id != target.id) services.windows->activate(target);
    // Counted from after the activation request, so time spent in that call doesn't shorten the
    // wait.
    run->deadline = services.clock->now().addMSecs(kFocusWaitMs);
    // The first check runs immediately; with the target already focused and the modifiers up, the
    // paste can finish within this call.
    run->waitStep();
}
