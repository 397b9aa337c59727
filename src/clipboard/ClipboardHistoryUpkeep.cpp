#include "clipboard/ClipboardHistoryDatabase.h"

#include "clipboard/ClipboardSqlStatement.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

// What the history's file does besides storing the list: the parts of the search index, erasing
// what the user deletes, and the upkeep no copy waits for (indexing a backlog, wiping what
// removed entries left behind).

namespace {

using ClipboardSql::Statement;

// Leaf pages one step of a part's merge writes before the writer is asked whether other work
// waits.
constexpr int kMergePages = 64;

QByteArray partSql(const char* sql, qint64 first) {
    return QByteArray(sql).replace("%1", ClipboardHistoryDatabase::searchPartName(first));
}

}  // namespace

QByteArray ClipboardHistoryDatabase::searchPartName(qint64 first) { return "search_part_" + QByteArray::number(first); }

bool ClipboardHistoryDatabase::readParts() {
    m_parts.clear();
    m_newestRows = m_newestChars = -1;
    Statement parts(m_db, "SELECT first FROM search_parts ORDER BY first");
    int code;
    while ((code = parts.step()) == SQLITE_ROW) m_parts << parts.integer(0);
    return code == SQLITE_DONE;
}

qint64 ClipboardHistoryDatabase::partOf(qint64 seq) const {
    const auto above = std::upper_bound(m_parts.cbegin(), m_parts.cend(), seq);
    return above == m_parts.cbegin() ? -1 : *(above - 1);
}

qint64 ClipboardHistoryDatabase::partEnd(qint64 first) const {
    const auto above = std::upper_bound(m_parts.cbegin(), m_parts.cend(), first);
    return above == m_parts.cend() ? std::numeric_limits<qint64>::max() : *above;
}

bool ClipboardHistoryDatabase::addPart(qint64 first) {
    // The part's segments are merged 16 at a time rather than 4: each row is rewritten on fewer
    // levels.
    const bool ok = exec(partSql("CREATE VIRTUAL TABLE %1 USING fts5(text, extra, content='entries',"
                                 " content_rowid='seq', tokenize='trigram', detail=none, columnsize=0)", first).constData())
        && exec(partSql("INSERT INTO %1(%1, rank) VALUES ('automerge', 16)", first).constData())
        && exec(partSql("INSERT INTO %1(%1, rank) VALUES ('crisismerge', 64)", first).constData())
        && Statement(m_db, "INSERT INTO search_parts(first) VALUES (?1)").bind(1, first).run();
    if (!ok) return false;
    m_parts.insert(std::upper_bound(m_parts.begin(), m_parts.end(), first), first);
    m_newestRows = m_newestChars = 0;
    return true;
}

bool ClipboardHistoryDatabase::dropPart(qint64 first) {
    // Its pages are zeroed as they are freed (secure_delete); the rows still hidden in it go too.
    const bool ok = exec(partSql("DROP TABLE %1", first).constData()) && exec(partSql("DROP TABLE IF EXISTS temp.%1_terms", first).constData())
        && Statement(m_db, "DELETE FROM entries WHERE pos < 0 AND seq >= ?1 AND seq < ?2")
               .bind(1, first).bind(2, partEnd(first)).run()
        && Statement(m_db, "DELETE FROM search_parts WHERE first = ?1").bind(1, first).run()
        && Statement(m_db, "DELETE FROM wipe_parts WHERE first = ?1").bind(1, first).run();
    if (!ok) return false;
    if (!m_parts.isEmpty() && m_parts.last() == first) m_newestRows = m_newestChars = -1;
    m_parts.removeOne(first);
    return true;
}

bool ClipboardHistoryDatabase::dropIfEmpty(qint64 first) {
    bool empty = false;
    {
        Statement live(m_db, "SELECT 1 FROM entries WHERE seq >= ?1 AND seq < ?2 AND pos > 0 LIMIT 1");
        const int code = live.bind(1, first).bind(2, partEnd(first)).step();
        if (code != SQLITE_ROW && code != SQLITE_DONE) return false;
        empty = code == SQLITE_DONE;
    }
    return !empty || dropPart(first);
}

