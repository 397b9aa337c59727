#include "clipboard/ClipboardHistoryDatabase.h"

#include "clipboard/ClipboardFileReads.h"
#include "clipboard/ClipboardSearchText.h"
#include "clipboard/ClipboardSqlStatement.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLatin1StringView>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <tuple>

namespace {

using ClipboardSql::Statement;
using ClipboardSql::entryOf;

// Far above what a history of text entries takes (images live in their own files); a larger
// clipboard.json is set aside rather than read whole.
constexpr qint64 kMaxJsonBytes = 64 * 1024 * 1024;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS entries("
    " seq INTEGER PRIMARY KEY,"  // stable row id, the search index's key
    " id TEXT NOT NULL UNIQUE,"
    " pos INTEGER NOT NULL,"  // order: higher is nearer the top
    " pinned INTEGER NOT NULL,"
    " is_image INTEGER NOT NULL,"
    " text TEXT NOT NULL,"
    " extra TEXT NOT NULL,"    // source and file names, searched with the text
    " record TEXT NOT NULL)",  // the other fields, as the entry's JSON
    "CREATE INDEX IF NOT EXISTS entries_pos ON entries(pos)",
    "CREATE INDEX IF NOT EXISTS entries_pinned_pos ON entries(pinned, pos)",
    // The images alone: the sweep of unnamed image files after a load reads no text row.
    "CREATE INDEX IF NOT EXISTS entries_images ON entries(pos) WHERE is_image = 1",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)",
    // The search index's parts (first seq of each) and those holding terms of deleted entries.
    "CREATE TABLE IF NOT EXISTS search_parts(first INTEGER PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS wipe_parts(first INTEGER PRIMARY KEY)",
};

// The search index: the trigrams of each entry's text and extra, without positions (detail=none),
// so an entry costs the index little more than its distinct trigrams. A query's trigrams give the
// entries that may hold it; each is then checked by the entry's own rule. The index is cut into
// parts by seq (search_parts), so wiping a deleted entry's terms rewrites its part alone. The
// newest rows are indexed in batches (common trigrams then go to the index once per batch), and
// removed rows wait, hidden (pos < 0), for the next batch to take them out of it.
constexpr const char* kSearchVersion = "trigram-parts-1";

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString extraOf(const ClipboardEntry& e) {
    QStringList parts{e.sourceApp.value_or(QString()), e.sourceDesktopId.value_or(QString()),
                      e.sourceWindowTitle.value_or(QString())};
    if (e.fileURLs) parts += *e.fileURLs;
    return parts.join(QLatin1Char('\n'));
}

