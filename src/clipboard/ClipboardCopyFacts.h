#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct PasteboardContent;

// What the history needs of one read of the clipboard, made on the reader's thread: hashing the
// types and building a text entry of megabytes would hold the main thread for a quarter second.
struct ClipboardCopyFacts {
    QByteArray digest;                        // every type with its bytes (tells reads apart)
    std::optional<ClipboardEntry> textEntry;  // the entry its text makes (no id, time or source);
                                              // none when too large, blank or without text
    std::optional<QString> cleanedLink;       // its text with tracking parameters removed, when
                                              // links are cleaned and it is such a link
    QStringList fileUrls;                     // the file URLs of its uri-list (none unless all are)

    // The longest text (and rich text) recorded, in bytes.
    static constexpr qsizetype kMaxTextBytes = 5'000'000;
    // Measured before it is decoded: a text of tens of megabytes is refused at no cost.
    static bool isTooLargeText(const PasteboardContent& content);

    // Made from the content; `cleanLinks`: links are cleaned in the history.
    static ClipboardCopyFacts of(const PasteboardContent& content, bool cleanLinks);
    // Those the read made, or made now when it made none.
    static ClipboardCopyFacts ofRead(const PasteboardContent& content, bool cleanLinks);
};
