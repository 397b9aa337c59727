#pragma once

#include "clipboard/ClipboardHistoryDatabase.h"
#include "clipboard/ClipboardEntry.h"
#include "core/Clock.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// What a deletion leaves behind (its terms in the search index's older segments, the log's page
// images) is wiped once the deletions pause for `quietMs`, or `latestMs` after the first of a burst
// at the latest: a burst of deletions costs one wipe. A clear, ClipboardHistoryStore::flush() and
// the quit wipe at once.
struct ClipboardWipeWait {
    static constexpr qint64 quietMs = 2000;
    static constexpr qint64 latestMs = 10000;
};

// The clipboard history in memory and on disk: the list with its bound, `clipboard.sqlite` (one
// row per entry) and one PNG file per image entry. The list changes at once on the calling
// (main) thread; what changed since the last save goes to the database on the store's one writer
// thread as one transaction, so a copy costs the main thread no disk work. Without a folder
// (development preview) nothing is read or written except the images, which go to the given
// images folder. A database that cannot be used (damaged, locked by another copy, read-only, full)
// turns the history off with a notice and is left as it is.
// With a database the list holds long entries in part (ClipboardEntry::abridged) and its texts
// compacted (ClipboardText); readWhole() reads one whole. Every change of a copy costs the list a fixed amount of work, not a pass over it:
// copies are found by their content key and trimming works from the tail.
class ClipboardHistoryStore {
public:
    // folder: where clipboard.sqlite and Images/ live; empty keeps the list in memory only, with
    // images in `previewImagesFolder`. The wiping after deletions waits on `clock`.
    ClipboardHistoryStore(QString folder, QString previewImagesFolder, std::shared_ptr<Clock> clock = Clock::system());
    // Waits for the writer: a change still queued is stored.
    ~ClipboardHistoryStore();
    ClipboardHistoryStore(const ClipboardHistoryStore&) = delete;
    ClipboardHistoryStore& operator=(const ClipboardHistoryStore&) = delete;

    const QList<ClipboardEntry>& entries() const { return m_entries; }

    int maxItems() const { return m_maxItems; }
    void setMaxItems(int maxItems) { m_maxItems = maxItems; }

    // Whether changes are recorded: false once the database could not be opened or written.
    bool isAvailable() const { return m_available; }

    // The list's changes; none saves by itself. The entry's content key is computed when unset.
    void insertAtHead(const ClipboardEntry& entry);
    // Puts the entry on top in place of the unpinned entries with the same content key, which go
    // (their image files once the removal is stored).
    void insertAtHeadReplacingCopies(const ClipboardEntry& entry);
    // Removes the entries `remove` accepts; their image files go once the removal is stored.
    void removeIf(const std::function<bool(const ClipboardEntry&)>& remove);
    // Keeps at most maxItems unpinned entries; when something was dropped the pinned entries come
    // first. Image files of the dropped entries go once the change is stored.
    void trim();
    // Hands the changes since the last save to the writer as one transaction.
    void save();

    // Opens the database on the writer (importing clipboard.json once) and waits for the list.
    // Bad entries are skipped and an unreadable clipboard.json is moved aside; either, and a
    // database that cannot be used, is reported in the returned notice.
    std::optional<QString> load();
    // The same without waiting: `loaded` runs on `context`'s thread with the notice once the
    // newest entries are under the ones added meanwhile; `restLoaded` once the rest of the list
    // is below them (the list may then be over its bound: trim it).
    void loadInBackground(QObject* context, std::function<void(std::optional<QString>)> loaded,
                          std::function<void()> restLoaded = {});
    // From loadInBackground until its `restLoaded` has run.
    bool isLoading() const { return m_loadingRest; }
    // A copy made while the list loads, stored at once (between two parts of the rest as it is
    // read) on top of the file, in place of the unpinned stored entries with its content key (those
    // the list holds leave it now); the list takes it when insertAtHeadReplacingCopies() is given
    // it once loaded, which stores it on top again, so the copies keep their order whatever
    // changed meanwhile.
    void saveWhileLoading(const ClipboardEntry& entry);
    // The rest of a long list is read this many rows at a time.
    static constexpr int kRestPart = 2000;
    // Runs on the writer after each part of the rest but the last (tests hold the load there).
    std::function<void()> onRestPartRead;
    // Runs on the main thread when a write fails: the history is then off.
    std::function<void(const QString& notice)> onFailure;
    // Run on the writer before each part of the indexing of a long backlog (a history just
    // imported), before the traces of removed entries are wiped and before each step of that
    // (tests hold the writer there).
    std::function<void()> onIndexPart;
    std::function<void()> onWipe;
    std::function<void()> onWipeStep;


