/*
 * Sorts the start arguments and composes, in Polish or English, the texts a terminal start can
 * need: help, misuse, no display and an instance that cannot be reached. The functions return
 * values and print nothing; their only shared state is a few constant option lists, each built at
 * first use. parse() knows the program's own options alone, so toolkit options still in the list
 * have to go through withoutToolkitOptions() first or they count as misuse. The program's path
 * must not be in the list given to parse() either. Texts from outside are decoded from the local
 * 8-bit encoding, the built-in ones are UTF-8.
 */
#include "app/CommandLine.h"

#include "ssh/SSHServer.h"

namespace CommandLine {
namespace {

// The options parse() lets through. usageLine() and helpText() spell them out by hand, so a new
// one has to be added there too.
const QStringList& ownOptions() {
    static const QStringList options{QStringLiteral("--onboarding"), QStringLiteral("--settings"),
                                     QStringLiteral("--dev-ui")};
    return options;
}

// Ends its own line: misuseText() appends the next sentence directly, while helpText() adds one
// more newline for a blank line.
QString usageLine(bool isPolish) {
    return (isPolish ? QStringLiteral("Użycie: ") : QStringLiteral("Usage: ")) +
           QStringLiteral("tolvane [--onboarding | --settings | --dev-ui]\n");
}

// Taken by QGuiApplication, QApplication or the X11 plugin; the first group with a value.
const QStringList& toolkitOptionsWithValue() {
    // Names stand here with one dash; withoutToolkitOptions() shortens "--platform" to "-platform"
    // before it looks them up.
    static const QStringList options{
        QStringLiteral("-platform"),     QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),       QStringLiteral("-qwindowgeometry"),    QStringLiteral("-geometry"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-title"),              QStringLiteral("-qwindowicon"),
        QStringLiteral("-icon"),         QStringLiteral("-session"),            QStringLiteral("-display"),
        QStringLiteral("-name"),         QStringLiteral("-style"),              QStringLiteral("-stylesheet"),
        QStringLiteral("-visual"),       QStringLiteral("-im"),                 QStringLiteral("-inputstyle"),
        QStringLiteral("-qmljsdebugger")};
    return options;
}

// The only ones the toolkit also takes with their value after "=" (QApplication's); "-platform=…"
// and the like it leaves as they are, so they are no option at all.
const QStringList& toolkitOptionsJoined() {
    static const QStringList options{QStringLiteral("-style"), QStringLiteral("-stylesheet")};
    return options;
}

// Options without a value: only the argument itself is dropped, the one after it stays.
const QStringList& toolkitFlags() {
    static const QStringList flags{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                   QStringLiteral("-testability"), QStringLiteral("-sync"),
                                   QStringLiteral("-nograb"), QStringLiteral("-dograb")};
    return flags;
}

// A value for the terminal as a shell word, control characters shown as "?" so that no value of
// another session's can move the terminal's cursor or change its colours.
QString terminalWord(const QString& value) {
    // Replaced before quoting, so that shellWord() sees the text as it will be shown. An escape
    // character (0x1b) becomes "?", and the length stays the same.
    QString shown = value;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
    return shellWord(shown);
}

}  // namespace

// Keeps the order and the spelling of what is left. "-style fusion --settings" and "-style=fusion
// --settings" both leave just "--settings".
QStringList withoutToolkitOptions(const QStringList& arguments) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // Only the copy used for the lookup loses a dash; the untouched argument goes into the
        // result, so a misuse message can quote what was typed.
        if (name.startsWith(QLatin1String("--"))) name.remove(0, 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // Above 0, not at 0, so an argument that starts with "=" is not cut down to an empty name.
        const bool joined = equals > 0;
        if (joined) name.truncate(equals);
        // The form decides the list. "-platform=xcb" is looked up as "-platform" among the joined
        // options, is not found there and stays, and parse() then reports it.
        if (joined ? toolkitOptionsJoined().contains(name) : toolkitOptionsWithValue().contains(name)) {
            // The value goes unseen, even when it looks like an option: "-title --settings" drops
            // both. If the option comes last, the index merely passes the end and the loop stops.
            if (!joined) ++i;  // its value
            continue;
        }
        if (!joined && toolkitFlags().contains(name)) continue;
        rest << arguments[i];
    }
    return rest;
}

