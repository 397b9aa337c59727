#pragma once

#include "clipboard/ClipboardExtras.h"
#include "clipboard/ClipboardHistoryStore.h"
#include "clipboard/ClipboardManager.h"
#include "core/LocalizedText.h"
#include "platform/DesktopWindows.h"
#include "platform/Pasteboard.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

class Defaults;
class ImageCodec;

// The clipboard history engine: reads the pasteboard on each change it reports (or, where it
// cannot report them, when a poll every 0.35 s sees the change count move) without blocking, records text, files and images under the ignore and sensitivity
// rules, keeps the history on disk and writes entries back.
class LiveClipboardManager : public ClipboardManager {
    Q_OBJECT
public:
    struct Services {
        Pasteboard* pasteboard = nullptr;
        ImageCodec* imageCodec = nullptr;
        DesktopWindows* windows = nullptr;  // may be absent: no source, nothing counts as ours
        Defaults* defaults = nullptr;
        QString folder;                     // where clipboard.sqlite and Images/ live
        QString temporaryFolder;            // parent of the development preview's images
    };

    LiveClipboardManager(Services services, int maxItems, bool isDevelopmentPreview,
                         bool startImmediately, QObject* parent = nullptr);
    ~LiveClipboardManager() override;

    void configure(bool enabled, int maxItems) override;
    void cleanupPreviewStorage() override;
    void registerShortcut() override;

    QList<ClipboardEntry> history() const override { return m_store.entries(); }
    std::optional<QString> storageNotice() const override;
    bool isRecording() const override { return m_recordingEnabled; }
    void dismissStorageNotice() override;
    QStringList blockedDesktopIds() const override { return m_blockedDesktopIds; }
    void setBlockedDesktopIds(const QStringList& ids) override;
    bool pasteAfterSelection() const override { return m_pasteAfterSelection; }
    void setPasteAfterSelection(bool value) override;
    VaneShortcut shortcut() const override { return m_shortcut; }
    void setShortcut(const VaneShortcut& shortcut) override;
    std::optional<QString> shortcutError() const override { return currentText(m_shortcutError); }

    void refreshObservation() override;
    void markCurrentChangeSeen() override;
    bool isSensitive(const PasteboardContent& content) const override;
    void setExtras(ClipboardExtras* extras) override { m_extras = extras; }

    void togglePin(const QUuid& id) override;
    void removeEntry(const QUuid& id) override;
    void clearAllUnpinned() override;
    void updateMaxItems(int n) override;
    void searchHistory(const QString& query, QObject* context, SearchFound found) override;
    QString imagesDirectory() const override { return m_store.imagesDirectory(); }

    void readWhole(const QUuid& id, QObject* context,
                   std::function<void(std::optional<ClipboardEntry>)> done) override;
    bool copyToClipboard(const ClipboardEntry& entry, bool plainText) override;
    void copyForHistorySelection(const ClipboardEntry& entry, bool plainText, std::shared_ptr<bool> cancelled,
                                 std::function<void(bool)> done) override;

    void start();
    void stop();
    // Watching the pasteboard, by its change reports or by polling.
    bool isObserving() const { return m_observing; }
    bool isPolling() const { return m_timer.isActive(); }
    // Reads the pasteboard when its count moved; change reports and the poll call it.
    void checkPasteboard();
    // Reads or image work under way (tests wait for them).
    bool isBusy() const { return m_loading || m_readPending || m_imageJobs > 0; }
    // The history's storage (tests wait for its writer and read what it stored).
    ClipboardHistoryStore& historyStore() { return m_store; }

