/*
 * Derives the titles, labels, symbols and ages shown for a clipboard entry from its fields,
 * keeping no state between calls. kind() sorts the entry, and contentSymbol, contentLabel and
 * shownTitle each switch on its answer; menuName and accessibilityLabel build on those results.
 * File entries pass through parsedUrls and pathOf, which turn stored strings into names and paths.
 * The wording follows the interface language at the time of the call, so a text kept by a caller
 * does not change with it.
 */
#include "clipboard/ClipboardCardContent.h"

#include "core/Localization.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <cstdlib>
#include <QUrl>

namespace ClipboardCardContent {

namespace {

// Strings that strict parsing rejects are left out, so the result can be shorter than fileURLs and
// its positions need not match. An entry without file URLs gives an empty list.
QList<QUrl> parsedUrls(const ClipboardEntry& entry) {
    QList<QUrl> out;
    for (const QString& text : entry.fileURLs.value_or(QStringList())) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) out << url;
    }
    return out;
}

// toLocalFile() returns an empty string for a URL that is not a file URL, so such a URL is shown
// by its path part instead.
QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

}  // namespace

// The order settles entries that fit several kinds: an image that also carries file URLs is an
// image. Kind::file is returned only when fileURLs holds a value, which contentLabel relies on
// when it dereferences it.
Kind kind(const ClipboardEntry& entry) {
    if (entry.isImage) return Kind::image;
    if (entry.fileURLs) return Kind::file;
    if (entry.isURL()) return Kind::link;
    if (entry.isCodeSnippet()) return Kind::code;
    return Kind::text;
}

QString contentSymbol(const ClipboardEntry& entry) {
    switch (kind(entry)) {
    case Kind::image: return QStringLiteral("photo");
    case Kind::file: return QStringLiteral("doc");
    case Kind::link: return QStringLiteral("link");
    case Kind::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Kind::text: return QStringLiteral("text.alignleft");
    }
    // Reached only for a value outside the enum. Leaving out a default label lets the compiler
    // warn when a new Kind has no case.
    return {};
}

QString contentLabel(const ClipboardEntry& entry) {
    switch (kind(entry)) {
    case Kind::image: return locDirect("Obraz", "Image");
    // Counts the stored strings, including those that do not parse as URLs.
    case Kind::file: return locDirect("Pliki: ", "Files: ") + QString::number(entry.fileURLs->size());
    case Kind::link: return linkHost(entry).value_or(QStringLiteral("Link"));
    case Kind::code: return locDirect("Fragment kodu", "Code snippet");
    case Kind::text: return locDirect("Tekst", "Text");
    }
    return {};
}

std::optional<QString> linkHost(const ClipboardEntry& entry) {
    QString text = entry.text.trimmed();
    // The beginning of a long link may end inside its path: only the part up to the path is read.
    if (entry.isAbridged)
        if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0)
            for (qsizetype i = scheme + 3; i < text.size(); ++i)
                if (text.at(i) == QLatin1Char('/') || text.at(i) == QLatin1Char('?') || text.at(i) == QLatin1Char('#')) {
                    // The scan started after the ://, so its slashes are not taken for the path
                    // and i is the first delimiter behind the host. Without the cut, a link
                    // abridged in the middle of a percent escape, ending in %2 for example, would
                    // fail the strict parse and lose its host.
                    text.truncate(i);
                    break;
                }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url.host();
}

Header imageHeader(const ClipboardEntry& entry) {
    return {locDirect("Skopiowany obraz", "Copied image"),
            entry.sourceApp ? locDirect("Zrzut lub obraz", "Screenshot or image")
                            : locDirect("Nieznane źródło", "Unknown source")};
}

// The title comes from the URLs that parse, the subtitle from the number of stored strings. Three
// strings of which one fails give two names and a count of 3. A single file shows its folder
// instead, /home/a for /home/a/b.txt, or nothing when it does not parse; an empty list gives an
// empty title and a count of 0.
Header fileHeader(const ClipboardEntry& entry) {
    const QStringList strings = entry.fileURLs.value_or(QStringList());
    const QList<QUrl> urls = parsedUrls(entry);
    QStringList names;
    for (const QUrl& url : urls) names << url.fileName();
    QString subtitle;
    if (strings.size() == 1) {
        if (!urls.isEmpty()) subtitle = QFileInfo(pathOf(urls.first())).path();
    } else {
        subtitle = locDirect("Elementy: ", "Items: ") + QString::number(strings.size());
    }
    return {names.join(QStringLiteral(", ")), subtitle};
}

QStringList filePaths(const ClipboardEntry& entry) {
    QStringList out;
    for (const QUrl& url : parsedUrls(entry)) out << pathOf(url);
    return out;
}

QList<QPair<QString, QString>> imageDetails(const ClipboardEntry& entry) {
    QList<QPair<QString, QString>> out;
    if (const auto size = entry.formattedByteSize()) out.append({locDirect("Rozmiar", "Size"), *size});
    if (const auto resolution = entry.resolutionString())
        out.append({locDirect("Rozdzielczość", "Resolution"), *resolution});
    return out;
}

QString sourceName(const ClipboardEntry& entry) {
    return entry.sourceApp.value_or(locDirect("Nieznana aplikacja", "Unknown app"));
}

