#include "clipboard/ClipboardHistoryDatabase.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above what a history of text entries takes (images live in their own files); a larger
// clipboard.json is set aside rather than read whole.
constexpr qint64 kMaxJsonBytes = 64 * 1024 * 1024;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS entries("
    " seq INTEGER PRIMARY KEY,"   // stable row id, the search index's key
    " id TEXT NOT NULL UNIQUE,"
    " pos INTEGER NOT NULL,"      // order: higher is nearer the top
    " pinned INTEGER NOT NULL,"
    " is_image INTEGER NOT NULL,"
    " text TEXT NOT NULL,"
    " extra TEXT NOT NULL,"       // source and file names, searched with the text
    " record TEXT NOT NULL)",     // the other fields, as the entry's JSON
    "CREATE INDEX IF NOT EXISTS entries_pos ON entries(pos)",
    "CREATE INDEX IF NOT EXISTS entries_pinned_pos ON entries(pinned, pos)",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)",
};

const char* const kSearchSchema[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS entries_search USING fts5("
    " text, extra, content='entries', content_rowid='seq', tokenize='trigram')",
    "CREATE TRIGGER IF NOT EXISTS entries_search_insert AFTER INSERT ON entries BEGIN"
    " INSERT INTO entries_search(rowid, text, extra) VALUES (new.seq, new.text, new.extra); END",
    "CREATE TRIGGER IF NOT EXISTS entries_search_delete AFTER DELETE ON entries BEGIN"
    " INSERT INTO entries_search(entries_search, rowid, text, extra)"
    " VALUES ('delete', old.seq, old.text, old.extra); END",
};

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_statement != nullptr; }
    Statement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    int step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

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

std::optional<ClipboardEntry> entryOf(const QString& text, bool pinned, const QString& record) {
    QJsonObject o = QJsonDocument::fromJson(record.toUtf8()).object();
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("isPinned"), pinned);
    return ClipboardEntry::fromJson(o);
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

