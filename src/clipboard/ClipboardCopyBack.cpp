// Copying history entries back to the clipboard (LiveClipboardManager).
#include "clipboard/LiveClipboardManager.h"

#include "clipboard/ClipboardExtras.h"
#include "core/Localization.h"
#include "platform/ImageCodec.h"
#include "platform/Pasteboard.h"
#include "platform/RegularFile.h"

#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>

namespace {
constexpr qint64 kMaxCopiedImageBytes = 256 * 1024 * 1024;  // a stored image; a fifo or device is never read
// Another program copying again and again while an entry is written back: it keeps the clipboard.
constexpr int kWriteAttempts = 3;

LocalizedText copyFailure() {
    return {"Nie udało się skopiować elementu do schowka.", "Failed to copy item to clipboard."};
}
LocalizedText imageCopyFailure() {
    return {"Nie udało się skopiować obrazu do schowka.", "Failed to copy image to clipboard."};
}

// A stored image as the clipboard offers it: its PNG and, when it converts, a TIFF; none when the
// file is missing or no image. Safe off the main thread.
std::optional<PasteboardFormats> imageFormats(const QString& path, const ImageCodec& codec) {
    const QByteArray png = RegularFile::read(path, kMaxCopiedImageBytes).bytes;
    if (png.isEmpty() || !codec.pixelSize(png)) return std::nullopt;
    PasteboardFormats formats{{PasteboardTypes::png, png}};
    if (const QByteArray tiff = codec.toTiff(png); !tiff.isEmpty()) formats.append({PasteboardTypes::tiff, tiff});
    return formats;
}
}  // namespace

bool LiveClipboardManager::finishWrite(bool written, const LocalizedText& failure) {
    // The write's own change is known to the pasteboard and read as this program's: the count is
    // left alone, so a copy another program made right after it is still read and recorded.
    if (!written) {
        setNotice(locDirect(failure.pl, failure.en));
        emit changed();
        return false;
    }
    setNotice(std::nullopt);
    if (m_extras) m_extras->scheduleAutoClear(m_services.pasteboard->changeCount(), false, false);
    emit changed();
    markCurrentChangeSeen();
    return true;
}

void LiveClipboardManager::whenReadsDone(std::function<void()> then) {
    if (!m_observing) return then();  // nothing is read: nothing to wait for
    m_services.pasteboard->sync();
    m_writeWaits.append(std::move(then));
    checkPasteboard();
    answerCatchUps();
}

void LiveClipboardManager::writeBack(PasteboardFormats formats, std::shared_ptr<bool> cancelled, int attempts,
                                     std::function<void(bool written)> done) {
    // Every copy announced before the write is read first: the write takes its owner's place, and
    // a copy it replaced unread would be lost. One that comes between the last read and the write
    // makes the server refuse it (or the count moved before it was made): read, then written again.
    whenReadsDone([this, formats = std::move(formats), cancelled, attempts, done = std::move(done)]() mutable {
        if (*cancelled) return done(false);
        Pasteboard& pasteboard = *m_services.pasteboard;
        if (!m_observing) pasteboard.sync();
        const qint64 expected = m_observing ? m_lastChangeCount : pasteboard.changeCount();
        if (pasteboard.writeUnlessChanged(formats, expected)) return done(true);
        if (attempts <= 1 || pasteboard.changeCount() == expected) return done(false);
        writeBack(std::move(formats), cancelled, attempts - 1, std::move(done));
    });
}

std::optional<PasteboardFormats> LiveClipboardManager::formatsOf(const ClipboardEntry& entry, bool plainText) {
    PasteboardFormats formats;
    if (entry.fileURLs && !plainText) {
        QList<QUrl> urls;
        for (const QString& s : *entry.fileURLs) {
            const QUrl url(s, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile()) urls << url;
        }
        if (urls.isEmpty() || urls.size() != entry.fileURLs->size()) return std::nullopt;
        QByteArray uriList, gnome = "copy";
        for (const QUrl& url : urls) {
            uriList += url.toEncoded() + "\r\n";
            gnome += '\n' + url.toEncoded();
        }
        return PasteboardFormats{{PasteboardTypes::uriList, uriList},
                                 {QStringLiteral("x-special/gnome-copied-files"), gnome}};
    }
    if (entry.isImage && !plainText) {
        auto image = imageFormats(m_store.imagePath(entry.id), *m_services.imageCodec);
        if (!image) {
            setNotice(locDirect("Brakuje oryginalnego obrazu. Schowek systemowy nie został zmieniony.",
                                "Original image is missing. System clipboard was not changed."));
            emit changed();
        }
        return image;
    }
    QString text = entry.text;
    if (entry.fileURLs) {
        QStringList paths;
        for (const QString& s : *entry.fileURLs)
            if (const QUrl url(s, QUrl::StrictMode); url.isValid()) paths << url.toLocalFile();
        text = paths.join('\n');
    }
    formats = {{PasteboardTypes::plainText, text.toUtf8()}};
    if (!plainText) {
        if (entry.rtfData) formats.append({PasteboardTypes::rtf, *entry.rtfData});
        if (entry.htmlData) formats.append({PasteboardTypes::html, *entry.htmlData});
    }
    return formats;
}