bool ClipboardHistoryDatabase::dropOldIndex() {
    // Its pages hold only the terms of live rows unless a wiping was cut short: zeroed then, else
    // freed as they are, so a long history's first start after the change writes little.
    bool ok = true;
    {
        Statement wipe(m_db, "SELECT count(*) FROM meta WHERE key = 'wipe'");
        ok = wipe.step() == SQLITE_ROW;
        if (ok && wipe.integer(0) == 0) exec("PRAGMA secure_delete=OFF");
    }
    ok = ok && exec("DROP TRIGGER IF EXISTS entries_search_insert") && exec("DROP TRIGGER IF EXISTS entries_search_delete")
        && exec("DROP TABLE IF EXISTS entries_search") && exec("DROP TABLE IF EXISTS temp.entries_search_terms");
    exec("PRAGMA secure_delete=ON");
    QList<qint64> parts;
    {
        Statement listed(m_db, "SELECT first FROM search_parts");
        while (listed.step() == SQLITE_ROW) parts << listed.integer(0);
    }
    for (const qint64 first : std::as_const(parts))
        ok = ok && exec(partSql("DROP TABLE IF EXISTS %1", first).constData()) && exec(partSql("DROP TABLE IF EXISTS temp.%1_terms", first).constData());
    return ok && exec("DELETE FROM search_parts") && exec("DELETE FROM wipe_parts");
}

bool ClipboardHistoryDatabase::unindex(qint64 seq) {
    const qint64 part = seq <= m_indexed ? partOf(seq) : -1;
    if (part < 0) return true;
    return Statement(m_db, partSql("INSERT INTO %1(%1, rowid, text, extra) SELECT 'delete', seq, text, extra"
                                   " FROM entries WHERE seq = ?1", part).constData())
        .bind(1, seq).run();
}

bool ClipboardHistoryDatabase::unindexHidden(qint64 most) {
    QList<qint64> hidden;
    {
        Statement rows(m_db, "SELECT seq FROM entries WHERE pos < 0 ORDER BY seq LIMIT ?1");
        int code;
        rows.bind(1, most);
        while ((code = rows.step()) == SQLITE_ROW) hidden << rows.integer(0);
        if (code != SQLITE_DONE) return false;
    }
    QSet<qint64> touched;
    for (const qint64 seq : std::as_const(hidden)) {
        if (!unindex(seq) || !Statement(m_db, "DELETE FROM entries WHERE seq = ?1").bind(1, seq).run()) return false;
        if (const qint64 part = partOf(seq); part >= 0) touched.insert(part);
    }
    // A part whose rows all went (trimmed, replaced by newer copies) goes with them.
    for (const qint64 part : std::as_const(touched))
        if (!dropIfEmpty(part)) return false;
    return true;
}

