#pragma once

#include "ssh/SSHConfigFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class ProcessRunner;
class ProcessStop;
struct ProcessRun;

// What the installed ssh says of a whole config file. ssh refuses a file for bad values of any of
// its options and for keywords this version does not know, which the reader does not check: it
// is the authority on refusal, the reader on each host's values.
struct SSHConfigVerdict {
    // One complaint ssh printed with a line of the file; `line` is 0 when it names another file
    // (an Include) or no line.
    struct Complaint {
        qsizetype line = 0;
        QString words;  // ssh's own, with the detail it printed before them
        // ssh gave up on the whole file at once (an Include too deep, a file others may write, an
        // included file it could not open): it reads nothing of it for any host.
        bool fatal = false;
        bool operator==(const Complaint&) const = default;
    };
    bool refused = false;
    QList<Complaint> complaints;  // in ssh's order
    bool operator==(const SSHConfigVerdict&) const = default;

    // ssh -G's answer for the file at `path`: none when it did not end as ssh ends on a file it
    // reads or refuses (not started, timed out, killed, a file it could not open).
    static std::optional<SSHConfigVerdict> fromRun(const QString& path, const ProcessRun& run);
};

// Asks ssh about a config file. Blocks on a process: off the GUI thread, and only when the file is
// read for an import, never while the program is idle.
class SSHConfigCheck {
public:
    virtual ~SSHConfigCheck() = default;
    // None when ssh could not say.
    virtual std::optional<SSHConfigVerdict> check(const QString& path) = 0;
    // The same, ssh killed once `stop` is stopped (ssh waits for ever on an included fifo).
    virtual std::optional<SSHConfigVerdict> checkStoppable(const QString& path, const std::shared_ptr<ProcessStop>& stop) {
        (void)stop;
        return check(path);
    }

    // `ssh -G -- <a fixed host name>` through the runner when `path` is the file ssh reads by
    // itself (`ownConfig`: ~/.ssh/config of the user's home in the password database), so ssh's
    // own checks of that file apply (its owner and mode); `-G -F <path>` for any other file. -G
    // only prints what ssh would use, and nothing of the file is ever taken for an option.
    // `ownConfig` empty: the user's, looked up.
    // `timeoutMs`: how long ssh may take.
    static std::shared_ptr<SSHConfigCheck> system(std::shared_ptr<ProcessRunner> runner, const QString& ssh,
                                                  const QString& ownConfig = {}, int timeoutMs = kTimeoutMs);
    // ~/.ssh/config under the home the password database gives the real user, as ssh finds it.
    static QString sshsOwnConfig();
    static constexpr int kTimeoutMs = 10000;
    static constexpr const char* kProbeHost = "tolvane-config-check";
};

// Asks only when the file's bytes differ from those of the last question (a SHA-256 of them).
// Safe on any thread.
class SSHConfigCheckCache {
public:
    explicit SSHConfigCheckCache(std::shared_ptr<SSHConfigCheck> check) : m_check(std::move(check)) {}
    std::optional<SSHConfigVerdict> check(const QString& path, const QByteArray& digest,
                                          const std::shared_ptr<ProcessStop>& stop = {});
    // With no answer kept, check() asks ssh whatever the digest: a reading may then ask at once,
    // while it reads the file, and keep the answer under the digest it makes.
    bool hasNoAnswer();
    std::optional<SSHConfigVerdict> ask(const QString& path, const std::shared_ptr<ProcessStop>& stop = {}) {
        return m_check->checkStoppable(path, stop);
    }
    void keep(const QByteArray& digest, const std::optional<SSHConfigVerdict>& verdict);

private:
    std::shared_ptr<SSHConfigCheck> m_check;
    std::mutex m_lock;
    QByteArray m_digest;
    std::optional<SSHConfigVerdict> m_verdict;
};

namespace SSHConfigFile {
// Why ssh refuses the whole file, from ssh's verdict where there is one and the reader's reading:
// none when ssh reads it, or stops only at lines the reader knows it stops at for some hosts
// only; the reader's own refusal when ssh names the same line (worded in the interface's
// language), else ssh's words. Without a verdict the reader decides.
std::optional<Refusal> refusalFrom(const Reader& reader, const std::optional<SSHConfigVerdict>& verdict);
}  // namespace SSHConfigFile
