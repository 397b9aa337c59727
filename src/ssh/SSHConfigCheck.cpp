#include "ssh/SSHConfigCheck.h"

#include "platform/ProcessRunner.h"
#include "ssh/SSHConfigAppendRefusal.h"

#include <QRegularExpression>

namespace {

class SystemSSHConfigCheck : public SSHConfigCheck {
public:
    SystemSSHConfigCheck(std::shared_ptr<ProcessRunner> runner, QString ssh)
        : m_runner(std::move(runner)), m_ssh(std::move(ssh)) {}

    std::optional<SSHConfigVerdict> check(const QString& path) override {
        // "--" ends the options: the host is never read as one.
        const ProcessRun run = m_runner->run(
            m_ssh, {"-G", "-F", path, "--", QString::fromLatin1(kProbeHost)}, kTimeoutMs);
        return SSHConfigVerdict::fromRun(path, run);
    }

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_ssh;
};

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
    out.refused = true;
    return out;
}

std::shared_ptr<SSHConfigCheck> SSHConfigCheck::system(std::shared_ptr<ProcessRunner> runner, const QString& ssh) {
    if (!runner || ssh.isEmpty()) return nullptr;
    return std::make_shared<SystemSSHConfigCheck>(std::move(runner), ssh);
}

std::optional<SSHConfigVerdict> SSHConfigCheckCache::check(const QString& path, const QByteArray& digest) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_digest.isEmpty() && m_digest == digest) return m_verdict;
    }
    std::optional<SSHConfigVerdict> verdict = m_check->check(path);
    std::lock_guard<std::mutex> hold(m_lock);
    // An answer that says nothing is asked again next time.
    m_digest = verdict ? digest : QByteArray();
    m_verdict = verdict;
    return verdict;
}

namespace SSHConfigFile {

std::optional<Refusal> refusalFrom(const Reader& reader, const std::optional<SSHConfigVerdict>& verdict) {
    if (!verdict) return reader.refusal();
    if (!verdict->refused) return std::nullopt;
    for (const SSHConfigVerdict::Complaint& complaint : verdict->complaints) {
        if (complaint.line > 0 && reader.refusedForSomeHostsOnly(complaint.line)) continue;
        const std::optional<Refusal> own = reader.refusal();
        if (own && own->line == complaint.line) return own;
        return Refusal{Refusal::Reason::sshSaid, complaint.line, QString(), complaint.words,
                       complaint.line > 0 && reader.refusedForEveryServer(complaint.line)};
    }
    // ssh refused without a line, or only at lines it reads for some hosts.
    if (verdict->complaints.isEmpty()) return reader.refusal();
    return std::nullopt;
}

}  // namespace SSHConfigFile
