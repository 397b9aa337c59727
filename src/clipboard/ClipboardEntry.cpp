/*
 * Implements a history entry: its tests and display strings, its JSON form, the key that
 * identifies its content, and the shortened copy kept in the list. The key is a truncated hash
 * over the text with its rich text, or over an image's fingerprint. Shortening goes through
 * isLong, which decides by the same held length that abridged then cuts to. An abridged entry no
 * longer has its full content, so whatever depends on the whole, such as the key and the code
 * test, has to be worked out before the cut.
 */
#include "clipboard/ClipboardEntry.h"

#include "core/JsonCoding.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>
#include <cstring>
#include <tuple>
#include <charconv>

namespace {

// Locale-independent fixed notation: the sizes always use a full stop.
QString fixedDecimal(double value, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    // The range covers line feed, vertical tab, form feed and carriage return; the others are next
    // line, line separator and paragraph separator.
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
    // The markers may lie beyond the text an abridged entry keeps, so the answer stored by
    // abridged() is used.
    if (isAbridged) return abridgedCode;
    static const char* const markers[] = {"{", "}", "import ", "const ", "def ", "func "};
    const QString whole = text;
    for (const char* marker : markers)
        if (whole.contains(QLatin1String(marker))) return true;
    return false;
}

bool ClipboardEntry::matchesSearch(const QString& query) const {
    if (query.isEmpty()) return true;
    // Only the text held is searched, so an abridged entry matches on its beginning alone.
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
    // Kilobytes are rounded to whole numbers: 1536 bytes is 1.5 and shows as "2 KB". Megabytes
    // keep one decimal, so 1572864 bytes shows as "1.5 MB".
    if (size < 1024 * 1024) return fixedDecimal(double(size) / 1024.0, 0) + QStringLiteral(" KB");
    return fixedDecimal(double(size) / 1048576.0, 1) + QStringLiteral(" MB");
}

std::optional<QString> ClipboardEntry::resolutionString() const {
    // Both sides must be known and positive, otherwise there is no resolution to show.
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
        // The cut is noted at the 100th character but used only once a 101st turns up, so a text
        // of exactly 100 characters is returned whole, without dots.
        if (++count == limit) cut = pos;
        if (count > limit) return trimmed.left(cut) + QStringLiteral("...");
    }
    return trimmed;
}

int ClipboardEntry::lineCount() const {
    // Starts at one, so an empty text counts as one line and a final line break adds another.
    // "a\nb" gives 2.
    int lines = 1;
    for (QChar c : text.toString())
        if (isLineBreak(c)) ++lines;
    return lines;
}