// Ages under 24 hours are measured in elapsed seconds, longer ones in local calendar days. From
// Monday 23:00 to Wednesday 01:00 only 26 hours pass, yet two dates lie between them, so the
// answer is 2 days and not yesterday.
QString relativeAge(const QDateTime& timestamp, const QDateTime& now) {
    // Positive for a past timestamp; a negative value selects the future wording. An invalid date
    // makes secsTo() return 0, which reads as now.
    const qint64 seconds = timestamp.secsTo(now);
    const bool polish = LocalizationManager::shared().isPolish();
    const bool future = seconds < 0;
    const qint64 s = std::abs(seconds);
    auto phrase = [&](qint64 n, const QString& plUnit, const QString& enUnit) {
        if (polish) return future ? QStringLiteral("za %1 %2").arg(n).arg(plUnit)
                                  : QStringLiteral("%1 %2 temu").arg(n).arg(plUnit);
        return future ? QStringLiteral("in %1 %2").arg(n).arg(enUnit) : QStringLiteral("%1 %2 ago").arg(n).arg(enUnit);
    };
    if (s < 1) return polish ? QStringLiteral("teraz") : QStringLiteral("now");
    if (s < 60) return phrase(s, QStringLiteral("s"), QStringLiteral("sec."));
    // Integer division rounds down, here and for hours: 119 seconds is 1 min. and 7199 seconds is
    // 1 hr.
    if (s < 3600) return phrase(s / 60, QStringLiteral("min"), QStringLiteral("min."));
    if (s < 86400) return phrase(s / 3600, QStringLiteral("godz."), QStringLiteral("hr."));
    const qint64 days = timestamp.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days == 1) return polish ? QStringLiteral("wczoraj") : QStringLiteral("yesterday");
    if (days == -1) return polish ? QStringLiteral("jutro") : QStringLiteral("tomorrow");
    const qint64 d = std::abs(days);
    if (d < 7) return phrase(d, d == 1 ? QStringLiteral("dzień") : QStringLiteral("dni"), d == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    // Weeks of 7, months of 30 and years of 365 days are rounded down too: 13 days is 1 wk., 364
    // days is 12 mo. and 729 days is 1 yr.
    if (d < 30) return phrase(d / 7, QStringLiteral("tyg."), QStringLiteral("wk."));
    if (d < 365) return phrase(d / 30, QStringLiteral("mies."), QStringLiteral("mo."));
    return phrase(d / 365, QStringLiteral("r."), QStringLiteral("yr."));
}

QString accessibilityLabel(const ClipboardEntry& entry) {
    return contentLabel(entry) + QStringLiteral(", ") + entry.preview();
}

QString shownTitle(const ClipboardEntry& entry) {
    switch (kind(entry)) {
    case Kind::image: {
        const std::optional<QString> resolution = entry.resolutionString();
        return imageHeader(entry).title + (resolution ? QStringLiteral(", ") + *resolution : QString());
    }
    case Kind::file: return fileHeader(entry).title;
    case Kind::link:
    case Kind::code:
    case Kind::text: {
        const QString text = entry.text.trimmed();
        // Without a line break indexOf() gives -1, and left(-1) returns the whole string. Trimming
        // comes first so that leading blank lines do not produce an empty title; simplified() then
        // folds tabs and repeated spaces into single ones.
        return text.left(text.indexOf(QLatin1Char('\n'))).simplified();
    }
    }
    return {};
}

QString menuName(const ClipboardEntry& entry) {
    // Counted in user-perceived characters, so an emoji or accent is never cut in half; the
    // ellipsis is the 40th.
    constexpr int limit = 40;
    QString title = shownTitle(entry);
    // Text of nothing but whitespace, or files of which none parses, has no title; the kind's
    // label keeps the menu from being nameless.
    if (title.isEmpty()) title = contentLabel(entry);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    int count = 0;
    qsizetype cut = 0;
    for (qsizetype pos = graphemes.toNextBoundary(); pos != -1; pos = graphemes.toNextBoundary()) {
        // Remembers where the 39th character ends, in case an ellipsis has to follow it.
        if (++count == limit - 1) cut = pos;
        // Only a 41st character proves the title too long: 40 characters stay whole, 41 become 39
        // and the ellipsis. The loop must end here, since the boundaries belong to the uncut
        // title.
        if (count > limit) {
            title = title.left(cut) + QChar(0x2026);
            break;
        }
    }
    return locDirect("Menu wpisu „%1”", "Menu of “%1”").arg(title);
}

QString accessibilityHint(bool pasteAfterSelection) {
    return pasteAfterSelection ? locDirect("Wkleja do poprzedniej aplikacji", "Pastes to previous app")
                               : locDirect("Kopiuje do schowka", "Copies to clipboard");
}

QString previewText(const ClipboardEntry& entry) {
    // Tests fileURLs directly rather than kind(), so a present but empty list gives an empty
    // preview and not the entry's text.
    if (entry.fileURLs) return filePaths(entry).join(QLatin1Char('\n'));
    return entry.text;
}

QString deleteToolTip() {
    // As in other clipboard managers; the copy is not recorded again until an application copies it anew.
    return locDirect(
        "Usuwa wpis z historii. Schowek systemowy zachowuje swoją zawartość, a ta kopia nie "
        "wróci do historii, dopóki aplikacja nie skopiuje jej ponownie.",
        "Removes the entry from the history. The system clipboard keeps its content, and this "
        "copy does not come back until an application copies it again.");
}

}  // namespace ClipboardCardContent
