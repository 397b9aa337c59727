#include "ssh/SSHConfigCheck.h"

#include "platform/ProcessRunner.h"
#include "ssh/SSHConfigAppendRefusal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

class SystemSSHConfigCheck : public SSHConfigCheck {
public:
    SystemSSHConfigCheck(std::shared_ptr<ProcessRunner> runner, QString ssh, QString ownConfig, int timeoutMs)
        : m_runner(std::move(runner)), m_ssh(std::move(ssh)), m_ownConfig(std::move(ownConfig)), m_timeoutMs(timeoutMs) {}

    std::optional<SSHConfigVerdict> check(const QString& path) override { return checkStoppable(path, nullptr); }

    std::optional<SSHConfigVerdict> checkStoppable(const QString& path, const std::shared_ptr<ProcessStop>& stop) override {
        // ssh checks who may write the file it finds itself, not one given with -F: the user's
        // own file is read as every ssh command of the user reads it.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const bool own = !canonical.isEmpty() && canonical == QFileInfo(m_ownConfig).canonicalFilePath();
        QStringList args{QStringLiteral("-G")};
        if (!own) args << QStringLiteral("-F") << path;
        // "--" ends the options: the host is never read as one.
        args << QStringLiteral("--") << QString::fromLatin1(kProbeHost);
        return SSHConfigVerdict::fromRun(own ? m_ownConfig : path, m_runner->runStoppable(m_ssh, args, m_timeoutMs, stop));
    }

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_ssh;
    QString m_ownConfig;
    int m_timeoutMs;
};

// ssh's words when it gives up on the whole file at once, without a line of it.
bool isFatal(const QString& line) {
    static const QStringList kFatal{QStringLiteral("Too many recursive configuration includes"),
                                    QStringLiteral("Bad owner or permissions on ")};
    return std::any_of(kFatal.cbegin(), kFatal.cend(), [&](const QString& f) { return line.startsWith(f); });
}

}  // namespace

std::optional<SSHConfigVerdict> SSHConfigVerdict::fromRun(const QString& path, const ProcessRun& run) {
    if (!run.exited()) return std::nullopt;
    SSHConfigVerdict out;
    if (run.exitStatus == 0) return out;
    // "<file> line 3: Bad SSH2 cipher spec 'x'." or "<file>: line 3: Bad configuration option: x";
    // some reasons come on a line of their own before it ("Unsupported Match attribute foo").
    static const QRegularExpression numbered(QStringLiteral("^(.*?):? line (\\d+): (.*?)\\.?$"));
    static const QRegularExpression terminating(QStringLiteral(": terminating, \\d+ bad configuration options$"));
    bool terminated = false;
    QStringList detail;
    for (QString line : run.output.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("Pseudo-terminal will not be allocated"))) continue;
        if (terminating.match(line).hasMatch()) {
            terminated = true;
            break;
        }
        // Said without a line and ending ssh's reading: the file as a whole.
        if (isFatal(line)) {
            out.complaints << Complaint{0, SSHConfigFile::sshWords(line), true};
            terminated = true;
            break;
        }
        const QRegularExpressionMatch m = numbered.match(line);
        if (!m.hasMatch()) {
            detail << line;
            continue;
        }
        Complaint complaint;
        const bool thisFile = m.captured(1) == path;
        complaint.line = thisFile ? m.captured(2).toLongLong() : 0;
        complaint.words = (detail.isEmpty() ? QString() : detail.join(QStringLiteral("; ")) + QStringLiteral("; ")) +
                          (thisFile ? m.captured(3) : line);
        complaint.words = SSHConfigFile::sshWords(complaint.words);
        detail.clear();
        out.complaints << complaint;
    }
    // Any other failure (the file gone, ssh unable to start its reading) says nothing of the file.
    if (!terminated) return std::nullopt;
    // What ssh said without a line before it gave up (an included file it could not open) is its
    // reason all the same; such a file (a link loop, no permission) ends its reading for every host.
    if (!detail.isEmpty()) {
        const bool unopened = std::any_of(detail.cbegin(), detail.cend(), [](const QString& line) {
            return line.startsWith(QLatin1String("Can't open user config file "));
        });
        out.complaints << Complaint{0, SSHConfigFile::sshWords(detail.join(QStringLiteral("; "))), unopened};
    }
    out.refused = true;
    return out;
}

std::shared_ptr<SSHConfigCheck> SSHConfigCheck::system(std::shared_ptr<ProcessRunner> runner, const QString& ssh,
                                                      const QString& ownConfig, int timeoutMs) {
    if (!runner || ssh.isEmpty()) return nullptr;
    return std::make_shared<SystemSSHConfigCheck>(std::move(runner), ssh,
                                                  ownConfig.isEmpty() ? sshsOwnConfig() : ownConfig, timeoutMs);
}

QString SSHConfigCheck::sshsOwnConfig() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir) + QStringLiteral("/.ssh/config");
}

std::optional<SSHConfigVerdict> SSHConfigCheckCache::check(const QString& path, const QByteArray& digest,
                                                          const std::shared_ptr<ProcessStop>& stop) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_digest.isEmpty() && m_digest == digest) return m_verdict;
    }
    std::optional<SSHConfigVerdict> verdict = m_check->checkStoppable(path, stop);
    keep(digest, verdict);
    return verdict;
}

bool SSHConfigCheckCache::hasNoAnswer() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_digest.isEmpty();
}

void SSHConfigCheckCache::keep(const QByteArray& digest, const std::optional<SSHConfigVerdict>& verdict) {
    std::lock_guard<std::mutex> hold(m_lock);
    // An answer that says nothing is asked again next time.
    m_digest = verdict ? digest : QByteArray();
    m_verdict = verdict;
}

namespace SSHConfigFile {

std::optional<Refusal> refusalFrom(const Reader& reader, const std::optional<SSHConfigVerdict>& verdict) {
    if (!verdict) return reader.refusal();
    if (!verdict->refused) return std::nullopt;
    const std::optional<Refusal> own = reader.refusal();
    // A fatal error outweighs the lines ssh complained of before it: it reads nothing of the file.
    for (const SSHConfigVerdict::Complaint& complaint : verdict->complaints) {
        if (!complaint.fatal) continue;
        if (own && own->readsNothing && own->reason == Refusal::Reason::tooManyIncludes &&
            complaint.words.startsWith(QLatin1String("Too many recursive")))
            return own;
        Refusal refusal{Refusal::Reason::sshSaid, 0, QString(), complaint.words};
        refusal.readsNothing = true;
        return refusal;
    }
    for (const SSHConfigVerdict::Complaint& complaint : verdict->complaints) {
        if (complaint.line > 0 && reader.refusedForSomeHostsOnly(complaint.line)) continue;
        if (own && own->line == complaint.line) return own;
        return Refusal{Refusal::Reason::sshSaid, complaint.line, QString(), complaint.words,
                       complaint.line > 0 && reader.refusedForEveryServer(complaint.line)};
    }
    // ssh refused without a line, or only at lines it reads for some hosts.
    if (verdict->complaints.isEmpty()) return reader.refusal();
    return std::nullopt;
}

}  // namespace SSHConfigFile
