#include "clipboard/ClipboardHistoryDatabase.h"

#include "clipboard/ClipboardSqlStatement.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

// What the history's file does besides storing the list: erasing what the user deletes, and the
// upkeep no copy waits for (indexing a backlog, wiping what removed entries left behind).

namespace {

using ClipboardSql::Statement;

// Leaf pages one step of the index's merge writes before the writer is asked whether other work
// waits.
constexpr int kMergePages = 256;

}  // namespace

bool ClipboardHistoryDatabase::eraseRows(const char* where, qint64 value) {
    // The index is told with the very text it took (external content): rows it holds go out of
    // it now, not at the next batch, so no hidden row keeps the text in the table meanwhile.
    if (m_fullText) {
        const QByteArray unindex = QByteArray("INSERT INTO entries_search(entries_search, rowid, text, extra)"
                                              " SELECT 'delete', seq, text, extra FROM entries"
                                              " WHERE pos > 0 AND seq <= ?1 AND ") + where;
        if (!Statement(m_db, unindex.constData()).bind(1, m_indexed).bind(2, value).run()) return false;
    }
    const QByteArray drop = QByteArray("DELETE FROM entries WHERE pos > 0 AND ") + where;
    return Statement(m_db, drop.constData()).bind(2, value).run()
        && exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('wipe', '1')");
}

bool ClipboardHistoryDatabase::eraseUnpinned() {
    if (m_fullText) {
        // The whole index goes (its pages zeroed) and takes back the pinned rows it held: cheaper
        // than a delete per row, and no older segment keeps a cleared entry's terms.
        if (!exec("INSERT INTO entries_search(entries_search) VALUES ('delete-all')")) return false;
        if (!exec("DELETE FROM entries WHERE pos < 0 OR pinned = 0")) return false;
        if (!Statement(m_db, "INSERT INTO entries_search(rowid, text, extra) SELECT seq, text, extra FROM entries"
                             " WHERE seq <= ?1")
                 .bind(1, m_indexed).run())
            return false;
    } else if (!exec("DELETE FROM entries WHERE pinned = 0")) {
        return false;
    }
    return exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('wipe', '1')");
}

bool ClipboardHistoryDatabase::readUpkeep() {
    {
        Statement wipe(m_db, "SELECT count(*) FROM meta WHERE key = 'wipe'");
        if (wipe.step() != SQLITE_ROW) return false;
        m_wipeDue = wipe.integer(0) > 0;
    }
    m_indexDue = false;
    if (!m_fullText) return true;
    Statement counts(m_db, "SELECT (SELECT count(*) FROM entries WHERE seq > ?1),"
                           " (SELECT count(*) FROM entries WHERE pos < 0)");
    if (counts.bind(1, m_indexed).step() != SQLITE_ROW) return false;
    m_indexDue = counts.integer(0) >= kIndexInline || counts.integer(1) >= kIndexInline;
    return true;
}

bool ClipboardHistoryDatabase::indexPart() {
    bool ok = exec("BEGIN IMMEDIATE");
    // Removed rows first, then the oldest rows the index has not taken yet, a part of each.
    ok = ok && Statement(m_db, "INSERT INTO entries_search(entries_search, rowid, text, extra)"
                               " SELECT 'delete', seq, text, extra FROM entries WHERE pos < 0 ORDER BY seq LIMIT ?1")
                   .bind(1, kIndexPart).run();
    ok = ok && Statement(m_db, "DELETE FROM entries WHERE seq IN"
                               " (SELECT seq FROM entries WHERE pos < 0 ORDER BY seq LIMIT ?1)")
                   .bind(1, kIndexPart).run();
    qint64 upTo = m_indexed;
    if (ok) {
        Statement last(m_db, "SELECT max(seq) FROM (SELECT seq FROM entries WHERE seq > ?1 ORDER BY seq LIMIT ?2)");
        ok = last.bind(1, m_indexed).bind(2, kIndexPart).step() == SQLITE_ROW;
        if (ok && !last.isNull(0)) upTo = last.integer(0);
    }
    ok = ok && Statement(m_db, "INSERT INTO entries_search(rowid, text, extra)"
                               " SELECT seq, text, extra FROM entries WHERE seq > ?1 AND seq <= ?2")
                   .bind(1, m_indexed).bind(2, upTo).run();
    ok = ok && Statement(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES ('indexed', ?1)").bind(1, upTo).run();
    bool due = false;
    if (ok) {
        // What is left once this part is in: a remainder of a batch waits for the copies as usual.
        Statement counts(m_db, "SELECT (SELECT count(*) FROM entries WHERE seq > ?1),"
                               " (SELECT count(*) FROM entries WHERE pos < 0)");
        ok = counts.bind(1, upTo).step() == SQLITE_ROW;
        due = ok && (counts.integer(0) >= kIndexBatch || counts.integer(1) >= kIndexBatch);
    }
    if (ok && exec("COMMIT")) {
        m_indexed = upTo;
        m_indexDue = due;
        return true;
    }
    exec("ROLLBACK");
    return false;
}

ClipboardHistoryDatabase::Upkeep ClipboardHistoryDatabase::upkeep(const std::function<bool()>& later, bool index,
                                                                  const std::function<void()>& beforeIndexPart,
                                                                  const std::function<void()>& beforeWipe) {
    if (!m_db) return Upkeep::failed;
    while (index && m_indexDue && m_fullText) {
        if (later && later()) return Upkeep::more;
        if (beforeIndexPart) beforeIndexPart();
        if (!indexPart()) return Upkeep::failed;
    }
    if (!m_wipeDue) return Upkeep::done;
    if (beforeWipe) beforeWipe();
    // Deleted rows leave their terms in the index's older segments until those are merged: all of
    // them are merged into one, a step at a time (a merge that finds nothing to do changes fewer
    // than two rows). The pages they free are zeroed.
    while (m_fullText) {
        const int before = sqlite3_total_changes(m_db);
        if (!Statement(m_db, "INSERT INTO entries_search(entries_search, rank) VALUES ('merge', ?1)")
                 .bind(1, qint64(-kMergePages)).run())
            return Upkeep::failed;
        if (sqlite3_total_changes(m_db) - before < 2) break;
        if (later && later()) return Upkeep::more;
    }
    if (!exec("DELETE FROM meta WHERE key = 'wipe'")) return Upkeep::failed;
    // The log still holds the pages as they were before: written into the file and cut to nothing.
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return Upkeep::failed;
    // The history it was imported from, kept aside since, holds what was deleted from it.
    const QDir folder(m_folder);
    for (const QString& name : folder.entryList({QStringLiteral("clipboard.json.imported*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    m_wipeDue = false;
    return Upkeep::done;
}
