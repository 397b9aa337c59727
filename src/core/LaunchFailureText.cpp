/*
 * Turns a launch failure into one translated sentence, chosen by its reason and filled with the
 * failure's subject and, for two of the reasons, its exit status.
 */
#include "core/LaunchFailureText.h"

#include "core/Localization.h"

QString launchFailureText(const LaunchFailure& failure) {
    // Without a default label, compilers can warn when a reason has no case here. A value that
    // matches none ends at the empty string below.
    switch (failure.reason) {
    case LaunchFailure::Reason::toolMissing:
        return locDirect("Nie znaleziono programu gio.", "The gio program was not found.");
    case LaunchFailure::Reason::cannotStart:
        return locDirect("Nie można uruchomić %1.", "Could not start %1.").arg(failure.subject);
    case LaunchFailure::Reason::noSuchApplication:
        return locDirect("Aplikacja %1 nie istnieje.", "Application %1 does not exist.").arg(failure.subject);
    case LaunchFailure::Reason::notAProgram:
        return locDirect("%1 nie jest programem.", "%1 is not a program.").arg(failure.subject);
    case LaunchFailure::Reason::noTerminal:
        return locDirect("Nie znaleziono emulatora terminala.", "No terminal emulator was found.");
    case LaunchFailure::Reason::launcherFailed:
        // Each arg() call fills the lowest-numbered marker left, so the subject must come before
        // the status, and both languages must give the markers the same meaning. Status 2 ends the
        // English text with "(exit status 2)."
        return locDirect("gio launch nie uruchomił %1 (kod wyjścia %2).", "gio launch could not start %1 (exit status %2).")
            .arg(failure.subject)
            .arg(failure.status);
    case LaunchFailure::Reason::launcherTimedOut:
        return locDirect("gio launch nie zakończył uruchamiania %1 w wyznaczonym czasie.",
                         "gio launch did not finish starting %1 in time.")
            .arg(failure.subject);
    case LaunchFailure::Reason::endedAtOnce:
        return locDirect("%1 zamknął się zaraz po uruchomieniu (kod wyjścia %2).",
                         "%1 closed right after it started (exit status %2).")
            .arg(failure.subject)
            .arg(failure.status);
    }
    return {};
}