bool ClipboardHistoryDatabase::indexRows(qint64 most, qint64 mostChars, qint64& upTo) {
    upTo = m_indexed;
    // Where each part's rows end: the newest part takes rows until it is full, then a new one
    // begins. Found before any part is made (no table is made while rows are being read).
    struct Cut {
        qint64 from, to;  // rows (from, to]
        bool newPart;
        qint64 rows = 0, chars = 0;
    };
    QList<Cut> cuts;
    if (!m_parts.isEmpty() && m_newestRows < 0) {
        Statement counted(m_db, "SELECT count(*), coalesce(sum(length(text) + length(extra)), 0) FROM entries"
                                " WHERE seq >= ?1 AND seq <= ?2");
        if (counted.bind(1, m_parts.last()).bind(2, m_indexed).step() != SQLITE_ROW) return false;
        m_newestRows = counted.integer(0);
        m_newestChars = counted.integer(1);
    }
    qint64 rows = m_parts.isEmpty() ? kPartRows : m_newestRows;
    qint64 chars = m_parts.isEmpty() ? kPartChars : m_newestChars;
    {
        Statement next(m_db, "SELECT seq, length(text) + length(extra) FROM entries WHERE seq > ?1 ORDER BY seq LIMIT ?2");
        next.bind(1, m_indexed).bind(2, most);
        qint64 taken = 0, takenChars = 0;
        int code;
        while ((code = next.step()) == SQLITE_ROW) {
            if (mostChars >= 0 && taken > 0 && takenChars >= mostChars) break;
            const qint64 seq = next.integer(0), size = next.integer(1);
            if (cuts.isEmpty() || rows >= kPartRows || chars >= kPartChars) {
                const bool fresh = rows >= kPartRows || chars >= kPartChars;
                cuts.append({cuts.isEmpty() ? m_indexed : cuts.last().to, seq, fresh, 0, 0});
                if (fresh) rows = chars = 0;
            }
            cuts.last().to = seq;
            ++cuts.last().rows;
            cuts.last().chars += size;
            ++rows;
            chars += size;
            ++taken;
            takenChars += size;
        }
        if (code != SQLITE_DONE && code != SQLITE_ROW) return false;
    }
    for (const Cut& cut : std::as_const(cuts)) {
        if (cut.newPart && !addPart(cut.from + 1)) return false;
        const qint64 part = m_parts.last();
        if (!Statement(m_db, partSql("INSERT INTO %1(rowid, text, extra) SELECT seq, text, extra FROM entries"
                                     " WHERE seq > ?1 AND seq <= ?2", part).constData())
                 .bind(1, cut.from).bind(2, cut.to).run())
            return false;
        m_newestRows += cut.rows;
        m_newestChars += cut.chars;
        upTo = cut.to;
    }
    return true;
}

bool ClipboardHistoryDatabase::eraseRow(qint64 seq) {
    // The index is told with the very text it took (external content): a row it holds goes out
    // of it now, not at the next batch, so no hidden row keeps the text in the table meanwhile.
    if (m_fullText && seq <= m_indexed) {
        const qint64 part = partOf(seq);
        if (!unindex(seq)) return false;
        if (part >= 0 && !Statement(m_db, "INSERT OR IGNORE INTO wipe_parts(first) VALUES (?1)").bind(1, part).run())
            return false;
    }
    return Statement(m_db, "DELETE FROM entries WHERE seq = ?1").bind(1, seq).run()
        && exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('wipe', '1')");
}

