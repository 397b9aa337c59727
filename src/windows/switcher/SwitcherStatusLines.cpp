/*
 * Turns the state of the shortcuts into display lines in a fixed order: a headline, perhaps a
 * fallback line under it, then the last press or a test hint, then the errors. It keeps nothing
 * between calls, so a changed state needs a new call.
 */
#include "windows/switcher/SwitcherStatusLines.h"

#include "core/Localization.h"

QList<SwitcherStatusLines::Line> SwitcherStatusLines::compose(const Input& in) {
    QList<Line> lines;
    // The first match wins, so a disabled switcher hides the shortcut state. A preferred system
    // shortcut that is active falls through to the activeShortcut branch.
    if (!in.enabled) {
        lines.append({QStringLiteral("pause.circle"), locDirect("Przełącznik wyłączony", "Switcher disabled")});
    } else if (in.preferSystemShortcut && !in.systemShortcutActive) {
        lines.append({QStringLiteral("lock.circle"),
                      in.shortcut.label() + locDirect(" nie jest aktywny", " is not active")});
        // The headline names the shortcut that was wanted, this line the one registered in its
        // place; with no fallback the headline stands alone.
        if (in.activeShortcut) {
            // Without an X11 session there is nothing to take over; with one, the window manager
            // kept the key.
            const QString lead = in.trusted ? locDirect("Przejęcie nie powiodło się. Zarejestrowany skrót awaryjny: ",
                                                        "Override failed. Registered fallback shortcut: ")
                                            : locDirect("Brak sesji X11. Zarejestrowany skrót awaryjny: ",
                                                        "No X11 session. Registered fallback shortcut: ");
            lines.append({QString(), lead + in.activeShortcut->label() + QLatin1Char('.')});
        }
    } else if (in.activeShortcut) {
        lines.append({QStringLiteral("keyboard"),
                      locDirect("Zarejestrowany skrót: ", "Registered shortcut: ") + in.activeShortcut->label()});
    } else {
        lines.append({QStringLiteral("exclamationmark.circle"),
                      locDirect("Nie udało się zarejestrować skrótu", "Failed to register shortcut")});
    }
    // A received press is shown even while the switcher is disabled, whereas the hint needs it
    // enabled with an active shortcut.
    if (in.lastReceivedShortcut) {
        lines.append({QStringLiteral("checkmark.circle"),
                      locDirect("Odebrano naciśnięcie ", "Received press ") + in.lastReceivedShortcut->label()});
    } else if (in.activeShortcut && in.enabled) {
        const QString label = in.activeShortcut->label();
        lines.append({QString(), locDirect("Naciśnij " + label + ", aby sprawdzić. Podgląd otwiera okno bez używania skrótu.",
                                           "Press " + label + " to test. Preview opens window without using shortcut.")});
    }
    // These do not depend on the branches above, so up to three error lines can follow one
    // another.
    if (in.registrationError) lines.append({QString(), *in.registrationError});
    if (in.systemShortcutError) lines.append({QString(), *in.systemShortcutError});
    if (in.activationError) lines.append({QStringLiteral("exclamationmark.circle"), *in.activationError});
    return lines;
}
