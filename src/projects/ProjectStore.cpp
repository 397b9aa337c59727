#include "projects/ProjectStore.h"

#include "platform/RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool sameContent(const QString& path, const QByteArray& bytes) {
    const RegularFile::Read read = RegularFile::read(path, bytes.size());
    return read.ok() && read.bytes == bytes;
}

bool writePrivate(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QList<Project> ProjectStore::load() {
    m_unreadable = false;
    m_unreadableBytes.reset();
    // Opened non-blocking and read only as a regular file of a sane size: a fifo under the name
    // would hang the start, a link to a device would fill the memory.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    if (read.status == RegularFile::Status::missing) return {};
    if (!read.ok()) {
        qWarning() << "Projects file cannot be read:" << m_path << read.error;
        m_unreadable = true;
        keepUnreadableAside();
        return {};
    }
    const QByteArray bytes = read.bytes;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    bool lost = !doc.isArray();
    QList<Project> loaded;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        std::optional<Project> project = value.isObject() ? Project::fromJson(object) : std::nullopt;
        if (!project) lost = true;
        if (!project && value.isObject() && object.contains("taskCommands")) {
            // Task commands can be detected again; the project itself matters more.
            QJsonObject withoutTasks = object;
            withoutTasks.remove("taskCommands");
            project = Project::fromJson(withoutTasks);
        }
        if (project) loaded << *project;
    }
    if (lost) {
        m_unreadable = true;
        m_unreadableBytes = bytes;
        keepUnreadableAside();  // at once, so the copy exists even if the program never saves
    }
    return loaded;
}

bool ProjectStore::keepUnreadableAside() {
    if (!m_unreadable) return true;
    for (int n = 0;; ++n) {
        const QString aside = m_path + ".unreadable" + (n ? "." + QString::number(n) : QString());
        const bool taken = QFileInfo::exists(aside) || QFileInfo(aside).isSymLink();
        if (m_unreadableBytes) {
            if (taken && !sameContent(aside, *m_unreadableBytes)) continue;
            if (!taken && !writePrivate(aside, *m_unreadableBytes)) return false;
        } else {
            // Never read at all: only the file system can move it.
            if (taken) continue;
            if (!QFile::rename(m_path, aside)) return false;
        }
        m_keptAside = aside;
        m_unreadable = false;
        m_unreadableBytes.reset();
        return true;
    }
}

bool ProjectStore::save(const QList<Project>& projects) {
    if (!keepUnreadableAside()) {
        qWarning() << "Projects not saved: the unreadable file could not be kept aside:" << m_path;
        return false;
    }
    QJsonArray array;
    for (const Project& project : projects) array.append(project.toJson());
    if (!writePrivate(m_path, QJsonDocument(array).toJson(QJsonDocument::Compact))) {
        qWarning() << "Projects not saved:" << m_path;
        return false;
    }
    return true;
}
