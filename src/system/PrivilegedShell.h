#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

// Runs one program by absolute path (no PATH search, no shell), with the null device as its input
// and its output and errors on one pipe, waits for it and hands back its status and all it printed.
namespace PrivilegedShell {

struct Result {
    int status = -1;  // the exit status, the signal's number when a signal ended it; -1: not launched
    QString output;   // UTF-8 with bad bytes replaced; the launch error's description when not launched
    bool operator==(const Result&) const = default;
};

// Blocks its thread until the program has exited; callable from any thread.
Result runSync(const QString& path, const QStringList& arguments);
// The same on the thread pool.
QFuture<Result> run(const QString& path, const QStringList& arguments);

}  // namespace PrivilegedShell
