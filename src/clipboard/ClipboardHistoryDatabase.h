#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

struct sqlite3;

// The clipboard history's SQLite file, `clipboard.sqlite` (WAL, held exclusively while open, so
// a second copy of the program finds it locked) with one row per entry. Not thread-safe: the
// store calls it from its one writer thread only. A file it cannot use is never deleted,
// rewritten or moved; the history is then off (imageWriteStarting and imageWriteDone excepted,
// which any thread may call).
class ClipboardHistoryDatabase {
public:
    enum class Failure { none, locked, readOnly, damaged, full, link, other };

    struct Opened {
        Failure failure = Failure::none;
        QString reason;                      // SQLite's or the system's words, for `other`; the link, for `link`
        QList<ClipboardEntry> entries;       // newest first, as the list holds them (abridged)
        QString unreadableJson;              // clipboard.json could not be read: where it was moved
        int skippedJsonEntries = 0;          // records of clipboard.json left out as damaged
    };

    // One change of the list, applied in order inside one transaction.
    struct Step {
        // insertReplacingCopies: the entry goes on top in place of its own row and of the unpinned
        // rows with its content key, wherever they are in the file (read or not).
        enum class Kind { insertAtHead, remove, setPinned, trim, clearUnpinned, insertReplacingCopies } kind;
        ClipboardEntry entry;  // insertAtHead, insertReplacingCopies
        QUuid id;              // remove, setPinned
        bool pinned = false;   // setPinned
        int keep = 0;          // trim: unpinned entries kept; the pinned then come above them
    };

    explicit ClipboardHistoryDatabase(QString folder);
    ~ClipboardHistoryDatabase();
    ClipboardHistoryDatabase(const ClipboardHistoryDatabase&) = delete;
    ClipboardHistoryDatabase& operator=(const ClipboardHistoryDatabase&) = delete;

    // Opens (or creates, 0600) the file, imports clipboard.json once when it is there, and reads
    // the list, or its first `firstRows` (the rest then comes from readRest()). After a read that
    // succeeded, image files that no entry names are deleted, except those of writes under way.
    Opened open(int firstRows = -1);
    // The entries below the first rows open() read (none when it read all), newest first, as the
    // list holds them: at most `limit` (all when negative) below those read before; changes
    // applied between two parts keep the rows below unmoved. None is left once a part comes short.
    // `stop`, asked after each row, ends the part there (the rest stays pending).
    QList<ClipboardEntry> readRest(int limit = -1, const std::function<bool()>& stop = {});
    bool isRestPending() const { return m_restBelow >= 0; }
    bool isOpen() const { return m_db != nullptr; }
    bool wasOpened() const { return m_opened; }

    // Stores the steps as one transaction, then deletes the image files of the entries it
    // removed. On failure nothing of it is stored and the file is closed. An entry removed or
    // cleared leaves the rows and the search index at once, its freed pages zeroed; what it leaves
    // elsewhere goes with upkeep().
    Failure apply(const QList<Step>& steps, QString* reason = nullptr);

    // Work the copies never wait for, done when the writer has nothing else: with `wipe`, the
    // wiping of what removed entries left behind: their terms in the older segments of the index
    // parts that held them (each such part merged into one segment, a bounded step at a time), the
    // page images in the write-ahead log (checkpointed after each part, truncated at the end) and
    // a clipboard.json imported earlier; then, with `index`, the search index of a long backlog of
    // rows (a history just imported), a part at a time. `later` is asked between steps: true ends
    // the call with `more`, and the work goes on at the next call, also after a restart.
    enum class Upkeep { done, more, failed };
    struct UpkeepHooks {
        std::function<void()> beforeIndexPart;
        std::function<void()> beforeWipe;      // before the wiping begins (again when it resumes)
        std::function<void()> beforeWipeStep;  // before each step of it (a merge step, a dropped part)
    };
    Upkeep upkeep(const std::function<bool()>& later, bool index = true, bool wipe = true,
                  const UpkeepHooks& hooks = {});
    bool needsUpkeep() const { return m_db && (m_indexDue || m_wipeDue); }
    // Removed entries left traces that the wiping has still to take.
    bool isWipeDue() const { return m_db && m_wipeDue; }
    // The search index's parts, each an FTS5 table of the rows from its first seq up to the next
    // part's: what a deletion rewrites is the part that held the entry, not the whole index.
    QList<qint64> searchParts() const { return m_parts; }
    // A part takes rows until it holds this many, or this many characters of text.
    static constexpr qint64 kPartRows = 1024;
    static constexpr qint64 kPartChars = 4 * 1024 * 1024;
    static QByteArray searchPartName(qint64 first);

    // Hands the ids of the entries whose text, source or file names hold `query` (any case) to
    // `found` in the order the panel shows them: the pinned, then the others, each newest first.
    // The first `firstPage` go as soon as they are found (all of them when fewer match), the rest
    // in batches each at least as large as all handed before, the last one with `complete`. A
    // search whose `wanted` turns false is given up: it hands nothing more and returns false.
    using Found = std::function<void(QList<QUuid> ids, bool complete)>;
    bool search(const QString& query, int firstPage, const std::function<bool()>& wanted, const Found& found);
    // The whole answer at once, newest first; none when given up.
    std::optional<QList<QUuid>> search(const QString& query, const std::function<bool()>& wanted = {});
    // The stored list, newest first, each entry whole.
    QList<ClipboardEntry> readAll(int* sqliteCode = nullptr, int limit = -1, qint64 belowPos = -1);
    // One entry whole (its full text, rich text and thumbnail); none when it is not stored.
    std::optional<ClipboardEntry> readEntry(const QUuid& id);

