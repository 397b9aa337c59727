#pragma once

#include "core/ClipboardEntry.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The clipboard history in memory and on disk: the list with its bound, `clipboard.json` and one
// PNG file per image entry. Without a folder (development preview) nothing is read or written
// except the images, which go to the given images folder. Main thread only.
class ClipboardHistoryStore {
public:
    // folder: where clipboard.json and Images/ live; empty keeps the list in memory only, with
    // images in `previewImagesFolder`.
    ClipboardHistoryStore(QString folder, QString previewImagesFolder);

    QList<ClipboardEntry>& entries() { return m_entries; }
    const QList<ClipboardEntry>& entries() const { return m_entries; }

    int maxItems() const { return m_maxItems; }
    void setMaxItems(int maxItems) { m_maxItems = maxItems; }

    // Keeps at most maxItems unpinned entries, deleting the image files of the dropped ones.
    // When something was dropped the pinned entries come first. Never saves.
    void trim();
    // Writes clipboard.json atomically (private to the user). Failures are left for the next save.
    void save() const;
    // Reads clipboard.json. Bad entries are skipped, an unreadable file is moved aside; either is
    // reported once in the returned notice. After a load that read the file (or found none), image
    // files that no entry names are deleted.
    std::optional<QString> load();

    // Created on each access.
    QString imagesDirectory() const;
    QString imagePath(const QUuid& id) const;
    void deleteImageFile(const QUuid& id) const;

    // Each returns whether the list changed and saves when it did (clear always saves).
    bool togglePin(const QUuid& id);
    void removeEntry(const QUuid& id);
    void clearAllUnpinned();

    QString persistencePath() const;
    bool isPersistent() const { return !m_folder.isEmpty(); }
    // Removes the preview images folder (development preview only).
    void removePreviewImages() const;

private:
    void removeOrphanImages() const;

    QString m_folder;
    QString m_previewImagesFolder;
    QList<ClipboardEntry> m_entries;
    int m_maxItems = 40;
};