// The first argument that is not an own option decides: "--settings --help" gives help, "--bogus
// --help" gives misuse with "--bogus".
Parsed parse(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) return {Outcome::help, {}};
        if (!ownOptions().contains(argument)) return {Outcome::misuse, argument};
    }
    // Reached for an empty list and for any mix or repetition of own options. Which ones were
    // given is not recorded, so the caller has to look in the arguments itself.
    return {};
}

QString helpText(bool isPolish) {
    const auto text = [isPolish](const char* pl, const char* en) {
        return QString::fromUtf8(isPolish ? pl : en);
    };
    // The arg() at the end binds to the last text() alone, before the pieces are joined, so a "%1"
    // in an earlier piece would be printed as it stands. Both translations of the last piece need
    // the marker.
    return usageLine(isPolish) + QLatin1Char('\n') +
           text("Tolvane żyje w zasobniku systemowym; bez opcji uruchamia się bez okna (przy pierwszym\n"
                "uruchomieniu z kreatorem konfiguracji).\n\nOpcje:\n",
                "Tolvane lives in the system tray; without options it starts without a window (the first\n"
                "start with the setup wizard).\n\nOptions:\n") +
           text("  --onboarding  otwiera kreator konfiguracji\n", "  --onboarding  opens the setup wizard\n") +
           text("  --settings    otwiera okno ustawień (do pierwszego ukończenia kreatora\n"
                "                konfiguracji: kreator)\n",
                "  --settings    opens the preferences window (until the setup wizard has been\n"
                "                finished once: the wizard)\n") +
           text("  --dev-ui      podgląd deweloperski (także TOLVANE_DEV_UI=1): ustawienia i projekty\n"
                "                nie są czytane ani zapisywane, porty nie są skanowane, panel otwiera\n"
                "                się w zwykłym oknie\n",
                "  --dev-ui      the development preview (also TOLVANE_DEV_UI=1): no settings or\n"
                "                projects are read or written and no port scan runs; the panel opens\n"
                "                in an ordinary window\n") +
           text("  -h, --help    wypisuje te opcje i kończy działanie\n", "  -h, --help    prints these options and exits\n") +
           QLatin1Char('\n') +
           text("Drugie uruchomienie, gdy Tolvane już działa na tej samej magistrali sesji D-Bus (z --settings\n"
                "lub bez), wysuwa jego okno ustawień, także obok otwartego kreatora, i kończy się. Gdy działa\n"
                "na innej magistrali albo bez niej, drugie uruchomienie nie może do niego dotrzeć: mówi, gdzie\n"
                "działa i jak się z nim połączyć, i kończy się z kodem %1.\n",
                "A second start while Tolvane runs on the same session D-Bus (with or without --settings)\n"
                "brings its preferences window forward, beside the wizard when that is open, and exits.\n"
                "Where it runs on another bus or without one, a second start cannot reach it: it says where\n"
                "it runs and how to reach it, and exits with status %1.\n")
               .arg(kUnreachableStatus);
}

QString misuseText(const QString& offending, bool isPolish) {
    // The leading dash only picks the wording: "-x" is an unknown option, "file.txt" an unexpected
    // argument.
    const bool option = offending.startsWith(QLatin1Char('-'));
    QString why;
    if (isPolish)
        why = option ? QStringLiteral("nieznana opcja: ") : QStringLiteral("nieoczekiwany argument: ");
    else
        why = option ? QStringLiteral("unknown option: ") : QStringLiteral("unexpected argument: ");
    return QStringLiteral("tolvane: ") + why + offending + QLatin1Char('\n') + usageLine(isPolish) +
           (isPolish ? QStringLiteral("Więcej: tolvane --help\n") : QStringLiteral("More: tolvane --help\n"));
}

