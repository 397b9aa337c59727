#include "platform/linux/JsonFileDefaults.h"
#include "platform/LogCategories.h"

#include "platform/Paths.h"
#include "platform/StaleTemporaryFiles.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {
constexpr auto kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
}

JsonFileDefaults::JsonFileDefaults(const QString& filePath) : m_path(filePath) {
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file
    // (beside the file a link leads to, for a link the save writes through).
    StaleTemporaryFiles::removeBeside(m_path, std::chrono::system_clock::now());
    load();
}

void JsonFileDefaults::load() {
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink()) return;
    m_obstacle = SafeFile::obstacleAt(m_path);
    if (m_obstacle) {
        qCWarning(lcPlatform) << "Defaults file left as it is, and no setting is saved while it is there:" << m_path
                              << "is no regular file of the user's" << m_obstacle.linkTarget;
        if (m_obstacle.kind != SafeFile::Obstacle::Kind::linkToOthersFile) return;
    }

    // Only a regular file of sane size is read; anything else under the name is set aside.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    if (read.ok() && read.bytes.isEmpty()) return;
    if (read.ok()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
    }
    qCWarning(lcPlatform) << "Defaults file is unreadable, starting empty:" << m_path;
    if (m_obstacle) return;  // another user's file, never moved
    m_unreadablePending = true;
    moveAsideUnreadable();
}

bool JsonFileDefaults::moveAsideUnreadable() {
    if (!m_unreadablePending) return true;
    // A name nobody used yet, so an earlier unreadable copy survives; the same bytes are kept once.
    const SafeFile::KeptAside kept = SafeFile::keepAside(m_path, std::nullopt);
    if (kept.failure) {
        qCWarning(lcPlatform) << "Could not move the unreadable defaults file aside:" << m_path << kept.failure->reason;
        return false;
    }
    m_unreadablePending = false;
    m_movedAsideTo = kept.path;
    return true;
}

std::optional<QJsonValue> JsonFileDefaults::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void JsonFileDefaults::setValue(const QString& key, const QJsonValue& value) {
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == value && !m_writeError) return;
    m_values.insert(key, value);
    write();
}

void JsonFileDefaults::remove(const QString& key) {
    if (!m_values.contains(key)) return;
    m_values.remove(key);
    write();
}

void JsonFileDefaults::write() {
    if (m_obstacle) {
        failed(QStringLiteral("%1 is no regular file of the user's").arg(m_path),
               SafeFile::Failure::Refusal::linkTarget);
        return;
    }
    if (!moveAsideUnreadable()) {
        failed(QStringLiteral("the unreadable file %1 could not be moved aside").arg(m_path));
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!Paths::ensurePrivateDir(folder)) {
        failed(QStringLiteral("cannot create the folder %1").arg(folder));
        return;
    }
    SafeFile::Options options;
    options.permissions = kPrivateFile;
    // A link the user made into a dotfiles folder is written through, as ~/.ssh/config is.
    options.link = SafeFile::Link::followToOwnFile;
    if (const std::optional<SafeFile::Failure> failure =
            SafeFile::write(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Compact), options)) {
        failed(failure->reason, failure->refusal);
        return;
    }
    const bool wasFailing = m_writeError.has_value();
    m_writeError.reset();
    if (wasFailing && onSaved) onSaved(std::nullopt);
}

void JsonFileDefaults::failed(const QString& reason, SafeFile::Failure::Refusal refusal) {
    m_writeError = reason;
    qCWarning(lcPlatform) << "Defaults not saved:" << reason;
    if (onSaved) onSaved(SaveFailure{m_path, reason, refusal});
}
