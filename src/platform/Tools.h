#pragma once

#include <QString>
#include <QStringList>

// Absolute paths of the system tools the program runs. Resolved once from fixed system folders,
// never through a PATH that a project or the user's shell could change.
struct Tools {
    QString lsof;
    QString ps;
    QString ssh;
    QString sshKeygen;

    // The tools of this machine, resolved on first use.
    static const Tools& system();

    // The first candidate that is an executable file; empty when none is.
    static QString firstExecutable(const QStringList& candidates);
};