QJsonObject ClipboardEntry::toJson() const {
    using namespace JsonCoding;
    // The content key and the abridged state are not written. An abridged entry saved this way
    // would read back as a whole one with its text cut short, so the whole entry is the one to
    // save.
    QJsonObject o{
        {QStringLiteral("id"), uuidToJson(id)},
        {QStringLiteral("text"), text.toString()},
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
    // The reader is asked once, at the end, whether the fields could be read; until then the entry
    // may be partly filled and must not be used. The content key stays null here and has to be
    // computed by whoever needs it.
    RecordReader in(object);
    ClipboardEntry e;
    in.required(QStringLiteral("id"), e.id, readUuid);
    QString text;
    in.required(QStringLiteral("text"), text, readString);
    e.text = std::move(text);
    in.required(QStringLiteral("timestamp"), e.timestamp, readDate);
    in.orDefault(QStringLiteral("isPinned"), e.isPinned, readBool, false);
    in.optional(QStringLiteral("sourceApp"), e.sourceApp, readString);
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
    if (!in.ok()) return std::nullopt;
    return e;
}

QByteArray ClipboardContentKey::toBytes() const {
    // A null key becomes an empty array rather than sixteen zero bytes; fromBytes turns that back
    // into a null key, as it does any length other than 16.
    if (isNull()) return {};
    QByteArray bytes(16, Qt::Uninitialized);
    // The halves are copied in the machine's own byte order, and fromBytes reads them the same
    // way.
    std::memcpy(bytes.data(), &high, 8);
    std::memcpy(bytes.data() + 8, &low, 8);
    return bytes;
}

ClipboardContentKey ClipboardContentKey::fromBytes(QByteArrayView bytes) {
    ClipboardContentKey key;
    if (bytes.size() != 16) return key;
    std::memcpy(&key.high, bytes.data(), 8);
    std::memcpy(&key.low, bytes.data() + 8, 8);
    return key;
}

size_t qHash(const ClipboardContentKey& key, size_t seed) { return qHashMulti(seed, key.high, key.low); }

ClipboardContentKey ClipboardEntry::computeContentKey() const {
    // Files get the null key, so they are never matched by content.
    if (fileURLs) return {};
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    // Each part is tagged with its kind and length, so no two different contents read the same.
    auto add = [&](char tag, QByteArrayView bytes) {
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(&tag, 1));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    };
    if (isImage) {
        // Without a fingerprint nothing identifies the image, and a null key keeps two such images
        // from passing as equal.
        if (!imageFingerprint) return {};
        add('i', imageFingerprint->toUtf8());
    } else {
        const QString whole = text;
        // The text is hashed as its UTF-16 units, two bytes each, which avoids an encoding step.
        add('t', QByteArrayView(reinterpret_cast<const char*>(whole.constData()), whole.size() * 2));
        if (rtfData) add('r', *rtfData);
        if (htmlData) add('h', *htmlData);
    }
    // The first 16 of the hash's 32 bytes fill the key's two 64-bit halves.
    return ClipboardContentKey::fromBytes(hash.resultView().first(16));
}

namespace {
constexpr qsizetype kLeadingSpaceHeld = 4096;
constexpr qsizetype kRichBytesHeld = 512;

// How many UTF-16 units of the text the list keeps: the leading white space, counted up to 4096,
// plus 256. A text starting with 10 spaces keeps 266. The result can exceed the text's size, which
// callers must allow for.
qsizetype heldLength(const QString& text) {
    qsizetype lead = 0;
    while (lead < text.size() && lead < kLeadingSpaceHeld && text.at(lead).isSpace()) ++lead;
    qsizetype length = lead + ClipboardEntry::kHeldCharacters;
    // Never half of a surrogate pair.
    if (length < text.size() && text.at(length - 1).isHighSurrogate()) --length;
    return length;
}
}  // namespace

bool ClipboardEntry::isLong() const {
    if (isAbridged) return true;
    if (thumbnailData) return true;
    // The two rich forms count together: 300 and 212 bytes make 512 and stay whole, one byte more
    // makes the entry long.
    if (rtfData.value_or(QByteArray()).size() + htmlData.value_or(QByteArray()).size() > kRichBytesHeld) return true;
    const QString whole = text;
    return whole.size() > heldLength(whole);
}

ClipboardEntry ClipboardEntry::abridged() const {
    if (isAbridged || !isLong()) return *this;
    // The copy brings the content key along, so the shortened entry still matches by its whole
    // content. Computing the key again from it would give a different result once text or rich
    // text is gone.
    ClipboardEntry held = *this;
    held.abridgedCode = isCodeSnippet();
    held.isAbridged = true;
    const QString whole = text;
    // left() returns the whole text when the length exceeds it, as happens when only the rich text
    // or thumbnail made the entry long.
    held.text = whole.left(heldLength(whole));
    held.rtfData.reset();
    held.htmlData.reset();
    held.thumbnailData.reset();
    return held;
}

bool ClipboardEntry::operator==(const ClipboardEntry& o) const {
    // Ties references to the fields, so nothing is copied to compare. A field added to the entry
    // must be added here too, or differences in it go unnoticed.
    auto fields = [](const ClipboardEntry& e) {
        return std::tie(e.id, e.text, e.timestamp, e.isPinned, e.sourceApp, e.sourceDesktopId, e.sourceWindowTitle,
                        e.fileURLs, e.rtfData, e.htmlData, e.imageFingerprint, e.isImage, e.imageWidth, e.imageHeight,
                        e.byteSize, e.thumbnailData, e.isAbridged, e.abridgedCode);
    };
    return fields(*this) == fields(o);
}
