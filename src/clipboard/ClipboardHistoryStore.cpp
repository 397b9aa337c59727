#include "clipboard/ClipboardHistoryStore.h"

#include "core/Localization.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

namespace {
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

ClipboardHistoryStore::ClipboardHistoryStore(QString folder, QString previewImagesFolder)
    : m_folder(std::move(folder)), m_previewImagesFolder(std::move(previewImagesFolder)) {}

QString ClipboardHistoryStore::persistencePath() const {
    if (m_folder.isEmpty()) return QString();
    Paths::ensurePrivateDir(m_folder);
    return m_folder + "/clipboard.json";
}

QString ClipboardHistoryStore::imagesDirectory() const {
    const QString dir = m_folder.isEmpty() ? m_previewImagesFolder : m_folder + "/Images";
    Paths::ensurePrivateDir(dir);
    return dir;
}

QString ClipboardHistoryStore::imagePath(const QUuid& id) const {
    return imagesDirectory() + '/' + id.toString(QUuid::WithoutBraces).toUpper() + ".png";
}

void ClipboardHistoryStore::deleteImageFile(const QUuid& id) const { QFile::remove(imagePath(id)); }

void ClipboardHistoryStore::trim() {
    QList<ClipboardEntry> pinned, unpinned;
    for (const ClipboardEntry& e : std::as_const(m_entries)) (e.isPinned ? pinned : unpinned) << e;
    if (unpinned.size() <= m_maxItems) return;
    for (qsizetype i = m_maxItems; i < unpinned.size(); ++i)
        if (unpinned[i].isImage) deleteImageFile(unpinned[i].id);
    unpinned.resize(std::max(0, m_maxItems));
    m_entries = pinned + unpinned;
}

void ClipboardHistoryStore::save() const {
    if (m_folder.isEmpty()) return;
    QJsonArray array;
    for (const ClipboardEntry& e : m_entries) array.append(e.toJson());
    const QString path = persistencePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(kPrivateFile);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (file.commit()) QFile::setPermissions(path, kPrivateFile);
}

namespace {
// Far above what a history of text entries takes (images live in their own files); a larger
// file is set aside rather than read whole at start.
constexpr qint64 kMaxHistoryBytes = 64 * 1024 * 1024;
}  // namespace

std::optional<QString> ClipboardHistoryStore::load() {
    m_entries.clear();
    if (m_folder.isEmpty()) return std::nullopt;
    const QString path = persistencePath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        removeOrphanImages();
        return std::nullopt;
    }
    // A fifo, device, folder or oversized file under the name is set aside, never waited on.
    const RegularFile::Read read = RegularFile::read(path, kMaxHistoryBytes);
    QJsonParseError error{};
    QJsonDocument doc;
    const bool opened = read.ok();
    if (opened) doc = QJsonDocument::fromJson(read.bytes, &error);
    if (!opened || error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Keep what cannot be read, so the next save does not destroy it.
        const QString aside =
            path + ".unreadable-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
        QFile::rename(path, aside);
        return locDirect(QStringLiteral("Nie udało się odczytać historii schowka. Plik przeniesiono do %1.").arg(aside),
                         QStringLiteral("Could not read the clipboard history. The file was moved to %1.").arg(aside));
    }
    int skipped = 0;
    QSet<QUuid> seen;
    for (const QJsonValue& value : doc.array()) {
        const auto entry = value.isObject() ? ClipboardEntry::fromJson(value.toObject()) : std::nullopt;
        if (!entry || seen.contains(entry->id)) {
            ++skipped;
            continue;
        }
        seen.insert(entry->id);
        m_entries << *entry;
    }
    removeOrphanImages();
    if (skipped == 0) return std::nullopt;
    return locDirect(QStringLiteral("Pominięto uszkodzone wpisy historii schowka: %1.").arg(skipped),
                     QStringLiteral("Skipped damaged clipboard history entries: %1.").arg(skipped));
}

void ClipboardHistoryStore::removeOrphanImages() const {
    const QString dir = m_folder + "/Images";
    if (!QDir(dir).exists()) return;
    QSet<QString> named;
    for (const ClipboardEntry& e : m_entries)
        if (e.isImage) named.insert(e.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    const QStringList files = QDir(dir).entryList({"*.png"}, QDir::Files);
    for (const QString& name : files)
        if (!named.contains(name) && !QUuid::fromString(name.chopped(4)).isNull())
            QFile::remove(dir + '/' + name);
}

bool ClipboardHistoryStore::togglePin(const QUuid& id) {
    for (ClipboardEntry& e : m_entries) {
        if (e.id != id) continue;
        e.isPinned = !e.isPinned;
        trim();
        save();
        return true;
    }
    return false;
}

void ClipboardHistoryStore::removeEntry(const QUuid& id) {
    for (const ClipboardEntry& e : std::as_const(m_entries))
        if (e.id == id) {
            if (e.isImage) deleteImageFile(id);
            break;
        }
    m_entries.removeIf([&](const ClipboardEntry& e) { return e.id == id; });
    save();
}

void ClipboardHistoryStore::clearAllUnpinned() {
    for (const ClipboardEntry& e : std::as_const(m_entries))
        if (!e.isPinned && e.isImage) deleteImageFile(e.id);
    m_entries.removeIf([](const ClipboardEntry& e) { return !e.isPinned; });
    save();
}

void ClipboardHistoryStore::removePreviewImages() const {
    if (!m_folder.isEmpty() || m_previewImagesFolder.isEmpty()) return;
    QDir(m_previewImagesFolder).removeRecursively();
}