    static QStringList defaultBlockedDesktopIds();
    // Whether a copy from `window` is not recorded because an entry of `ignored` names it.
    static bool isIgnoredSource(const QStringList& ignored, const DesktopWindow& window);
    // The types a capture reads.
    static QStringList wantedTypes();

private:
    // The clipboard as last read: its owner (0: none or this program), the digest of what it
    // offered and the content key of the text entry it makes; the file list and, once its image
    // work has run, the fingerprint of the image entry it makes.
    struct OnClipboard {
        quint32 owner = 0;
        QByteArray digest;
        ClipboardContentKey key;
        QStringList files;
        QString image;
    };
    // Asked through ClipboardManager (the quick panel's opening and choices).
    void catchUp(QObject* context, std::function<void()> done) override;
    bool isReadingCopies() override;
    void afterReads(QObject* context, std::function<void()> done) override;
    bool lastCopyUnread() const override { return m_lastCopyUnread; }
    void handleContent(PasteboardContent content);
    // Records a copy that was not left out.
    void record(const PasteboardContent& content, const std::optional<DesktopWindow>& source);
    void captureFiles(const QStringList& urls, const std::optional<DesktopWindow>& source);
    void captureImage(const PasteboardContent& content, const std::optional<DesktopWindow>& source);
    void captureText(const PasteboardContent& content, const std::optional<DesktopWindow>& source);
    // Links are cleaned in the history.
    bool cleansLinks() const;
    // Announced copies are read and recorded (watching, recording, with a usable history).
    bool readsCopies() const;
    // Runs `done` on `context` once every copy announced is read and recorded; `readAgain` reads
    // the clipboard once more even without a change.
    void waitForReads(QObject* context, std::function<void()> done, bool readAgain);
    // Whether it stored one.
    bool storeHeldTexts();
    void recordHeld();
    std::optional<DesktopWindow> sourceOf(const PasteboardContent& content) const;
    bool hasSensitiveMarker(const PasteboardContent& content) const;
    bool finishWrite(bool written, const LocalizedText& failure);
    // The clipboard content an entry is written back as; none when it cannot be (its notice set).
    std::optional<PasteboardFormats> formatsOf(const ClipboardEntry& entry, bool plainText);
    // Runs `then` once every change the pasteboard announced is read and handled.
    void whenReadsDone(std::function<void()> then);
    // Writes the content once the copies announced before are read, again (after reading it)
    // when another program's copy came between, up to `attempts` times; `done` says whether the
    // server took it. A `cancelled` set before it writes ends it unwritten.
    void writeBack(PasteboardFormats formats, std::shared_ptr<bool> cancelled, int attempts,
                   std::function<void(bool written)> done);
    // Runs the catch-ups asked for once nothing announced is left to read or record.
    void answerCatchUps();
    void insertAtHead(const ClipboardEntry& entry);
    // Whether the entry is what the clipboard holds, whatever its kind.
    bool holdsClipboard(const ClipboardEntry& entry) const;
    // The entry deleted is what the clipboard holds: kept out of the history after a restart too.
    void rememberDeletedCopy();
    // Whether `read` is a copy deleted in an earlier run (forgotten once the clipboard changed).
    bool isDeletedCopy(const OnClipboard& read, bool firstRead);
    void setNotice(std::optional<QString> notice);
    void saveList() { m_store.save(); }

    Services m_services;
    ClipboardHistoryStore m_store;
    QPointer<ClipboardExtras> m_extras;
    QStringList m_blockedDesktopIds;
    bool m_pasteAfterSelection = false;
    VaneShortcut m_shortcut{9, 0x800};
    std::optional<LocalizedText> m_shortcutError;
    bool m_followsManager = false;
    std::optional<QString> m_storageNotice;
    std::optional<QString> m_loadNotice;  // the history could not be read whole: stays until seen
    std::optional<QString> m_offNotice;   // the history is off (its database cannot be used): stays
    bool m_loading = false;
    bool m_newestLoaded = false;  // the newest stored entries are in, the rest may still load
    // Copies read before the list was in; a text among the first of them is stored at once, as
    // `stored`, once the newest stored entries are in to compare it with.
    struct HeldCopy {
        PasteboardContent content;
        std::optional<DesktopWindow> source;
        std::optional<ClipboardEntry> stored;
        bool same = false;  // the same as the newest entry before it: not recorded
    };
    QList<HeldCopy> m_heldWhileLoading;
    bool m_recordingEnabled = true;
    bool m_isDevelopmentPreview = false;
    qint64 m_lastChangeCount = 0;
    qint64 m_handledChangeCount = -1;  // the newest change whose content was handled
    QSet<QByteArray> m_seenSinceChange;  // digests of the contents read at that change
    OnClipboard m_onClipboard;
    bool m_readOnce = false;  // a change was handled in this run
    bool m_readPending = false;
    bool m_lastCopyUnread = false;  // the newest change's read did not end whole
    bool m_readAgain = false;  // the next check reads the clipboard even when its count stands
    QList<std::function<void()>> m_catchUps;  // waiting for the reads and records under way
    QList<std::function<void()>> m_writeWaits;  // writes waiting for the reads under way
    bool m_observing = false;
    int m_imageJobs = 0;
    QTimer m_timer;
};
