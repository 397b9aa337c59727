/*
 * Turns one clipboard read into the facts the history works from. The digest and file URLs are
 * filled in for every content; a text entry follows only when the plain text is present, within
 * the size limit and not blank. A link that gets cleaned replaces the copied text before the
 * entry's content key is computed, so the key matches what is recorded. Facts already attached to
 * the content are reused instead of being made again.
 */
#include "clipboard/ClipboardCopyFacts.h"

#include "clipboard/URLTrackingCleaner.h"
#include "platform/Pasteboard.h"

#include <QCryptographicHash>
#include <QUrl>

namespace {

// The file URLs of a text/uri-list, as absolute URL strings; none when any line is not a file.
QStringList fileUrlsOf(const QByteArray& uriList) {
    QStringList urls;
    for (const QByteArray& raw : uriList.split('\n')) {
        // Trimming also removes the carriage return that a CRLF-separated list leaves at the end
        // of each line.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) urls << url.toString(QUrl::FullyEncoded);
    }
    return urls;
}

// Tells the contents one owner offered apart: every type with its bytes, each tagged with its
// length.
QByteArray digestOf(const PasteboardContent& content) {
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    auto add = [&](QByteArrayView bytes) {
        // Without the lengths, type "ab" with bytes "c" would feed the hash the same bytes as type
        // "a" with "bc".
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    };
    for (const QString& type : content.types) {
        add(type.toUtf8());
        add(content.data.value(type));
        // Marks an oversized type, so it hashes differently from one with the same bytes that is
        // not oversized.
        add(content.oversized.contains(type) ? "+" : "");
    }
    return hash.result();
}

}  // namespace

bool ClipboardCopyFacts::isTooLargeText(const PasteboardContent& content) {
    // The limit itself is still accepted: 5,000,000 bytes pass, 5,000,001 do not.
    return content.oversized.contains(PasteboardTypes::plainText) ||
           content.data.value(PasteboardTypes::plainText).size() > kMaxTextBytes;
}

ClipboardCopyFacts ClipboardCopyFacts::of(const PasteboardContent& content, bool cleanLinks) {
    ClipboardCopyFacts facts;
    facts.digest = digestOf(content);
    facts.fileUrls = fileUrlsOf(content.data.value(PasteboardTypes::uriList));
    if (isTooLargeText(content) || !content.data.contains(PasteboardTypes::plainText)) return facts;
    QString text = QString::fromUtf8(content.data.value(PasteboardTypes::plainText));
    if (text.trimmed().isEmpty()) return facts;
    if (cleanLinks) facts.cleanedLink = URLTrackingCleaner::clean(text);
    std::optional<QByteArray> rtf, html;
    // The rich text is left out for a cleaned link, since it was copied along with the uncleaned
    // one.
    if (facts.cleanedLink) {
        text = *facts.cleanedLink;
    } else {
        auto take = [&](const QString& type) -> std::optional<QByteArray> {
            if (!content.data.contains(type)) return std::nullopt;
            const QByteArray b = content.data.value(type);
            // Rich text over the limit is dropped by itself; the entry is still made from its
            // plain text.
            return b.size() <= kMaxTextBytes ? std::optional<QByteArray>(b) : std::nullopt;
        };
        rtf = take(PasteboardTypes::rtf);
        html = take(PasteboardTypes::html);
    }
    ClipboardEntry entry;
    entry.text = text;
    entry.rtfData = rtf;
    entry.htmlData = html;
    entry.contentKey = entry.computeContentKey();
    facts.textEntry = std::move(entry);
    return facts;
}

ClipboardCopyFacts ClipboardCopyFacts::ofRead(const PasteboardContent& content, bool cleanLinks) {
    // The pointer form of any_cast gives null instead of throwing when nothing, or another type,
    // is held. Facts found here are returned as made, so cleanLinks matters only for the fallback.
    if (const auto* made = std::any_cast<ClipboardCopyFacts>(&content.prepared)) return *made;
    return of(content, cleanLinks);
}