    // The image of an entry not stored yet is being written: its file is no orphan until done.
    void imageWriteStarting(const QUuid& id);
    void imageWriteDone(const QUuid& id);

    QString path() const { return m_folder + QStringLiteral("/clipboard.sqlite"); }
    QString imagePath(const QUuid& id) const;

    static bool hasFullTextSearch();

    // What the list holds of an entry, stored beside its row.
    struct HeldForm {
        QString text;  // null: held whole
        QByteArray record;
        bool code = false;
        QByteArray key;
    };

private:
    // New rows wait for the index until this many are there; more than kIndexInline are left to
    // upkeep(), which takes kIndexPart at a time.
    static constexpr qint64 kIndexBatch = 64;
    static constexpr qint64 kIndexInline = 4 * kIndexBatch;
    // A part of the backlog: on a loaded machine a copy waits for at most one.
    static constexpr qint64 kIndexPart = 200;
    static constexpr qint64 kIndexPartChars = 256 * 1024;

    Failure failureOf(int code) const;
    bool exec(const char* sql);
    Failure createSchema();
    Failure importJson(bool alreadyImported, Opened& result);
    bool insert(const ClipboardEntry& entry);
    // Removes the entry's own live row and the live unpinned rows with its content key.
    bool removeCopies(const ClipboardEntry& entry, QList<QUuid>& removedImages);
    bool trim(int keep, QList<QUuid>& droppedImages);
    // Removes the live rows matching `where` (?2 is `value`).
    bool removeRows(const char* where, qint64 value);
    // Removes the live row from the table and the index at once, rather than hiding it until the
    // next batch: the user deleted it. Its index part is marked for the wiping.
    bool eraseRow(qint64 seq);
    // Removes every unpinned row, and the removed ones still hidden, from the table and the index.
    bool eraseUnpinned();
    // Indexes the next part of the rows newer than the index, after taking removed rows out of it.
    bool indexPart();
    // Puts the rows above the index into it, in parts, at most `most` rows (all when negative) and
    // about `mostChars` characters; `upTo` becomes the last row put in.
    bool indexRows(qint64 most, qint64 mostChars, qint64& upTo);
    // Takes a row the index holds out of it (told with its text).
    bool unindex(qint64 seq);
    // Takes hidden rows (removed, still in the index) out of the index and the table, at most
    // `most` (all when negative); a part left without rows goes.
    bool unindexHidden(qint64 most);
    qint64 partOf(qint64 seq) const;  // the part holding `seq`, or -1
    qint64 partEnd(qint64 first) const;  // the first seq past the part
    bool addPart(qint64 first);
    bool dropPart(qint64 first);
    // Drops the part when no row of its range is left.
    bool dropIfEmpty(qint64 first);
    bool readParts();
    // One step of the wiping: the next marked part merged a step further, or dropped when empty;
    // false when it failed, `finished` when nothing is left.
    bool wipeStep(bool& finished);
    // Drops the index kept the older way (one table of every row).
    bool dropOldIndex();
    // Reads what upkeep() has left to do, from a file as the last run left it.
    bool readUpkeep();
    // Once a batch of rows waits, takes the removed rows out of the index and puts the new ones
    // in; `indexed` becomes the highest row the index then holds.
    bool indexNewRows(qint64& indexed);
    // Calls `match` for each entry matching `query`, pinned first, each part newest first; false
    // when given up (`wanted` or `match` said so).
    bool walk(const QString& query, const std::function<bool()>& wanted,
              const std::function<bool(qint64 pos, const QUuid& id)>& match);
    // `read`: rows stepped (damaged ones too); `lastPos`: the last one's pos; `stop` true after a
    // row ends the read there (`stopped` then true).
    QList<ClipboardEntry> readRows(bool held, int* code, int limit, qint64 belowPos, int* read = nullptr,
                                   qint64* lastPos = nullptr, const std::function<bool()>& stop = {},
                                   bool* stopped = nullptr);
    static void prepareSearch();
    // Makes the table of the list's held forms in a file made before it, and fills it.
    bool addHeldForms();
    bool insertHeld(qint64 seq, const HeldForm& held);
    // Makes the table of the rows' last characters; rows stored before it have none.
    bool addEnds();
    // The FTS expression naming every index term that begins with `start` (the index's fold of
    // a short query); null when there are more than `most`.
    QString termsBeginningWith(const QByteArray& start, int most);
    void removeOrphanImages() const;
    void close();

    QString m_folder;
    sqlite3* m_db = nullptr;
    bool m_fullText = false;
    bool m_opened = false;  // open() was tried
    qint64 m_restBelow = -1;  // pos of the last row open() read, when it read only the first rows
    qint64 m_indexed = 0;     // rows up to this seq are in the search index; newer ones are not yet
    qint64 m_endsFrom = 0;    // rows from this seq on have their last characters in `ends`
    bool m_indexDue = false;  // more rows wait for the index than a copy's transaction takes in
    bool m_wipeDue = false;   // removed entries left traces (meta 'wipe')
    QList<qint64> m_parts;    // first seqs of the index parts, ascending
    // The newest part's rows and characters, counted once it takes rows (-1: not counted yet).
    qint64 m_newestRows = -1;
    qint64 m_newestChars = -1;
    mutable QMutex m_writingLock;
    QSet<QString> m_writing;  // file names of the image writes under way
};
