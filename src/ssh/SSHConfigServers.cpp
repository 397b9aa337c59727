#include "ssh/SSHConfigServers.h"

#include "platform/RegularFile.h"
#include "ssh/SSHConfigAppendRefusal.h"
#include "ssh/SSHConfigCheck.h"
#include "ssh/SSHConfigIncludes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>

namespace {

ConfigServers configRefused(LiveSSHManager::ConfigProblem problem) {
    ConfigServers out;
    out.problem = std::move(problem);
    return out;
}

}  // namespace

ConfigServers readConfigServers(const QString& path, const std::shared_ptr<SSHConfigCheckCache>& check,
                                const std::function<void(const ConfigServers&)>& meanwhile) {
    using Problem = LiveSSHManager::ConfigProblem;
    constexpr qsizetype kPieceBytes = 64 * 1024;
    SSHConfigFile::Reader reader;
    // The files Include lines name count for ssh's verdict too: their paths and bytes go in its digest.
    QCryptographicHash included(QCryptographicHash::Sha256);
    SSHConfigIncludes includes(QDir::cleanPath(path + QStringLiteral("/../..")), kMaxConfigSize,
                               [&](const QString& file, QByteArrayView bytes) {
                                   included.addData(QFile::encodeName(file));
                                   included.addData(bytes);
                               });
    reader.setIncludeFiles([&](const QString& word) { return includes.files(word); });
    reader.expectBytes(QFileInfo(path).size());
    QByteArray opening;  // the first bytes, for a byte-order mark of UTF-16
    // Never waits on a fifo or device put under the name, and never holds a large file whole.
    const RegularFile::Read read =
        RegularFile::readInPieces(path, kMaxConfigSize, kPieceBytes, [&](QByteArrayView piece) {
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
    if (reader.startsWithByteOrderMark()) return configRefused(Problem{Problem::Kind::byteOrderMark, {}});
    if (SSHConfigFile::startsAsUtf16(opening)) return configRefused(Problem{Problem::Kind::utf16, {}});
    // ssh reads the file for its verdict while the servers are taken out, merged and saved; the
    // digest its answer is kept by is made there too.
    std::future<std::optional<SSHConfigVerdict>> verdict;
    if (check)
        verdict = std::async(std::launch::async, [check, path, included = included.result()] {
            QCryptographicHash digest(QCryptographicHash::Sha256);
            constexpr qsizetype kPieceBytes = 64 * 1024;
            RegularFile::readInPieces(path, kMaxConfigSize, kPieceBytes,
                                      [&](QByteArrayView piece) { digest.addData(piece); });
            digest.addData(included);
            return check->check(path, digest.result());
        });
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
    if (meanwhile) meanwhile(out);
    out.remarks.refusal =
        SSHConfigFile::refusalFrom(reader, verdict.valid() ? verdict.get() : std::optional<SSHConfigVerdict>());
    out.remarks.canonicalName = reader.canonicalNameHosts();
    out.matchesHostOrUser = reader.matchesHostOrUser();
    out.remarks.userAtHost = reader.userAtHostAliases();
    out.remarks.notUtf8Lines = reader.notUtf8Lines();
    if (!includes.unread().isEmpty() || reader.namesInclude())
        out.problem = Problem{Problem::Kind::includeSkipped, includes.unread().value(0)};
    return out;
}

SSHConfigHosts hostsOf(const ConfigServers& read) {
    if (read.problem) return {};
    return SSHConfigHosts(read.servers, read.remarks.undecided + read.remarks.canonicalName, read.matchesHostOrUser);
}
