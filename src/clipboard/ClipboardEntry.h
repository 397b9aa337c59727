#pragma once

#include "clipboard/ClipboardText.h"
#include "core/CompactOptional.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>
#include <optional>

// What an entry's content comes to: equal for the same text with the same rich text, or the same
// image, so a copy is matched with the history without comparing bodies. Null: never matched.
struct ClipboardContentKey {
    quint64 high = 0;
    quint64 low = 0;
    bool isNull() const { return high == 0 && low == 0; }
    bool operator==(const ClipboardContentKey&) const = default;
    QByteArray toBytes() const;
    static ClipboardContentKey fromBytes(QByteArrayView bytes);
};
size_t qHash(const ClipboardContentKey& key, size_t seed = 0);

// One item of the clipboard history: copied text, image, files or rich text, with where and
// when it was copied.
struct ClipboardEntry {
    QUuid id;
    ClipboardText text;  // the list holds it compacted
    QDateTime timestamp;
    // Optional fields are CompactOptional (a string's or list's is one pointer, null when unset):
    // a long history keeps a hundred thousand of these, and most set none of the rarer ones.
    CompactOptional<QString> sourceApp;
    CompactOptional<QString> sourceDesktopId;
    CompactOptional<QString> sourceWindowTitle;
    CompactOptional<QStringList> fileURLs;
    CompactOptional<QByteArray> rtfData;
    CompactOptional<QByteArray> htmlData;
    CompactOptional<QString> imageFingerprint;
    CompactOptional<qint64> imageWidth;  // pixels
    CompactOptional<qint64> imageHeight; // pixels
    CompactOptional<qint64> byteSize;
    CompactOptional<QByteArray> thumbnailData;
    ClipboardContentKey contentKey;  // set by the history when it records the entry
    bool isPinned = false;
    bool isImage = false;
    // The history's list holds long entries in part: the beginning of the text (enough for a
    // card), no rich text and no thumbnail; the whole entry stays on disk and is read when needed.
    bool isAbridged = false;
    bool abridgedCode = false;  // abridged: whether the whole text looked like code

    // Characters of text an abridged entry keeps past its leading white space.
    static constexpr qsizetype kHeldCharacters = 256;
    // The key of a text entry (text with its rich text) or of an image (its fingerprint); null for
    // files.
    ClipboardContentKey computeContentKey() const;
    // Whether the list holds this entry in part (abridged()) rather than whole.
    bool isLong() const;
    // For a long entry its beginning, as described at isAbridged (the list holds it compacted).
    ClipboardEntry abridged() const;

    bool isURL() const;         // starts with http:// or https://
    bool isCodeSnippet() const; // holds {, }, "import ", "const ", "def " or "func " (abridged: the whole text did)
    // Empty query: true. Otherwise a case-insensitive match in the text, the source fields or a file.
    bool matchesSearch(const QString& query) const;
    std::optional<QString> formattedByteSize() const; // "512 B", "2 KB", "1.5 MB"
    std::optional<QString> resolutionString() const;  // "1920 × 1080 px"
    QString preview() const;                          // trimmed, at most 100 characters and "..."
    int lineCount() const;                            // every line-break character splits

    // id, text, timestamp, isPinned and isImage always; the rest only when set.
    QJsonObject toJson() const;
    // id, text and timestamp are required; the flags default to false; wrong types fail.
    static std::optional<ClipboardEntry> fromJson(const QJsonObject& object);

    // Every field but the content key, which follows from the others.
    bool operator==(const ClipboardEntry& other) const;
};
// Moved by memory copy: a long history's list grows without moving its entries one by one.
Q_DECLARE_TYPEINFO(ClipboardEntry, Q_RELOCATABLE_TYPE);