// Gives one phrase for each place tried, in the order of the list.
QString noDisplayText(const QList<DisplayCheck::Tried>& tried, bool isPolish) {
    QStringList looked;
    for (const DisplayCheck::Tried& place : tried) {
        const QString name = QString::fromLocal8Bit(place.name);
        const bool x11 = place.kind == DisplayCheck::Kind::x11;
        // An empty name means that the variable which would give the place is unset. This is
        // tested before the "no display answers" cases, which would otherwise end in a blank.
        if (name.isEmpty() && x11)
            looked << (isPolish ? QStringLiteral("zmienna DISPLAY nie jest ustawiona") : QStringLiteral("DISPLAY is not set"));
        else if (name.isEmpty())
            looked << (isPolish ? QStringLiteral("zmienna XDG_RUNTIME_DIR nie jest ustawiona")
                                : QStringLiteral("XDG_RUNTIME_DIR is not set"));
        else if (x11)
            looked << (isPolish ? QString::fromUtf8("żaden ekran X nie odpowiada pod %1") : QStringLiteral("no X display answers at %1")).arg(name);
        else
            looked << (isPolish ? QString::fromUtf8("żaden ekran Waylanda nie odpowiada pod %1")
                                : QStringLiteral("no Wayland display answers at %1"))
                          .arg(name);
    }
    // With nothing tried the parentheses vanish as well. Two places give, for example, " (DISPLAY
    // is not set; no Wayland display answers at wayland-0)".
    const QString why = looked.isEmpty() ? QString() : QStringLiteral(" (") + looked.join(QStringLiteral("; ")) + ')';
    if (isPolish)
        return QStringLiteral("tolvane: nie znaleziono ekranu") + why +
               QString::fromUtf8(": uruchom program w sesji graficznej albo wskaż ekran zmienną DISPLAY (X11, np. "
                                 "DISPLAY=:0) lub WAYLAND_DISPLAY.\n");
    return QStringLiteral("tolvane: no display found") + why +
           QStringLiteral(": start it in a desktop session, or name one with DISPLAY (X11, e.g. DISPLAY=:0) or "
                          "WAYLAND_DISPLAY.\n");
}

QString unreachableText(qint64 pid, const QByteArray& display, const QByteArray& busAddress, const QString& program,
                        bool isPolish) {
    const QString screen = terminalWord(QString::fromLocal8Bit(display));
    // Emptiness is tested on the raw bytes, since screen has already been through the quoting.
    const QString where = display.isEmpty()
                              ? (isPolish ? QString::fromUtf8("bez ekranu X") : QStringLiteral("no X display"))
                              : (isPolish ? QString::fromUtf8("ekran ") : QStringLiteral("display ")) + screen;
    // The number goes in first and the display last: a "%1" inside the display's text would
    // otherwise be taken for a marker by the next arg().
    QString text = (isPolish ? QString::fromUtf8("tolvane: Tolvane już działa (proces %1, %2)")
                             : QStringLiteral("tolvane: Tolvane already runs (process %1, %2)"))
                       .arg(pid)
                       .arg(where);
    // Without a bus address there is no command to offer, so the text ends here, pointing to the
    // tray icon and the window.
    if (busAddress.isEmpty())
        return text + (isPolish ? QString::fromUtf8(" bez magistrali sesji D-Bus, więc drugie uruchomienie nie może "
                                                    "do niego dotrzeć. Użyj jego ikony w zasobniku albo jego okna.\n")
                                : QStringLiteral(" without a session D-Bus, so no second start can reach it. Use its "
                                                 "tray icon or its window there.\n"));
    // Appended rather than filled in by arg(), so text that is already in place is not searched
    // for markers again. The final newline puts the command on a line of its own.
    text += isPolish ? QString::fromUtf8(
                           " na innej magistrali sesji D-Bus niż to uruchomienie, więc nie można stąd "
                           "otworzyć jego ustawień. Użyj jego ikony w zasobniku albo jego okna lub "
                           "połącz się z nim tak:\n")
                     : QStringLiteral(
                           " on another session D-Bus than this start's, so its preferences cannot be "
                           "opened from here. Use its tray icon or its window there, or reach it with:\n");
    // Builds one line to paste into a shell, with the variables set for that one command:
    // "DISPLAY=:1 DBUS_SESSION_BUS_ADDRESS=… tolvane --settings". Each inserted value has passed
    // terminalWord(), so a space or a quote in it goes through shellWord(). With no display known,
    // DISPLAY is left out and the shell's own value applies.
    QString command = QStringLiteral("  ");
    if (!display.isEmpty()) command += QStringLiteral("DISPLAY=") + screen + ' ';
    return text + command + QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") +
           terminalWord(QString::fromLocal8Bit(busAddress)) + ' ' + terminalWord(program) +
           QStringLiteral(" --settings\n");
}

}  // namespace CommandLine