ClipboardHistoryDatabase::Opened ClipboardHistoryDatabase::open(int firstRows) {
    Opened result;
    close();
    m_opened = true;
    const QByteArray file = QFile::encodeName(path());
    auto fail = [&](Failure failure, const QString& reason = {}) {
        result.failure = failure;
        result.reason = reason;
        close();
        return result;
    };

    struct stat st {};
    if (::stat(file.constData(), &st) == 0) {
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

    const int opened = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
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
    // Pages a copy rewrites again and again (the top of the list) reach the file once per 4 MiB.
    exec("PRAGMA wal_autocheckpoint=4000");
    if (const Failure schema = createSchema(); schema != Failure::none)
        return fail(schema, QString::fromUtf8(sqlite3_errmsg(m_db)));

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

    int code = SQLITE_DONE;
    result.entries = readAll(&code, firstRows);
    m_restBelow = -1;
    if (firstRows >= 0 && result.entries.size() == firstRows && code == SQLITE_DONE) {
        Statement last(m_db, "SELECT pos FROM entries ORDER BY pos DESC LIMIT 1 OFFSET ?1");
        if (last.bind(1, qint64(firstRows - 1)).step() == SQLITE_ROW) m_restBelow = last.integer(0);
    }
    if (code != SQLITE_DONE) {
        result.entries.clear();
        return fail(failureOf(code), QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    if (m_restBelow < 0) removeOrphanImages(result.entries);
    return result;
}

QList<ClipboardEntry> ClipboardHistoryDatabase::readRest() {
    if (m_restBelow < 0) return {};
    int code = SQLITE_DONE;
    QList<ClipboardEntry> rest = readAll(&code, -1, std::exchange(m_restBelow, -1));
    if (code == SQLITE_DONE) removeOrphanImages(readAll());
    return rest;
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::createSchema() {
    if (!exec("BEGIN IMMEDIATE")) return failureOf(sqlite3_errcode(m_db));
    bool ok = true;
    for (const char* sql : kSchema) ok = ok && exec(sql);
    if (m_fullText)
        for (const char* sql : kSearchSchema) ok = ok && exec(sql);
    if (ok && exec("COMMIT")) return Failure::none;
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
    Statement insert(m_db,
                     "INSERT OR IGNORE INTO entries(id, pos, pinned, is_image, text, extra, record)"
                     " VALUES (?1, (SELECT coalesce(max(pos), 0) + 1 FROM entries), ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, idText(e.id)).bind(2, qint64(e.isPinned)).bind(3, qint64(e.isImage));
    insert.bind(4, e.text).bind(5, extraOf(e)).bind(6, QString::fromUtf8(recordOf(e)));
    return insert.run();
}

bool ClipboardHistoryDatabase::trim(int keep, QList<QUuid>& droppedImages) {
    {
        Statement images(m_db, "SELECT id FROM entries WHERE pinned = 0 AND is_image = 1 AND pos <= "
                               "(SELECT pos FROM entries WHERE pinned = 0 ORDER BY pos DESC LIMIT 1 OFFSET ?1)");
        images.bind(1, qint64(keep));
        int code;
        while ((code = images.step()) == SQLITE_ROW) droppedImages << QUuid::fromString(images.text(0));
        if (code != SQLITE_DONE) return false;
    }
    Statement drop(m_db, "DELETE FROM entries WHERE pinned = 0 AND pos <= "
                         "(SELECT pos FROM entries WHERE pinned = 0 ORDER BY pos DESC LIMIT 1 OFFSET ?1)");
    drop.bind(1, qint64(keep));
    if (!drop.run()) return false;
    if (sqlite3_changes(m_db) == 0) return true;
    // Something went: the pinned entries now stand above all others, in their own order.
    return exec("UPDATE entries SET pos = pos + (SELECT max(pos) FROM entries WHERE pinned = 0)"
                " - (SELECT min(pos) FROM entries WHERE pinned = 1) + 1"
                " WHERE pinned = 1 AND (SELECT min(pos) FROM entries WHERE pinned = 1)"
                " < (SELECT max(pos) FROM entries WHERE pinned = 0)");
}

ClipboardHistoryDatabase::Failure ClipboardHistoryDatabase::apply(const QList<Step>& steps, QString* reason) {
    if (!m_db) return Failure::other;
    QList<QUuid> images;
    bool ok = exec("BEGIN IMMEDIATE");
    for (const Step& step : steps) {
        if (!ok) break;
        switch (step.kind) {
        case Step::Kind::insertAtHead:
            ok = insert(step.entry);
            if (ok && step.entry.isImage) images.removeAll(step.entry.id);
            break;
        case Step::Kind::remove: {
            Statement image(m_db, "SELECT is_image FROM entries WHERE id = ?1");
            if (image.bind(1, idText(step.id)).step() == SQLITE_ROW && image.integer(0)) images << step.id;
            ok = Statement(m_db, "DELETE FROM entries WHERE id = ?1").bind(1, idText(step.id)).run();
            break;
        }
        case Step::Kind::setPinned:
            ok = Statement(m_db, "UPDATE entries SET pinned = ?2 WHERE id = ?1")
                     .bind(1, idText(step.id)).bind(2, qint64(step.pinned)).run();
            break;
        case Step::Kind::trim:
            ok = trim(step.keep, images);
            break;
        case Step::Kind::clearUnpinned: {
            Statement list(m_db, "SELECT id FROM entries WHERE pinned = 0 AND is_image = 1");
            while (list.step() == SQLITE_ROW) images << QUuid::fromString(list.text(0));
            ok = exec("DELETE FROM entries WHERE pinned = 0");
            break;
        }
        }
    }
    if (ok && exec("COMMIT")) {
        for (const QUuid& id : std::as_const(images)) QFile::remove(imagePath(id));
        return Failure::none;
    }
    Failure failure = failureOf(sqlite3_extended_errcode(m_db));
    if (failure == Failure::none) failure = Failure::other;
    if (reason) *reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    exec("ROLLBACK");
    close();
    return failure;
}

QList<ClipboardEntry> ClipboardHistoryDatabase::readAll(int* code, int limit, qint64 belowPos) {
    QList<ClipboardEntry> entries;
    if (!m_db) return entries;
    Statement rows(m_db, belowPos >= 0
                             ? "SELECT pinned, text, record FROM entries WHERE pos < ?2 ORDER BY pos DESC LIMIT ?1"
                             : "SELECT pinned, text, record FROM entries ORDER BY pos DESC LIMIT ?1");
    rows.bind(1, qint64(limit));
    if (belowPos >= 0) rows.bind(2, belowPos);
    int last;
    while ((last = rows.step()) == SQLITE_ROW)
        if (auto e = entryOf(rows.text(1), rows.integer(0) != 0, rows.text(2))) entries << *e;
    if (code) *code = rows.ok() ? last : sqlite3_errcode(m_db);
    return entries;
}

QList<QUuid> ClipboardHistoryDatabase::search(const QString& query) {
    QList<QUuid> ids;
    if (!m_db) return ids;
    if (query.isEmpty()) {
        Statement all(m_db, "SELECT id FROM entries ORDER BY pos DESC");
        while (all.step() == SQLITE_ROW) ids << QUuid::fromString(all.text(0));
        return ids;
    }
    // Three characters make a trigram the index can answer (case folded, as a substring); the
    // query goes in as one quoted phrase, so none of its characters is query syntax.
    if (m_fullText && query.toUcs4().size() >= 3) {
        QString phrase = query;
        phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
        Statement found(m_db, "SELECT e.id FROM entries_search JOIN entries e ON e.seq = entries_search.rowid"
                              " WHERE entries_search MATCH ?1 ORDER BY e.pos DESC");
        found.bind(1, QLatin1Char('"') + phrase + QLatin1Char('"'));
        while (found.step() == SQLITE_ROW) ids << QUuid::fromString(found.text(0));
        return ids;
    }
    // Shorter queries (or no index): one pass over the stored rows, compared as the entries
    // compare themselves.
    Statement rows(m_db, "SELECT id, text, extra FROM entries ORDER BY pos DESC");
    while (rows.step() == SQLITE_ROW)
        if (rows.text(1).contains(query, Qt::CaseInsensitive) || rows.text(2).contains(query, Qt::CaseInsensitive))
            ids << QUuid::fromString(rows.text(0));
    return ids;
}

void ClipboardHistoryDatabase::removeOrphanImages(const QList<ClipboardEntry>& entries) const {
    const QString dir = m_folder + QStringLiteral("/Images");
    if (!QDir(dir).exists()) return;
    QSet<QString> named;
    for (const ClipboardEntry& e : entries)
        if (e.isImage) named.insert(idText(e.id) + QStringLiteral(".png"));
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& name : files)
        if (!named.contains(name) && !QUuid::fromString(name.chopped(4)).isNull()) QFile::remove(dir + '/' + name);
}
