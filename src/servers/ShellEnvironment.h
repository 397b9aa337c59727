#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LaunchGate;

// The environment the user's terminal would have: the login shell run as an interactive login
// shell (no terminal, stdin from /dev/null, a session of its own) that prints its environment
// between two markers. The answer, or the failure, is kept until one of the shell's start-up
// files changes, kMaxAge has passed or the user asks for a new read; whatever the start-up files
// started is ended with the read. Resolving blocks for up to the limit: never on the GUI thread.
class ShellEnvironment {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{10000};
    static constexpr std::chrono::minutes kMaxAge{10};

    struct Resolved {
        QString shell;  // the login shell asked
        // NAME=value entries; absent when the shell did not give them in time.
        std::optional<std::vector<QByteArray>> environment;
        // Why the basic environment is used instead; empty when the shell's is used.
        QString note;
        bool withdrawn = false;
    };

    // An empty shell stands for the user's login shell, looked up at every launch (a change of
    // login shell counts like a changed start-up file).
    explicit ShellEnvironment(QString shell = {}, std::chrono::milliseconds limit = kDefaultLimit,
                              std::shared_ptr<Clock> clock = {});
    // The user's login shell with the 10 s limit; one for the whole program.
    static ShellEnvironment& user();

    // The environment for launches from `home`, read again when a start-up file has changed. A
    // `gate` withdrawn meanwhile ends the wait at once (the read's shell and what it started are
    // ended, nothing is kept): `withdrawn` is set and the rest is empty.
    Resolved resolve(const QString& home, const LaunchGate* gate = nullptr);
    // The next resolve() reads the environment again. Never waits (a read may be under way).
    void forget();

    // The program that runs a command script with "-c": the login shell when it reads sh
    // scripts, else /bin/sh (fish and the csh family have syntaxes of their own).
    static QString scriptShell(const QString& shell);
    // The passwd entry's shell, else $SHELL, else /bin/sh.
    static QString userLoginShell();

    // Pure parts.
    // The first usable of the passwd entry's shell and $SHELL, else /bin/sh.
    static QString loginShell(const QString& passwdShell, const QString& shellVariable);
    static bool readsShScripts(const QString& shell);
    // The text given to "<shell> -l -i -c": valid in sh-like shells and in fish alike.
    static QByteArray printCommand(const QByteArray& marker);
    // The entries between "<marker>-begin" and "<marker>-end", without the shell's own
    // bookkeeping (PWD, OLDPWD, SHLVL, _) and the read's own variable; absent when the markers are not both there.
    static std::optional<std::vector<QByteArray>> parseOutput(const QByteArray& output, const QByteArray& marker);
    // Every start-up file of the shells covered, the user's and the system's; folders stand
    // for the files in them.
    static QStringList startupFiles(const QString& home, const QString& configHome, const QString& zdotdir);
    static QString timeoutText(std::chrono::milliseconds limit);
    static QString failureText(const QString& shell);

private:
    enum class Failure { none, timedOut, failed, withdrawn };
    struct Run {
        std::optional<std::vector<QByteArray>> environment;
        Failure failure = Failure::none;
    };
    Run run(const QString& shell, const QString& home, const LaunchGate* gate) const;
    static QByteArray cacheKey(const QString& shell, const QString& home);

    QString m_shell;
    std::chrono::milliseconds m_limit;
    // Held while resolving: a second launch waits for the first one's answer, or its withdrawal.
    std::timed_mutex m_lock;
    std::shared_ptr<Clock> m_clock;
    std::optional<QByteArray> m_key;
    qint64 m_readAtMs = 0;
    std::atomic<bool> m_forgotten{false};
    Run m_cached;
};
