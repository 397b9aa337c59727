#include "projects/ProjectStore.h"
#include "platform/LogCategories.h"

#include "core/SaveFailureText.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>


QList<Project> ProjectStore::load() {
    m_unreadable = false;
    m_unreadableBytes.reset();
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file
    // (beside the file a link leads to, for a link the save writes through).
    StaleTemporaryFiles::removeBeside(m_path, std::chrono::system_clock::now());
    // Opened non-blocking and read only as a regular file of a sane size: a fifo under the name
    // would hang the start, a link to a device would fill the memory.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    if (read.status == RegularFile::Status::missing) return {};
    if (!read.ok()) {
        qCWarning(lcProjects) << "Projects file cannot be read:" << m_path << read.error;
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
    const SafeFile::KeptAside kept = SafeFile::keepAside(m_path, m_unreadableBytes);
    if (kept.failure) {
        m_lastFailure = kept.failure->reason;
        return false;
    }
    m_keptAside = kept.path;
    m_unreadable = false;
    m_unreadableBytes.reset();
    return true;
}

std::optional<QString> ProjectStore::save(const QList<Project>& projects) {
    if (!keepUnreadableAside()) {
        qCWarning(lcProjects) << "Projects not saved: the unreadable file could not be kept aside:" << m_path
                              << m_lastFailure;
        return m_lastFailure;
    }
    QJsonArray array;
    for (const Project& project : projects) array.append(project.toJson());
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A link the user made into a dotfiles folder is written through, as ~/.ssh/config is.
    options.link = SafeFile::Link::followToOwnFile;
    if (const auto failure = SafeFile::write(m_path, QJsonDocument(array).toJson(QJsonDocument::Compact), options)) {
        qCWarning(lcProjects) << "Projects not saved:" << m_path << failure->reason;
        return saveFailureText(*failure);
    }
    return std::nullopt;
}
