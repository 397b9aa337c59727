#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What a history card, the list's accessibility label and the preview say about an entry, kept
// apart from the drawing so it can be checked on its own. Texts follow the current language.
namespace ClipboardCardContent {

enum class Kind { image, file, link, code, text };

// The first rule that matches: image, file references (an empty list too), a link (the text as
// stored begins with http:// or https://), code, text.
Kind kind(const ClipboardEntry& entry);
// The symbol and the short name of the entry's kind.
QString contentSymbol(const ClipboardEntry& entry);
QString contentLabel(const ClipboardEntry& entry);
// The host of a link entry's trimmed text; none when it does not parse or has no host.
std::optional<QString> linkHost(const ClipboardEntry& entry);

// Title and subtitle of the image and file headers (the subtitle may be empty).
struct Header {
    QString title;
    QString subtitle;
};
Header imageHeader(const ClipboardEntry& entry);
Header fileHeader(const ClipboardEntry& entry);
// Local paths of the file URLs that parse, in order.
QStringList filePaths(const ClipboardEntry& entry);
// The image details shown: size and resolution, each only when known, as (label, value).
QList<QPair<QString, QString>> imageDetails(const ClipboardEntry& entry);

// The footer's application name.
QString sourceName(const ClipboardEntry& entry);
// The entry's age relative to `now`, abbreviated, in pl_PL or en_US.
QString relativeAge(const QDateTime& timestamp, const QDateTime& now);

// What the card shows as the entry's title: a text's first line, a link, the file names, or the
// image's title with its resolution.
QString shownTitle(const ClipboardEntry& entry);
// The name of the entry's menu for assistive technology: its shown title, cut after 40
// characters, so a reader tells which entry the menu acts on.
QString menuName(const ClipboardEntry& entry);

// The row's accessibility label and hint.
QString accessibilityLabel(const ClipboardEntry& entry);
QString accessibilityHint(bool pasteAfterSelection);

// The tool tip of the card menu's Delete: only the history changes, the clipboard keeps its content.
QString deleteToolTip();

// What the preview sheet's text area shows: the file paths one per line, else the text.
QString previewText(const ClipboardEntry& entry);

}  // namespace ClipboardCardContent