bool ClipboardHistoryDatabase::eraseUnpinned() {
    if (m_fullText) {
        // Each part is emptied (its pages zeroed) and takes back the pinned rows it held: cheaper
        // than a delete per row, and no older segment keeps a cleared entry's terms.
        for (const qint64 part : std::as_const(m_parts))
            if (!exec(partSql("INSERT INTO %1(%1) VALUES ('delete-all')", part).constData())) return false;
        if (!exec("DELETE FROM entries WHERE pos < 0 OR pinned = 0")) return false;
        for (const qint64 part : std::as_const(m_parts))
            if (!Statement(m_db, partSql("INSERT INTO %1(rowid, text, extra) SELECT seq, text, extra FROM entries"
                                         " WHERE seq >= ?1 AND seq < ?2 AND seq <= ?3", part).constData())
                     .bind(1, part).bind(2, partEnd(part)).bind(3, m_indexed).run())
                return false;
        for (const qint64 part : QList<qint64>(m_parts))
            if (!dropIfEmpty(part)) return false;
        if (!exec("DELETE FROM wipe_parts")) return false;
        m_newestRows = m_newestChars = -1;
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
    Statement counts(m_db, "SELECT (SELECT count(*) FROM (SELECT 1 FROM entries WHERE seq > ?1 LIMIT ?2)),"
                           " (SELECT count(*) FROM (SELECT 1 FROM entries WHERE pos < 0 LIMIT ?2))");
    if (counts.bind(1, m_indexed).bind(2, kIndexInline).step() != SQLITE_ROW) return false;
    m_indexDue = counts.integer(0) >= kIndexInline || counts.integer(1) >= kIndexInline;
    return true;
}

bool ClipboardHistoryDatabase::indexPart() {
    // Removed rows first, then the oldest rows the index has not taken yet, a part of each.
    qint64 upTo = m_indexed;
    bool ok = exec("BEGIN IMMEDIATE") && unindexHidden(kIndexPart) && indexRows(kIndexPart, kIndexPartChars, upTo)
        && Statement(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES ('indexed', ?1)").bind(1, upTo).run();
    bool due = false;
    if (ok) {
        // What is left once this part is in: a remainder of a batch waits for the copies as usual.
        Statement counts(m_db, "SELECT (SELECT count(*) FROM (SELECT 1 FROM entries WHERE seq > ?1 LIMIT ?2)),"
                               " (SELECT count(*) FROM (SELECT 1 FROM entries WHERE pos < 0 LIMIT ?2))");
        ok = counts.bind(1, upTo).bind(2, kIndexBatch).step() == SQLITE_ROW;
        due = ok && (counts.integer(0) >= kIndexBatch || counts.integer(1) >= kIndexBatch);
    }
    if (ok && exec("COMMIT")) {
        m_indexed = upTo;
        m_indexDue = due;
        return true;
    }
    exec("ROLLBACK");
    readParts();
    return false;
}

bool ClipboardHistoryDatabase::wipeStep(bool& finished) {
    finished = false;
    qint64 part = -1;
    {
        Statement next(m_db, "SELECT first FROM wipe_parts ORDER BY first LIMIT 1");
        const int code = next.step();
        if (code == SQLITE_DONE) {
            finished = true;
            return true;
        }
        if (code != SQLITE_ROW) return false;
        part = next.integer(0);
    }
    if (!m_parts.contains(part)) return Statement(m_db, "DELETE FROM wipe_parts WHERE first = ?1").bind(1, part).run();
    // A part left without rows goes whole; another is merged into one segment, a step at a time
    // (a merge that finds nothing left to do changes fewer than two rows), so no older segment
    // keeps a deleted entry's terms. Either way its freed pages are zeroed.
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = dropIfEmpty(part);
    bool merged = !m_parts.contains(part);
    if (ok && !merged) {
        const int before = sqlite3_total_changes(m_db);
        ok = Statement(m_db, partSql("INSERT INTO %1(%1, rank) VALUES ('merge', ?1)", part).constData())
                 .bind(1, qint64(-kMergePages)).run();
        merged = ok && sqlite3_total_changes(m_db) - before < 2;
    }
    if (ok && merged) ok = Statement(m_db, "DELETE FROM wipe_parts WHERE first = ?1").bind(1, part).run();
    if (!ok || !exec("COMMIT")) {
        exec("ROLLBACK");
        readParts();
        return false;
    }
    // The log's frames of the part as it was go into the file (overwritten there) while there
    // are few: the checkpoint at the end then has little left to write.
    if (merged) sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return true;
}

ClipboardHistoryDatabase::Upkeep ClipboardHistoryDatabase::upkeep(const std::function<bool()>& later, bool index,
                                                                  bool wipe, const UpkeepHooks& hooks) {
    if (!m_db) return Upkeep::failed;
    if (wipe && m_wipeDue) {
        if (hooks.beforeWipe) hooks.beforeWipe();
        for (bool finished = false; !finished;) {
            if (hooks.beforeWipeStep) hooks.beforeWipeStep();
            if (!wipeStep(finished)) return Upkeep::failed;
            if (!finished && later && later()) return Upkeep::more;
        }
        if (!exec("DELETE FROM meta WHERE key = 'wipe'")) return Upkeep::failed;
        // The log still holds pages as they were before: written into the file and cut to nothing.
        if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            return Upkeep::failed;
        // The history it was imported from, kept aside since, holds what was deleted from it.
        const QDir folder(m_folder);
        for (const QString& name :
             folder.entryList({QStringLiteral("clipboard.json.imported*")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        m_wipeDue = false;
    }
    while (index && m_indexDue && m_fullText) {
        if (later && later()) return Upkeep::more;
        if (hooks.beforeIndexPart) hooks.beforeIndexPart();
        if (!indexPart()) return Upkeep::failed;
    }
    return Upkeep::done;
}
