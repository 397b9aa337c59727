#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One item of the clipboard history: copied text, image, files or rich text, with where and
// when it was copied.
struct ClipboardEntry {
    QUuid id;
    QString text;
    QDateTime timestamp;
    bool isPinned = false;
    std::optional<QString> sourceApp;
    std::optional<QString> sourceDesktopId;
    std::optional<QString> sourceWindowTitle;
    std::optional<QStringList> fileURLs;
    std::optional<QByteArray> rtfData;
    std::optional<QByteArray> htmlData;
    std::optional<QString> imageFingerprint;
    bool isImage = false;
    std::optional<qint64> imageWidth;  // pixels
    std::optional<qint64> imageHeight; // pixels
    std::optional<qint64> byteSize;
    std::optional<QByteArray> thumbnailData;

    bool isURL() const;         // starts with http:// or https://
    bool isCodeSnippet() const; // holds {, }, "import ", "const ", "def " or "func "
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

    bool operator==(const ClipboardEntry&) const = default;
};