QByteArray recordOf(const ClipboardEntry& e) {
    QJsonObject o = e.toJson();
    o.remove(QStringLiteral("text"));
    o.remove(QStringLiteral("isPinned"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The form the list holds, in a table of its own beside `entries` (a row's later columns lie
// behind its long text, so reading them would read the text too): the text's beginning and the
// record without rich text and thumbnail (both NULL when the entry is held whole), whether the
// whole text looked like code, and the content key. Start-up reads these instead of the rows.
const char* const kHeldSchema[] = {
    "CREATE TABLE IF NOT EXISTS held(seq INTEGER PRIMARY KEY, text TEXT, record TEXT,"
    " code INTEGER NOT NULL, content_key BLOB)",
    "CREATE TRIGGER IF NOT EXISTS entries_held_delete AFTER DELETE ON entries BEGIN"
    " DELETE FROM held WHERE seq = old.seq; END",
};

// The last two characters of each row's text and of its extra (joined by a line break, case
// folded): index
// terms start at every character of a text but these, so a query of one or two characters is
// found through the terms that begin with it and these ends. Rows from before the table (below
// meta 'ends') have none.
const char* const kEndsSchema[] = {
    "CREATE TABLE IF NOT EXISTS ends(seq INTEGER PRIMARY KEY, tail TEXT NOT NULL)",
    "CREATE TRIGGER IF NOT EXISTS entries_ends_delete AFTER DELETE ON entries BEGIN"
    " DELETE FROM ends WHERE seq = old.seq; END",
};

// The last two characters (code points) of `text`.
QString lastTwo(const QString& text) {
    qsizetype at = text.size();
    for (int n = 0; n < 2 && at > 0; ++n)
        if (--at > 0 && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate()) --at;
    return text.mid(at);
}

using Held = ClipboardHistoryDatabase::HeldForm;

Held heldOf(const ClipboardEntry& e) {
    Held held;
    ClipboardEntry key = e;
    if (key.contentKey.isNull()) key.contentKey = e.computeContentKey();
    held.key = key.contentKey.toBytes();
    if (!e.isLong()) return held;
    const ClipboardEntry part = e.abridged();
    held.text = part.text;
    if (held.text.isNull()) held.text = QLatin1String("");
    held.record = recordOf(part);
    held.code = part.abridgedCode;
    return held;
}

// A name beside `path` that nothing has yet.
QString freeName(const QString& base) {
    if (!QFileInfo(base).exists() && !QFileInfo(base).isSymLink()) return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + '-' + QString::number(n);
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

}  // namespace

ClipboardHistoryDatabase::ClipboardHistoryDatabase(QString folder) : m_folder(std::move(folder)) {}

ClipboardHistoryDatabase::~ClipboardHistoryDatabase() { close(); }

bool ClipboardHistoryDatabase::hasFullTextSearch() { return sqlite3_compileoption_used("ENABLE_FTS5") == 1; }

QString ClipboardHistoryDatabase::imagePath(const QUuid& id) const {
    return m_folder + QStringLiteral("/Images/") + idText(id) + QStringLiteral(".png");
}

void ClipboardHistoryDatabase::close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::failureOf(int code) const {
    if (code == SQLITE_CANTOPEN_SYMLINK) return Failure::link;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::locked;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Failure::readOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return Failure::damaged;
    case SQLITE_FULL:
        return Failure::full;
    default:
        return Failure::other;
    }
}

bool ClipboardHistoryDatabase::exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void ClipboardHistoryDatabase::prepareSearch() {
    // The case-fold tables the search needs, made once on a thread of the pool: on the writer a
    // loaded machine would keep the copies made meanwhile waiting for seconds.
    static std::once_flag once;
    std::call_once(once, [] { QThreadPool::globalInstance()->start([] { ClipboardSearchText::prepare(); }); });
}

ClipboardHistoryDatabase::Opened ClipboardHistoryDatabase::open(int firstRows) {
    Opened result;
    close();
    m_opened = true;
    // An image write cut short (the program killed mid-write) can leave its temporary in Images.
    StaleTemporaryFiles::remove(m_folder + QStringLiteral("/Images"), QString(), std::chrono::system_clock::now());
    const QByteArray file = QFile::encodeName(path());
    auto fail = [&](Failure failure, const QString& reason = {}) {
        result.failure = failure;
        result.reason = reason;
        close();
        return result;
    };

    // A symbolic link under the name, or under the names of its journal files, may point into
    // another program's files: none is opened, written or followed. SQLite would delete a
    // rollback journal it finds beside the file, link or not.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        struct stat journal {};
        if (::lstat((file + suffix).constData(), &journal) == 0 && !S_ISREG(journal.st_mode))
            return S_ISLNK(journal.st_mode) ? fail(Failure::link, QFile::decodeName(file + suffix))
                                            : fail(Failure::damaged);
    }
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return fail(Failure::link);
        // A fifo, device or folder under the name is never opened (a fifo would hang the writer).
        if (!S_ISREG(st.st_mode)) return fail(Failure::damaged);
    } else {
        Paths::ensurePrivateDir(m_folder);
        // Created here, private, so SQLite (which gives its -wal and -shm files the same mode)
        // never makes it with the umask's.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOSPC || error == EDQUOT) return fail(Failure::full);
            if (error == EROFS || error == EACCES || error == EPERM || error == ENOENT) return fail(Failure::readOnly);
            return fail(Failure::other, QString::fromLocal8Bit(strerror(error)));
        }
        ::close(fd);
    }

    const int opened = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                     ClipboardFileReads::vfsName());
    if (opened != SQLITE_OK || !m_db) return fail(failureOf(opened), m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
    if (sqlite3_db_readonly(m_db, "main") == 1) return fail(Failure::readOnly);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 200);
    m_fullText = hasFullTextSearch();

    // Small pages keep what a copy rewrites besides its own bytes small (an index leaf, a list
    // page); only a new file takes it.
    exec("PRAGMA page_size=1024");
    // Held exclusively from the first transaction on: another copy of the program gets "busy".
    if (!exec("PRAGMA locking_mode=EXCLUSIVE")) return fail(failureOf(sqlite3_errcode(m_db)), sqlite3_errmsg(m_db));
    {
        Statement wal(m_db, "PRAGMA journal_mode=WAL");
        const int code = wal.step();
        if (code != SQLITE_ROW) return fail(failureOf(sqlite3_errcode(m_db)), sqlite3_errmsg(m_db));
        if (wal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) return fail(Failure::readOnly);
    }
    exec("PRAGMA synchronous=NORMAL");
    // Freed pages and the deleted parts of pages are written as zeros: a removed entry's bytes
    // stay in no page of the file.
    if (!exec("PRAGMA secure_delete=ON")) return fail(failureOf(sqlite3_errcode(m_db)), sqlite3_errmsg(m_db));
    // Pages every copy rewrites (the top of the list and its indexes, the search index's
    // structure) reach the file once per 16 MiB of changes; at 4 MiB a copy wrote 84 KiB, now 65.
    exec("PRAGMA wal_autocheckpoint=16000");
    if (const Failure schema = createSchema(); schema != Failure::none)
        return fail(schema, QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (!addHeldForms() || !exec("CREATE INDEX IF NOT EXISTS held_content_key ON held(content_key)"))
        return fail(failureOf(sqlite3_errcode(m_db)), QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (!addEnds()) return fail(failureOf(sqlite3_errcode(m_db)), QString::fromUtf8(sqlite3_errmsg(m_db)));

    bool imported = false;
    {
        Statement marker(m_db, "SELECT value FROM meta WHERE key = 'imported'");
        const int code = marker.step();
        if (code != SQLITE_ROW && code != SQLITE_DONE) return fail(failureOf(code), sqlite3_errmsg(m_db));
        imported = code == SQLITE_ROW;
    }
    if (const Failure failure = importJson(imported, result); failure != Failure::none) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        return fail(failure, reason);
    }

    if (!readUpkeep()) return fail(failureOf(sqlite3_errcode(m_db)), QString::fromUtf8(sqlite3_errmsg(m_db)));

    int code = SQLITE_DONE;
    int read = 0;
    qint64 lastPos = -1;
    result.entries = readRows(true, &code, firstRows, -1, &read, &lastPos);
    // All the first rows were there: the rest, if any, lies below the last of them.
    m_restBelow = firstRows >= 0 && read == firstRows && code == SQLITE_DONE ? lastPos : -1;
    if (code != SQLITE_DONE) {
        result.entries.clear();
        return fail(failureOf(code), QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    if (m_restBelow < 0) {
        removeOrphanImages();
        prepareSearch();
    }
    return result;
}

QList<ClipboardEntry> ClipboardHistoryDatabase::readRest(int limit, const std::function<bool()>& stop) {
    if (m_restBelow < 0) return {};
    int code = SQLITE_DONE;
    int read = 0;
    qint64 lastPos = m_restBelow;
    bool stopped = false;
    QList<ClipboardEntry> rest = readRows(true, &code, limit, m_restBelow, &read, &lastPos, stop, &stopped);
    if (code == SQLITE_DONE && ((limit >= 0 && read == limit) || stopped)) {
        m_restBelow = lastPos;  // more may follow
        return rest;
    }
    m_restBelow = -1;
    if (code == SQLITE_DONE) removeOrphanImages();
    prepareSearch();
    return rest;
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::createSchema() {
    if (!exec("BEGIN IMMEDIATE")) return failureOf(sqlite3_errcode(m_db));
    bool ok = true;
    for (const char* sql : kSchema) ok = ok && exec(sql);
    m_indexed = 0;
    if (ok && m_fullText) {
        QString kept;
        qint64 indexed = 0;
        {
            // Finished before the index may be dropped: a table being read cannot be.
            Statement version(m_db, "SELECT (SELECT value FROM meta WHERE key = 'search'),"
                                    " (SELECT value FROM meta WHERE key = 'indexed')");
            ok = version.step() == SQLITE_ROW;
            if (ok) {
                kept = version.text(0);
                indexed = version.integer(1);
            }
        }
        if (ok && kept == QLatin1String(kSearchVersion)) {
            m_indexed = indexed;
        } else if (ok) {
            // A new file, or one indexed another way: the index is made anew from the rows, by
            // the batches and upkeep(), a part at a time, so no copy waits for all of it.
            ok = dropOldIndex();
            ok = ok && exec("DELETE FROM entries WHERE pos <= 0");
            ok = ok && Statement(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES ('search', ?1)")
                           .bind(1, QString::fromLatin1(kSearchVersion)).run();
            ok = ok && exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('indexed', 0)");
        }
    }
    if (ok && exec("COMMIT") && readParts()) return Failure::none;
    const Failure failure = failureOf(sqlite3_errcode(m_db));
    exec("ROLLBACK");
    return failure;
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::importJson(bool alreadyImported, Opened& result) {
    const QString json = m_folder + QStringLiteral("/clipboard.json");
    if (!QFileInfo::exists(json) && !QFileInfo(json).isSymLink()) return Failure::none;
    // Imported before (the rename did not happen, or an older copy wrote it again): set it aside.
    if (alreadyImported) {
        QFile::rename(json, freeName(json + QStringLiteral(".imported")));
        return Failure::none;
    }
    // A fifo, device, folder or oversized file under the name is set aside, never waited on.
    const RegularFile::Read read = RegularFile::read(json, kMaxJsonBytes);
    QJsonParseError error{};
    QJsonDocument doc;
    if (read.ok()) doc = QJsonDocument::fromJson(read.bytes, &error);
    if (!read.ok() || error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Kept, so nothing of it is lost; the history starts empty.
        const QString aside =
            json + ".unreadable-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
        QFile::rename(json, aside);
        result.unreadableJson = aside;
        return Failure::none;
    }
    int skipped = 0;
    QSet<QUuid> seen;
    QList<ClipboardEntry> entries;
    for (const QJsonValue& value : doc.array()) {
        const auto entry = value.isObject() ? ClipboardEntry::fromJson(value.toObject()) : std::nullopt;
        if (!entry || seen.contains(entry->id)) {
            ++skipped;
            continue;
        }
        seen.insert(entry->id);
        entries << *entry;
    }
    // The file's first entry is the newest: it goes in last, on top.
    bool ok = exec("BEGIN IMMEDIATE");
    for (auto it = entries.crbegin(); ok && it != entries.crend(); ++it) ok = insert(*it);
    ok = ok && exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('imported', '1')");
    if (!ok || !exec("COMMIT")) {
        Failure failure = failureOf(sqlite3_errcode(m_db));
        if (failure == Failure::none) failure = Failure::other;
        exec("ROLLBACK");
        return failure;  // clipboard.json stays as it is, for the next start
    }
    QFile::rename(json, freeName(json + QStringLiteral(".imported")));
    result.skippedJsonEntries = skipped;
    return Failure::none;
}

bool ClipboardHistoryDatabase::insert(const ClipboardEntry& e) {
    const QString id = idText(e.id);
    // The same entry removed earlier and still waiting for the index: it goes now, for good.
    if (m_fullText) {
        Statement hidden(m_db, "SELECT seq FROM entries WHERE id = ?1 AND pos < 0");
        if (hidden.bind(1, id).step() == SQLITE_ROW) {
            const qint64 seq = hidden.integer(0);
            hidden.reset();
            if (!unindex(seq) || !Statement(m_db, "DELETE FROM entries WHERE seq = ?1").bind(1, seq).run()) return false;
        }
    }
    // Numbered past every row the index has seen, so a new row is never taken for an indexed one.
    Statement insert(m_db,
                     "INSERT OR IGNORE INTO entries(seq, id, pos, pinned, is_image, text, extra, record)"
                     " VALUES (max((SELECT coalesce(max(seq), 0) FROM entries), ?7) + 1,"
                     " ?1, max((SELECT coalesce(max(pos), 0) FROM entries), 0) + 1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, id).bind(2, qint64(e.isPinned)).bind(3, qint64(e.isImage));
    insert.bind(4, e.text).bind(5, extraOf(e)).bind(6, QString::fromUtf8(recordOf(e))).bind(7, m_indexed);
    if (!insert.run()) return false;
    if (sqlite3_changes(m_db) == 0) return true;  // the id was there already
    const qint64 seq = sqlite3_last_insert_rowid(m_db);
    return insertHeld(seq, heldOf(e))
        && Statement(m_db, "INSERT OR REPLACE INTO ends(seq, tail) VALUES (?1, ?2)")
               .bind(1, seq)
               .bind(2, (lastTwo(e.text) + QLatin1Char('\n') + lastTwo(extraOf(e))).toCaseFolded())
               .run();
}

bool ClipboardHistoryDatabase::removeCopies(const ClipboardEntry& e, QList<QUuid>& removedImages) {
    ClipboardContentKey key = e.contentKey;
    if (key.isNull()) key = e.computeContentKey();
    QList<qint64> rows;
    {
        // Two indexed look-ups, the copies found by their key first (CROSS JOIN keeps that order):
        // a walk over every unpinned row per copy costs a loaded machine a second at 30,000.
        Statement copies(m_db,
                         "SELECT seq, id, is_image FROM entries WHERE id = ?2 AND pos > 0"
                         " UNION SELECT e.seq, e.id, e.is_image FROM held h CROSS JOIN entries e ON e.seq = h.seq"
                         " WHERE h.content_key = ?1 AND e.pinned = 0 AND e.pos > 0");
        copies.bind(1, key.toBytes()).bind(2, idText(e.id));
        int code;
        while ((code = copies.step()) == SQLITE_ROW) {
            rows << copies.integer(0);
            if (copies.integer(2)) removedImages << QUuid::fromString(copies.text(1));
        }
        if (code != SQLITE_DONE) return false;
    }
    for (const qint64 seq : std::as_const(rows))
        if (!removeRows("seq = ?2", seq)) return false;
    return true;
}

bool ClipboardHistoryDatabase::insertHeld(qint64 seq, const Held& held) {
    Statement row(m_db, "INSERT OR REPLACE INTO held(seq, text, record, code, content_key) VALUES (?1, ?2, ?3, ?4, ?5)");
    // NULL text and record: the entry is held whole.
    row.bind(1, seq).bind(4, qint64(held.code)).bind(5, held.key);
    if (!held.text.isNull()) row.bind(2, held.text).bind(3, QString::fromUtf8(held.record));

    return row.run();
}

bool ClipboardHistoryDatabase::removeRows(const char* where, qint64 value) {
    // Rows the index holds are hidden (pos negated, the row's size unchanged, so only its first
    // page is written) until the next batch takes them out of the index with their text.
    const QByteArray hide = QByteArray("UPDATE entries SET pos = -pos WHERE pos > 0 AND seq <= ?1 AND ") + where;
    const QByteArray drop = QByteArray("DELETE FROM entries WHERE pos > 0 AND seq > ?1 AND ") + where;
    return Statement(m_db, hide.constData()).bind(1, m_indexed).bind(2, value).run()
        && Statement(m_db, drop.constData()).bind(1, m_indexed).bind(2, value).run();
}

bool ClipboardHistoryDatabase::indexNewRows(qint64& indexed) {
    if (!m_fullText || m_indexDue) return true;  // a backlog waits for upkeep()
    {
        // Counted only as far as the bound: a backlog of thousands costs a copy no more.
        Statement counts(m_db, "SELECT (SELECT count(*) FROM (SELECT 1 FROM entries WHERE seq > ?1 LIMIT ?2)),"
                               " (SELECT count(*) FROM (SELECT 1 FROM entries WHERE pos < 0 LIMIT ?2))");
        if (counts.bind(1, m_indexed).bind(2, kIndexInline).step() != SQLITE_ROW) return false;
        if (counts.integer(0) < kIndexBatch && counts.integer(1) < kIndexBatch) return true;
        // A backlog (a history just imported, a bound cut far down) is indexed by upkeep(), in
        // parts: the copy of this transaction is not held back by it.
        if (counts.integer(0) >= kIndexInline || counts.integer(1) >= kIndexInline) {
            m_indexDue = true;
            return true;
        }
    }
    return unindexHidden(-1) && indexRows(-1, -1, indexed)
        && Statement(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES ('indexed', ?1)").bind(1, indexed).run();
}

bool ClipboardHistoryDatabase::trim(int keep, QList<QUuid>& droppedImages) {
    Statement bound(m_db, "SELECT pos FROM entries WHERE pinned = 0 AND pos > 0 ORDER BY pos DESC LIMIT 1 OFFSET ?1");
    const int found = bound.bind(1, qint64(keep)).step();
    if (found == SQLITE_DONE) return true;
    if (found != SQLITE_ROW) return false;
    const qint64 lowest = bound.integer(0);  // the newest unpinned row that goes
    {
        Statement images(m_db, "SELECT id FROM entries WHERE pinned = 0 AND is_image = 1 AND pos > 0 AND pos <= ?1");
        images.bind(1, lowest);
        int code;
        while ((code = images.step()) == SQLITE_ROW) droppedImages << QUuid::fromString(images.text(0));
        if (code != SQLITE_DONE) return false;
    }
    if (!removeRows("pinned = 0 AND pos <= ?2", lowest)) return false;
    // Something went: the pinned entries now stand above all others, in their own order.
    return exec("UPDATE entries SET pos = pos + (SELECT max(pos) FROM entries WHERE pinned = 0 AND pos > 0)"
                " - (SELECT min(pos) FROM entries WHERE pinned = 1 AND pos > 0) + 1"
                " WHERE pinned = 1 AND pos > 0 AND (SELECT min(pos) FROM entries WHERE pinned = 1 AND pos > 0)"
                " < (SELECT max(pos) FROM entries WHERE pinned = 0 AND pos > 0)");
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::apply(const QList<Step>& steps, QString* reason) {
    if (!m_db) return Failure::other;
    QList<QUuid> images;
    qint64 indexed = m_indexed;
    bool erased = false;  // an entry removed or cleared: its traces are wiped afterwards
    bool ok = exec("BEGIN IMMEDIATE");
    for (const Step& step : steps) {
        if (!ok) break;
        switch (step.kind) {
        case Step::Kind::insertAtHead:
            ok = insert(step.entry);
            if (ok && step.entry.isImage) images.removeAll(step.entry.id);
            break;
        case Step::Kind::remove: {
            Statement row(m_db, "SELECT seq, is_image FROM entries WHERE id = ?1 AND pos > 0");
            if (row.bind(1, idText(step.id)).step() != SQLITE_ROW) break;
            if (row.integer(1)) images << step.id;
            const qint64 seq = row.integer(0);
            row.reset();
            ok = eraseRow(seq);
            erased = true;
            break;
        }
        case Step::Kind::setPinned:
            ok = Statement(m_db, "UPDATE entries SET pinned = ?2 WHERE id = ?1 AND pos > 0")
                     .bind(1, idText(step.id)).bind(2, qint64(step.pinned)).run();
            break;
        case Step::Kind::trim:
            ok = trim(step.keep, images);
            break;
        case Step::Kind::insertReplacingCopies:
            ok = removeCopies(step.entry, images) && insert(step.entry);
            if (ok && step.entry.isImage) images.removeAll(step.entry.id);
            break;
        case Step::Kind::clearUnpinned: {
            Statement list(m_db, "SELECT id FROM entries WHERE pinned = 0 AND is_image = 1 AND pos > 0");
            while (list.step() == SQLITE_ROW) images << QUuid::fromString(list.text(0));
            ok = eraseUnpinned();
            erased = true;
            break;
        }
        }
    }
    const bool indexDue = m_indexDue;
    ok = ok && indexNewRows(indexed);
    if (ok && exec("COMMIT")) {
        m_indexed = indexed;
        m_wipeDue = m_wipeDue || erased;
        for (const QUuid& id : std::as_const(images)) QFile::remove(imagePath(id));
        return Failure::none;
    }
    Failure failure = failureOf(sqlite3_extended_errcode(m_db));
    if (failure == Failure::none) failure = Failure::other;
    if (reason) *reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    exec("ROLLBACK");
    m_indexDue = indexDue;
    close();
    return failure;
}

QList<ClipboardEntry> ClipboardHistoryDatabase::readAll(int* code, int limit, qint64 belowPos) {
    return readRows(false, code, limit, belowPos);
}

QList<ClipboardEntry> ClipboardHistoryDatabase::readRows(bool held, int* code, int limit, qint64 belowPos, int* read,
                                                         qint64* lastPos, const std::function<bool()>& stop,
                                                         bool* stopped) {
    QList<ClipboardEntry> entries;
    if (!m_db) return entries;
    // Held: the whole text and record only of entries held whole (short ones), so a long
    // history's start-up reads a few hundred bytes per entry.
    QByteArray sql = held ? "SELECT e.pinned, CASE WHEN h.text IS NULL THEN e.text END, CASE WHEN h.text IS NULL THEN"
                            " e.record END, h.text, h.record, h.code, h.content_key, e.pos FROM entries e"
                            " LEFT JOIN held h ON h.seq = e.seq"
                          : "SELECT e.pinned, e.text, e.record, NULL, NULL, 0, h.content_key, e.pos FROM entries e"
                            " LEFT JOIN held h ON h.seq = e.seq";
    sql += belowPos >= 0 ? " WHERE e.pos > 0 AND e.pos < ?2 ORDER BY e.pos DESC LIMIT ?1"
                         : " WHERE e.pos > 0 ORDER BY e.pos DESC LIMIT ?1";
    Statement rows(m_db, sql.constData());
    rows.bind(1, qint64(limit));
    if (belowPos >= 0) rows.bind(2, belowPos);
    // Source names and window titles repeat from entry to entry: one of each, shared.
    QHash<QString, CompactOptional<QString>> names;
    auto share = [&](CompactOptional<QString>& field) {
        if (!field) return;
        auto it = names.constFind(*field);
        if (it == names.cend()) it = names.insert(*field, field);
        field = *it;
    };
    int last;
    while ((last = rows.step()) == SQLITE_ROW) {
        if (read) ++*read;
        if (lastPos) *lastPos = rows.integer(7);
        const bool abridged = !rows.isNull(3);
        auto e = abridged ? entryOf(rows.text(3), rows.integer(0) != 0, rows.text(4))
                          : entryOf(rows.text(1), rows.integer(0) != 0, rows.text(2));
        if (!e) continue;
        e->isAbridged = abridged;
        e->abridgedCode = abridged && rows.integer(5) != 0;
        e->contentKey = ClipboardContentKey::fromBytes(rows.blob(6));
        if (held) e->text = e->text.compacted();
        share(e->sourceApp);
        share(e->sourceDesktopId);
        share(e->sourceWindowTitle);
        entries << std::move(*e);
        if (stop && stop()) {
            if (stopped) *stopped = true;
            last = SQLITE_DONE;
            break;
        }
    }
    if (code) *code = rows.ok() ? last : sqlite3_errcode(m_db);
    return entries;
}

std::optional<ClipboardEntry> ClipboardHistoryDatabase::readEntry(const QUuid& id) {
    if (!m_db) return std::nullopt;
    Statement row(m_db, "SELECT e.pinned, e.text, e.record, h.content_key FROM entries e LEFT JOIN held h ON h.seq = e.seq"
                        " WHERE e.id = ?1 AND e.pos > 0");
    if (row.bind(1, idText(id)).step() != SQLITE_ROW) return std::nullopt;
    auto e = entryOf(row.text(1), row.integer(0) != 0, row.text(2));
    if (e) e->contentKey = ClipboardContentKey::fromBytes(row.blob(3));
    return e;
}

bool ClipboardHistoryDatabase::addEnds() {
    {
        Statement marker(m_db, "SELECT value FROM meta WHERE key = 'ends'");
        const int code = marker.step();
        if (code == SQLITE_ROW) {
            m_endsFrom = marker.integer(0);
            return true;
        }
        if (code != SQLITE_DONE) return false;
    }
    // Rows already stored keep none (finding their ends reads them whole): a short search reads them.
    bool ok = exec("BEGIN IMMEDIATE");
    for (const char* sql : kEndsSchema) ok = ok && exec(sql);
    {
        Statement last(m_db, "SELECT coalesce(max(seq), 0) + 1 FROM entries");
        ok = ok && last.step() == SQLITE_ROW;
        if (ok) m_endsFrom = last.integer(0);
    }
    ok = ok && Statement(m_db, "INSERT INTO meta(key, value) VALUES ('ends', ?1)").bind(1, m_endsFrom).run();
    if (ok && exec("COMMIT")) return true;
    exec("ROLLBACK");
    return false;
}

bool ClipboardHistoryDatabase::addHeldForms() {
    {
        Statement marker(m_db, "SELECT count(*) FROM meta WHERE key = 'held'");
        if (marker.step() != SQLITE_ROW) return false;
        if (marker.integer(0) > 0) return true;
    }
    // A new file, or one from before the held forms: they are made from the whole rows, once.
    bool ok = exec("BEGIN IMMEDIATE");
    for (const char* sql : kHeldSchema) ok = ok && exec(sql);
    if (ok) {
        QList<std::pair<qint64, Held>> made;
        {
            Statement rows(m_db, "SELECT seq, pinned, text, record FROM entries WHERE pos > 0");
            while (rows.step() == SQLITE_ROW)
                if (const auto e = entryOf(rows.text(2), rows.integer(1) != 0, rows.text(3)))
                    made.append({rows.integer(0), heldOf(*e)});
        }
        for (const auto& [seq, held] : std::as_const(made)) {
            if (!ok) break;
            ok = insertHeld(seq, held);
        }
    }
    ok = ok && exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('held', '1')");
    if (ok && exec("COMMIT")) return true;
    exec("ROLLBACK");
    return false;
}

void ClipboardHistoryDatabase::imageWriteStarting(const QUuid& id) {
    const QMutexLocker lock(&m_writingLock);
    m_writing.insert(idText(id) + QStringLiteral(".png"));
}

void ClipboardHistoryDatabase::imageWriteDone(const QUuid& id) {
    const QMutexLocker lock(&m_writingLock);
    m_writing.remove(idText(id) + QStringLiteral(".png"));
}

void ClipboardHistoryDatabase::removeOrphanImages() const {
    const QString dir = m_folder + QStringLiteral("/Images");
    if (!QDir(dir).exists()) return;
    QSet<QString> named;
    {
        Statement images(m_db, "SELECT id FROM entries WHERE is_image = 1 AND pos > 0");
        int code;
        while ((code = images.step()) == SQLITE_ROW) named.insert(images.text(0) + QStringLiteral(".png"));
        if (code != SQLITE_DONE) return;  // unknown: nothing is deleted
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Read after the listing: a file listed was begun after its write was announced. A copy on
    // the clipboard at start is written while the history loads, before its row is stored.
    const QMutexLocker lock(&m_writingLock);
    for (const QString& name : files)
        if (!named.contains(name) && !m_writing.contains(name) && !QUuid::fromString(name.chopped(4)).isNull())
            QFile::remove(dir + '/' + name);
}
