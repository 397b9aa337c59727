#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
}

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) return result;
    // A fifo, device, folder or oversized file under the name is set aside like a damaged one.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    bool ok = read.ok();
    const QByteArray& bytes = read.bytes;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    ok = ok && parseError.error == QJsonParseError::NoError && doc.isArray();
    if (ok) {
        for (const QJsonValue& value : doc.array()) {
            const std::optional<SSHServer> server =
                value.isObject() ? SSHServer::fromJson(value.toObject()) : std::nullopt;
            if (!server) {
                ok = false;
                break;
            }
            result.servers << *server;
        }
    }
    if (ok) {
        result.state = State::loaded;
        return result;
    }
    result.servers.clear();
    result.state = State::unreadable;
    result.asidePath = moveAside();
    m_blocked = result.asidePath.isEmpty();
    return result;
}

QString SSHServerStore::moveAside() {
    for (int n = 0; n < 1000; ++n) {
        const QString aside = m_path + ".unreadable" + (n ? "." + QString::number(n) : QString());
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
        return QFile::rename(m_path, aside) ? aside : QString();
    }
    return {};
}

bool SSHServerStore::save(const QList<SSHServer>& servers) {
    // An unreadable file that could not be moved aside is never overwritten.
    if (m_blocked) return false;
    Paths::ensurePrivateDir(QFileInfo(m_path).absolutePath());
    QJsonArray array;
    for (const SSHServer& server : servers) array.append(server.toJson());
    const QByteArray bytes = JsonCoding::compact(array);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
