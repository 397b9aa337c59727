/*
 * Answers questions about one clipboard entry, such as whether it matches a search or how its size
 * and text are shown, and converts the entry to and from JSON. The queries compute their answer
 * from the fields on each call and change nothing. toJson() and fromJson() use the same key names,
 * so a key changed in one must be changed in the other or its value is lost on reading.
 */
#include "core/ClipboardEntry.h"

#include "core/JsonCoding.h"

#include <QTextBoundaryFinder>
#include <charconv>

namespace {

// Locale-independent fixed notation: the sizes always use a full stop.
QString fixedDecimal(double value, int precision) {
    char buffer[64];
    // to_chars writes no terminating null, so the length comes from the end pointer. 64 bytes are
    // ample: the largest qint64 size in megabytes has 13 digits before the point.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    // Line feed through carriage return, next line, and the line and paragraph separators. Each
    // counts alone, so "\r\n" is two breaks.
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool containsIgnoringCase(const std::optional<QString>& field, const QString& query) {
    return field && field->contains(query, Qt::CaseInsensitive);
}

} // namespace

bool ClipboardEntry::isURL() const {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool ClipboardEntry::isCodeSnippet() const {
    static const char* const markers[] = {"{", "}", "import ", "const ", "def ", "func "};
    // Matched anywhere in the text, case included; the trailing space keeps "important" from
    // counting as "import ".
    for (const char* marker : markers)
        if (text.contains(QLatin1String(marker))) return true;
    return false;
}

bool ClipboardEntry::matchesSearch(const QString& query) const {
    if (query.isEmpty()) return true;
    // The query is looked for as one piece within a single field: it is not split into words, and
    // an unset field matches nothing.
    if (text.contains(query, Qt::CaseInsensitive) || containsIgnoringCase(sourceApp, query)
        || containsIgnoringCase(sourceDesktopId, query) || containsIgnoringCase(sourceWindowTitle, query))
        return true;
    if (fileURLs)
        for (const QString& url : *fileURLs)
            if (url.contains(query, Qt::CaseInsensitive)) return true;
    return false;
}

std::optional<QString> ClipboardEntry::formattedByteSize() const {
    if (!byteSize || *byteSize < 1) return std::nullopt;
    const qint64 size = *byteSize;
    if (size < 1024) return QString::number(size) + QStringLiteral(" B");
    // Rounded to whole kilobytes: 1536 bytes is 1.5 and shows as "2 KB", and 1048575 bytes, one
    // short of a megabyte, shows as "1024 KB".
    if (size < 1024 * 1024) return fixedDecimal(double(size) / 1024.0, 0) + QStringLiteral(" KB");
    return fixedDecimal(double(size) / 1048576.0, 1) + QStringLiteral(" MB");
}

std::optional<QString> ClipboardEntry::resolutionString() const {
    // Both sides must be set and positive; one alone gives no text.
    if (!imageWidth || !imageHeight || *imageWidth <= 0 || *imageHeight <= 0) return std::nullopt;
    return QString::number(*imageWidth) + QStringLiteral(" \u00D7 ") + QString::number(*imageHeight)
        + QStringLiteral(" px");
}

QString ClipboardEntry::preview() const {
    // Counted in user-perceived characters, so an emoji or accent is never cut in half.
    constexpr int limit = 100;
    const QString trimmed = text.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    qsizetype cut = 0;
    for (qsizetype pos = graphemes.toNextBoundary(); pos != -1; pos = graphemes.toNextBoundary()) {
        // Remembers where the 100th character ends, but the cut is made only when a 101st turns
        // up: a text of exactly 100 is returned whole, without dots.
        if (++count == limit) cut = pos;
        if (count > limit) return trimmed.left(cut) + QStringLiteral("...");
    }
    return trimmed;
}

int ClipboardEntry::lineCount() const {
    // Starts at one, so an empty text has one line and "a\n" has two.
    int lines = 1;
    for (QChar c : text)
        if (isLineBreak(c)) ++lines;
    return lines;
}

QJsonObject ClipboardEntry::toJson() const {
    using namespace JsonCoding;
    QJsonObject o{
        {QStringLiteral("id"), uuidToJson(id)},
        {QStringLiteral("text"), text},
        {QStringLiteral("timestamp"), dateToJson(timestamp)},
        {QStringLiteral("isPinned"), isPinned},
        {QStringLiteral("isImage"), isImage},
    };
    insertIfSet(o, QStringLiteral("sourceApp"), sourceApp);
    // The desktop-file id keeps the field's stored name.
    insertIfSet(o, QStringLiteral("sourceBundleID"), sourceDesktopId);
    insertIfSet(o, QStringLiteral("sourceWindowTitle"), sourceWindowTitle);
    insertIfSet(o, QStringLiteral("fileURLs"), fileURLs, stringListToJson);
    insertIfSet(o, QStringLiteral("rtfData"), rtfData, dataToJson);
    insertIfSet(o, QStringLiteral("htmlData"), htmlData, dataToJson);
    insertIfSet(o, QStringLiteral("imageFingerprint"), imageFingerprint);
    insertIfSet(o, QStringLiteral("imageWidth"), imageWidth);
    insertIfSet(o, QStringLiteral("imageHeight"), imageHeight);
    insertIfSet(o, QStringLiteral("byteSize"), byteSize);
    insertIfSet(o, QStringLiteral("thumbnailData"), thumbnailData, dataToJson);
    return o;
}

std::optional<ClipboardEntry> ClipboardEntry::fromJson(const QJsonObject& object) {
    using namespace JsonCoding;
    RecordReader in(object);
    ClipboardEntry e;
    in.required(QStringLiteral("id"), e.id, readUuid);
    in.required(QStringLiteral("text"), e.text, readString);
    in.required(QStringLiteral("timestamp"), e.timestamp, readDate);
    in.orDefault(QStringLiteral("isPinned"), e.isPinned, readBool, false);
    in.optional(QStringLiteral("sourceApp"), e.sourceApp, readString);
    // The same stored key that toJson() writes for the desktop-file id.
    in.optional(QStringLiteral("sourceBundleID"), e.sourceDesktopId, readString);
    in.optional(QStringLiteral("sourceWindowTitle"), e.sourceWindowTitle, readString);
    in.optional(QStringLiteral("fileURLs"), e.fileURLs, readStringList);
    in.optional(QStringLiteral("rtfData"), e.rtfData, readData);
    in.optional(QStringLiteral("htmlData"), e.htmlData, readData);
    in.optional(QStringLiteral("imageFingerprint"), e.imageFingerprint, readString);
    in.orDefault(QStringLiteral("isImage"), e.isImage, readBool, false);
    in.optional(QStringLiteral("imageWidth"), e.imageWidth, readInt64);
    in.optional(QStringLiteral("imageHeight"), e.imageHeight, readInt64);
    in.optional(QStringLiteral("byteSize"), e.byteSize, readInt64);
    in.optional(QStringLiteral("thumbnailData"), e.thumbnailData, readData);
    // Checked once after all the reads: a single failed one drops the whole record, so a
    // half-filled entry is never returned.
    if (!in.ok()) return std::nullopt;
    return e;
}
