#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The last GitHub test of one key: what came of it and its one argument, worded when shown.
struct GitHubKeyCheck {
    enum class Kind {
        checking,      // under way
        signedIn,      // GitHub named the account: detail is the login
        accepted,      // GitHub took the key without naming the account
        denied,        // GitHub refused the key
        noPrivateKey,  // detail is the missing private key's path
        noSsh,         // ssh is not installed
        failedToStart, // detail is the system's reason
        timedOut,
        other,         // detail is the start of ssh's own answer, shown as it is
    };
    Kind kind = Kind::checking;
    QString detail;

    // GitHub accepted the key.
    bool succeeded() const { return kind == Kind::signedIn || kind == Kind::accepted; }
    LocalizedText text() const;

    // ssh's answer to `ssh -T git@github.com`.
    static GitHubKeyCheck fromAnswer(const QString& output);

    friend bool operator==(const GitHubKeyCheck&, const GitHubKeyCheck&) = default;
};
