#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
}

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file.
    const QFileInfo info(m_path);
    StaleTemporaryFiles::remove(info.absolutePath(), info.fileName() + '.', std::chrono::system_clock::now());
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) return result;
    // A fifo, device, folder or oversized file under the name is set aside unread.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    QJsonParseError parseError;
    const QJsonDocument doc = read.ok() ? QJsonDocument::fromJson(read.bytes, &parseError) : QJsonDocument();
    const bool isList = read.ok() && parseError.error == QJsonParseError::NoError && doc.isArray();
    if (isList) {
        for (const QJsonValue& value : doc.array()) {
            const std::optional<SSHServer> server =
                value.isObject() ? SSHServer::fromJson(value.toObject()) : std::nullopt;
            if (server) result.servers << *server;
            else result.someSkipped = true;
        }
        if (!result.someSkipped) {
            result.state = State::loaded;
            return result;
        }
        // Nothing readable is left: as good as no list, so the program may seed one anew.
        result.state = result.servers.isEmpty() ? State::unreadable : State::loaded;
    } else {
        result.state = State::unreadable;
    }
    const SafeFile::KeptAside kept =
        SafeFile::keepAside(m_path, read.ok() ? std::optional<QByteArray>(read.bytes) : std::nullopt);
    result.asidePath = kept.path;
    if (kept.failure) result.keepFailure = kept.failure->reason;
    m_blocked = result.keepFailure;
    return result;
}

std::optional<QString> SSHServerStore::save(const QList<SSHServer>& servers) {
    // A file that could not be read nor kept aside is never overwritten.
    if (m_blocked) return m_blocked;
    Paths::ensurePrivateDir(QFileInfo(m_path).absolutePath());
    QJsonArray array;
    for (const SSHServer& server : servers) array.append(server.toJson());
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(m_path, JsonCoding::compact(array), options))
        return failure->reason;
    return std::nullopt;
}
