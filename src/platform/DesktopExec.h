#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A desktop entry's Exec line as a program and its arguments, never a shell line: the string
// escapes are undone, then the quoting, then the field codes are replaced once (what replaces
// them is never read again). Files and addresses become whole arguments of their own, whatever
// spaces, quotes or dollar signs they hold.
namespace DesktopExec {

// What the entry itself gives the line: %c, %i and %k.
struct EntryFacts {
    QString name;      // %c
    QString icon;      // %i: "--icon" and this, nothing when empty
    QString location;  // %k: the entry file
};

// `targets`: the files or addresses to open (%f and %u take the first, %F and %U all of them;
// a line without these codes takes none). None when the line cannot be run as written: an
// unbalanced quote, a field code the desktop entry format does not list, %F, %U or %i inside a
// longer argument, or no program at all.
std::optional<QStringList> expand(const QString& exec, const QStringList& targets, const EntryFacts& facts = {});

// The words of the line with its escapes and quoting undone and its field codes left as they
// are; none when a quote is left open.
std::optional<QStringList> words(const QString& exec);

// The file name of the program the line starts, past "env" with its options and VAR=value
// words ("env LANG=C \"/opt/My App/tool\" %U" starts "tool"); empty when it names none.
QString program(const QString& exec);

// Shells, interpreters and sandbox launchers run someone else's program: their name says
// nothing about which application runs.
bool startsOtherPrograms(const QString& program);

}  // namespace DesktopExec