    // Ids of the entries that match `query` (ClipboardEntry::matchesSearch), found in the database
    // on the writer and handed to `found` on `context`'s thread in pages: the first `firstPage`
    // in the panel's order (pinned first, then newest first) as soon as they are found, the rest
    // in growing batches, the last with `complete`; together each match once. Without a database
    // the list in memory is searched (one page). A search still running when the next is asked is
    // given up: none of its pages arrives after that.
    using Found = std::function<void(const QList<QUuid>& ids, bool complete)>;
    // A panel's worth and a little more: no card is shorter than 65 px (padding, spacing, footer and
    // a line), so the 640-px panel shows at most nine at once; the rest follows while they are shown.
    static constexpr int kFirstPage = 10;
    void search(const QString& query, QObject* context, Found found, int firstPage = kFirstPage);
    // The whole answer, newest first (waits for the writer).
    QList<QUuid> searchNow(const QString& query);
    // Waits until every change handed to the writer is stored, and the wiping of what removed
    // entries left behind is done.
    void flush();
    // Waits until the writer is through with what was handed to it, its upkeep included, without
    // asking for a wipe that a burst of deletions still waits for.
    void settle();
    // The list as stored (waits for the writer).
    QList<ClipboardEntry> storedEntries();
    // The entry whole, read after the changes handed over before; `done` runs on `context`'s
    // thread, with none when the entry is not in the history (or the history is off).
    void readWhole(const QUuid& id, QObject* context, std::function<void(std::optional<ClipboardEntry>)> done);

    // Created on each access.
    QString imagesDirectory() const;
    QString imagePath(const QUuid& id) const;
    void deleteImageFile(const QUuid& id) const;
    // An image file is written for the entry `id` before the entry joins the list: until
    // imageWriteDone() (called once the entry was inserted and saved, or given up), a load's sweep
    // of unnamed image files leaves it.
    void imageWriteStarting(const QUuid& id);
    void imageWriteDone(const QUuid& id);

    // Each returns whether the list changed and saves when it did (clear always saves).
    bool togglePin(const QUuid& id);
    void removeEntry(const QUuid& id);
    void clearAllUnpinned();

    QString persistencePath() const;
    // Removes the preview images folder (development preview only).
    void removePreviewImages() const;

    static QString unavailableNotice(ClipboardHistoryDatabase::Failure failure, const QString& path,
                                     const QString& reason);

private:
    using Step = ClipboardHistoryDatabase::Step;
    // Runs `work` on the writer after every job handed to it before.
    template <typename Work>
    auto onWriter(Work work) -> QFuture<std::invoke_result_t<Work>>;
    void record(Step step);
    // Queues the database's upkeep behind the writer's other jobs (from any thread); a part of it
    // that finds other jobs waiting queues the rest behind them.
    void upkeepLater();
    // A deletion was handed to the writer: the wiping waits for the burst to end.
    void deletionSaved();
    // Lets the wiping run at the writer's next upkeep (from any thread).
    void askWipe();
    void failed(const QString& notice);
    // Takes entries whose insertion was not stored out of the list, without a step of its own.
    void forget(const QList<QUuid>& ids);
    ClipboardEntry held(const ClipboardEntry& entry) const;
    // Book-keeping of the content keys and pinned count as entries join and leave the list.
    void joined(const ClipboardEntry& entry);
    void left(const ClipboardEntry& entry);
    void recount();
    // How an insertion of `id` is stored.
    Step::Kind insertKind(const QUuid& id);

    QString m_folder;
    QString m_previewImagesFolder;
    QList<ClipboardEntry> m_entries;
    // Entries by content key: the first with each key here (stored in the table itself, no node
    // of its own per entry), any others with the same key (a pinned copy) in the second.
    QHash<ClipboardContentKey, QUuid> m_byContent;
    QMultiHash<ClipboardContentKey, QUuid> m_moreByContent;
    qsizetype m_pinned = 0;
    int m_maxItems = 40;
    bool m_available = true;
    bool m_failed = false;  // a write failed: reported once
    bool m_loadingRest = false;
    bool m_clearedWhileLoading = false;
    QList<Step> m_pending;
    // Copies stored while the list loads, until the list takes them; those waiting for the
    // reading of the rest to store them between its parts.
    QSet<QUuid> m_early;
    struct EarlyCopies {
        QMutex lock;
        QList<ClipboardEntry> waiting;
        bool restRead = true;  // no rest is being read: copies go through save()
        // A copy waits: the part being read ends at its next row, so the copy is stored at once
        // however slowly a loaded machine reads the rows.
        std::atomic<bool> arrived{false};
    };
    std::shared_ptr<EarlyCopies> m_earlyCopies = std::make_shared<EarlyCopies>();
    QThreadPool m_writer;  // one thread: jobs run one at a time, in order
    std::shared_ptr<ClipboardHistoryDatabase> m_database;
    std::unique_ptr<QObject> m_context;
    // Jobs queued on the writer and bytes of entries handed to it since its freed memory was last
    // given back to the system.
    struct Backlog {
        std::atomic<int> queued{0};
        std::atomic<qint64> bytes{0};
    };
    std::shared_ptr<Backlog> m_backlog = std::make_shared<Backlog>();
    std::atomic<bool> m_upkeepQueued{false};
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<Clock::Timer> m_wipeTimer;
    qint64 m_burstStartMs = -1;  // the first deletion of the burst the timer waits for
    // Wipings asked for (by the timer, a flush, a load that found one pending) and, on the
    // writer, the count the last finished one served.
    std::atomic<int> m_wipeAsked{0};
    int m_wipeServed = 0;
    std::atomic<bool> m_closing{false};  // the indexing waits for the next run; the wiping is done
    std::shared_ptr<std::atomic<int>> m_latestSearch = std::make_shared<std::atomic<int>>(0);  // results come back on the main thread through it
};
