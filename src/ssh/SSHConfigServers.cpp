#include "ssh/SSHConfigServers.h"

#include "platform/RegularFile.h"
#include "ssh/SSHConfigAppendRefusal.h"
#include "ssh/SSHConfigCheck.h"
#include "ssh/SSHConfigIncludes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace {

ConfigServers configRefused(LiveSSHManager::ConfigProblem problem) {
    ConfigServers out;
    out.problem = std::move(problem);
    return out;
}

}  // namespace

void ConfigReadCancel::cancel() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_cancelled = true;
    }
    m_woken.notify_all();
    m_processes->stop();
}

bool ConfigReadCancel::waitFor(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_woken.wait(hold, [&] { return cancelled() || ready(); });
    return !cancelled();
}

ConfigServers readConfigServers(const QString& path, const std::shared_ptr<SSHConfigCheckCache>& check,
                                const std::shared_ptr<ConfigReadCancel>& cancelGiven) {
    using Problem = LiveSSHManager::ConfigProblem;
    constexpr qsizetype kPieceBytes = 64 * 1024;
    const std::shared_ptr<ConfigReadCancel> cancel =
        cancelGiven ? cancelGiven : std::make_shared<ConfigReadCancel>();
    SSHConfigFile::Reader reader;
    reader.setCancel(cancel->flag());
    // ssh's verdict is kept by a digest of what it reads: the file and those its Include lines
    // name, their paths, bytes and who may write them (ssh refuses a file others may change).
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const auto addOwnership = [&](const QString& file) {
        const QFileInfo info(file);
        digest.addData(QByteArray::number(uint(info.permissions())) + ' ' + QByteArray::number(info.ownerId()) + ' ' +
                       QByteArray::number(info.groupId()));
    };
    // ssh reads the file for its verdict on a thread of its own, left to end by itself when the
    // reading is cancelled: a quit never waits for ssh. With no answer kept it is asked at once,
    // while the file is read here, and its answer kept under the digest made meanwhile.
    struct Verdict {
        bool done = false;
        std::optional<SSHConfigVerdict> verdict;
    };
    const auto verdict = std::make_shared<Verdict>();
    const auto ask = [&](std::function<std::optional<SSHConfigVerdict>()> question) {
        std::thread([question = std::move(question), cancel, verdict] {
            std::optional<SSHConfigVerdict> answer = question();
            std::lock_guard<std::mutex> hold(cancel->lock());
            verdict->verdict = std::move(answer);
            verdict->done = true;
            cancel->wake();
        }).detach();
    };
    const QFileInfo info(path);
    const qint64 size = info.size();
    const bool askedAtOnce = check && check->hasNoAnswer() && info.isFile();
    if (askedAtOnce) ask([check, path, cancel] { return check->ask(path, cancel->processes()); });
    // One budget for the file and all it includes.
    SSHConfigIncludes includes(QDir::cleanPath(path + QStringLiteral("/../..")), kMaxConfigSize - size,
                               [&](const QString& file, QByteArrayView bytes) {
                                   digest.addData(QFile::encodeName(file));
                                   addOwnership(file);
                                   digest.addData(bytes);
                               });
    reader.setIncludeFiles([&](const QString& word) { return includes.files(word); });
    reader.expectBytes(size);
    QByteArray opening;  // the first bytes, for a byte-order mark of UTF-16
    QCryptographicHash own(QCryptographicHash::Sha256);
    // Never waits on a fifo or device put under the name, and never holds a large file whole; read
    // once, for the servers and the digest together.
    const RegularFile::Read read =
        RegularFile::readInPieces(path, kMaxConfigSize, kPieceBytes, [&](QByteArrayView piece) {
            own.addData(piece);
            reader.add(piece);
            if (opening.size() < 2) opening += piece.first(std::min<qsizetype>(piece.size(), 2 - opening.size()));
        });
    switch (read.status) {
        case RegularFile::Status::ok:
            break;
        case RegularFile::Status::missing:
            return {};
        case RegularFile::Status::notRegular:
            return configRefused(Problem{Problem::Kind::notRegular, {}});
        case RegularFile::Status::tooLarge:
            return configRefused(Problem{Problem::Kind::tooLarge, {}});
        case RegularFile::Status::unreadable:
            return configRefused(Problem{Problem::Kind::unreadable, read.error});
    }
    reader.finish();
    if (cancel->cancelled()) return {};
    if (reader.startsWithByteOrderMark()) return configRefused(Problem{Problem::Kind::byteOrderMark, {}});
    if (SSHConfigFile::startsAsUtf16(opening)) return configRefused(Problem{Problem::Kind::utf16, {}});
    QByteArray key;
    if (check) {
        addOwnership(path);
        digest.addData(own.result());
        key = digest.result();
        // Otherwise asked now, only when the file changed since the answer kept.
        if (!askedAtOnce) ask([check, path, key, cancel] { return check->check(path, key, cancel->processes()); });
    }
    ConfigServers out;
    QStringList unknownToken;
    out.servers = reader.servers(&out.withoutUser, &out.remarks.undecided, &unknownToken);
    // What ssh cannot use is named, not imported with values ssh would never take.
    for (const QString& alias : std::as_const(unknownToken))
        out.remarks.unusable << SSHConfigHosts::UnusableHost{alias, SSHConfigHosts::Unusable::unknownToken};
    out.servers.removeIf([&](const SSHServer& s) {
        const std::optional<SSHConfigHosts::Unusable> why = SSHConfigHosts::unusable(s);
        if (why) out.remarks.unusable << SSHConfigHosts::UnusableHost{s.name, *why};
        return why.has_value();
    });
    if (check && !cancel->waitFor([&] { return verdict->done; })) return {};
    if (askedAtOnce) check->keep(key, verdict->verdict);
    out.remarks.refusal = SSHConfigFile::refusalFrom(reader, verdict->verdict);
    out.remarks.canonicalName = reader.canonicalNameHosts();
    out.matchesHostOrUser = reader.matchesHostOrUser();
    out.remarks.userAtHost = reader.userAtHostAliases();
    out.remarks.notUtf8Lines = reader.notUtf8Lines();
    if (!includes.blocking().isEmpty())
        out.problem = Problem{Problem::Kind::includeBlocks, includes.blocking()};
    else if (!includes.unread().isEmpty() || reader.namesInclude())
        out.problem = Problem{Problem::Kind::includeSkipped, includes.unread().value(0)};
    else if (reader.tooManyPatterns())
        out.problem = Problem{Problem::Kind::tooManyPatterns, {}};
    // ssh reads nothing of a file it gives up on, waits forever on a fifo it includes and gives up
    // on an included file it cannot open: no row may claim a host it reaches.
    if ((out.remarks.refusal && out.remarks.refusal->readsNothing) || !includes.blocking().isEmpty()) {
        out.servers.clear();
        out.withoutUser.clear();
        out.remarks.undecided.clear();
        out.remarks.canonicalName.clear();
    }
    return out;
}

SSHConfigHosts hostsOf(const ConfigServers& read) {
    using Kind = LiveSSHManager::ConfigProblem::Kind;
    // A reading stopped at a budget still lists aliases ssh reaches: they go through the alias.
    const bool cut = read.problem && (read.problem->kind == Kind::includeSkipped ||
                                      read.problem->kind == Kind::tooManyPatterns);
    if (read.problem && !cut) return {};
    return SSHConfigHosts(read.servers, read.remarks.undecided + read.remarks.canonicalName, read.matchesHostOrUser,
                          read.problem && read.problem->kind == Kind::includeSkipped);
}