void LiveClipboardManager::readWhole(const QUuid& id, QObject* context,
                                     std::function<void(std::optional<ClipboardEntry>)> done) {
    m_store.readWhole(id, context, std::move(done));
}

bool LiveClipboardManager::copyToClipboard(const ClipboardEntry& entry, bool plainText) {
    // Part of the entry is on disk: only copyForHistorySelection reads it (off this thread).
    if (entry.isAbridged && !entry.isImage) return false;
    const auto formats = formatsOf(entry, plainText);
    if (!formats) return false;
    return finishWrite(m_services.pasteboard->write(*formats), copyFailure());
}

void LiveClipboardManager::copyForHistorySelection(const ClipboardEntry& entry, bool plainText,
                                                   std::shared_ptr<bool> cancelled, std::function<void(bool)> done) {
    if (!cancelled) cancelled = std::make_shared<bool>(false);
    auto writeEntry = [this, plainText, cancelled, done](const ClipboardEntry& whole) {
        const auto formats = formatsOf(whole, plainText);
        if (!formats) return done(false);
        writeBack(*formats, cancelled, kWriteAttempts,
                  [this, done](bool written) { done(finishWrite(written, copyFailure())); });
    };
    if (entry.isAbridged && !entry.isImage) {
        // The whole body first, read by the history's writer; the clipboard is written only if
        // nothing else was copied meanwhile.
        const qint64 countBefore = m_services.pasteboard->changeCount();
        m_store.readWhole(
            entry.id, this, [this, cancelled, countBefore, done, writeEntry](std::optional<ClipboardEntry> whole) {
                if (*cancelled) return done(false);
                if (!whole || whole->isAbridged) {
                    setNotice(
                        locDirect("Nie można odczytać elementu z historii. Schowek systemowy nie został zmieniony.",
                                  "Unable to read the item from history. System clipboard was not changed."));
                    emit changed();
                    return done(false);
                }
                if (m_services.pasteboard->changeCount() != countBefore) {
                    setNotice(locDirect("Schowek zmienił się podczas odczytu elementu. Nie nadpisano nowej zawartości.",
                                        "Clipboard changed while reading the item. New content was not overwritten."));
                    emit changed();
                    return done(false);
                }
                writeEntry(*whole);
            });
        return;
    }
    if (!entry.isImage) {
        if (*cancelled) return done(false);
        writeEntry(entry);
        return;
    }
    if (plainText) {
        done(false);
        return;
    }
    const QString path = m_store.imagePath(entry.id);
    const qint64 countBefore = m_services.pasteboard->changeCount();
    const ImageCodec* codec = m_services.imageCodec;
    using Loaded = std::optional<PasteboardFormats>;
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(
        watcher, &QFutureWatcher<Loaded>::finished, this,
        [this, watcher, cancelled, countBefore, done = std::move(done)] {
            watcher->deleteLater();
            const Loaded loaded = watcher->result();
            if (*cancelled) return done(false);
            if (m_services.pasteboard->changeCount() != countBefore) {
                setNotice(
                    locDirect("Schowek zmienił się podczas przygotowywania obrazu. Nie nadpisano nowej zawartości.",
                              "Clipboard changed while preparing image. New content was not overwritten."));
                emit changed();
                return done(false);
            }
            if (!loaded) {
                setNotice(locDirect("Nie można odczytać oryginalnego obrazu. Schowek systemowy nie został zmieniony.",
                                    "Unable to read original image. System clipboard was not changed."));
                emit changed();
                return done(false);
            }
            writeBack(*loaded, cancelled, kWriteAttempts,
                      [this, done](bool written) { done(finishWrite(written, imageCopyFailure())); });
        });
    watcher->setFuture(QtConcurrent::run([path, codec]() -> Loaded { return imageFormats(path, *codec); }));
}
