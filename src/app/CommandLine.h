#pragma once

#include "platform/DisplayCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's own options, read after Qt has taken its own (-platform, -display, …) from the
// arguments. The first argument that decides wins: help, or one that is not an option of ours.
namespace CommandLine {

enum class Outcome { run, help, misuse };

struct Parsed {
    Outcome outcome = Outcome::run;
    QString offending;  // the argument that made it a misuse
};

// The exit status of a start with an argument the program does not know.
constexpr int kMisuseStatus = 2;

// arguments: without the program's name.
Parsed parse(const QStringList& arguments);
// The arguments without the toolkit's own options (-platform, -display, -style, … also written
// with two dashes) and their values, so the program's own can be judged before any display is
// opened. Generous: whatever the toolkit would not take after all is judged again once it has.
// A value joined with "=" only where the toolkit takes it so (-style=, -stylesheet=): it would
// leave "-platform=offscreen" unread, so that is refused, not passed over.
QStringList withoutToolkitOptions(const QStringList& arguments);
// The usage line and every option, for --help (standard output).
QString helpText(bool isPolish);
// What was wrong, the usage line and where to read more (standard error).
QString misuseText(const QString& offending, bool isPolish);
// One sentence: no display was found (what was looked for) and how to give one (standard error).
QString noDisplayText(const QList<DisplayCheck::Tried>& tried, bool isPolish);

// The exit status of a start that found no display.
constexpr int kNoDisplayStatus = 1;

// A copy already runs where this start cannot reach it (another session bus, or none): which copy,
// on which display, and how to reach it (standard error).
QString unreachableText(qint64 pid, const QByteArray& display, const QByteArray& busAddress, const QString& program,
                        bool isPolish);
// The exit status of a second start that could not reach the running copy.
constexpr int kUnreachableStatus = 1;

}  // namespace CommandLine
