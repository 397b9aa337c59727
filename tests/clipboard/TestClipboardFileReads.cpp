#include "clipboard/ClipboardFileReads.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

sqlite3* openThroughBlocks(const QString& path) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ClipboardFileReads::vfsName());
    EXPECT_EQ(code, SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    return db;
}

// Each row's value: 10 KiB of one byte, so a stale page shows as a wrong byte. Rows there are
// rewritten in place (same size: the same pages).
void writeRows(sqlite3* db, char fill) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
                                 -1, &statement, nullptr), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int k = 0; k < 40; ++k) {
        const QByteArray value(10 * 1024, char(fill + k % 3));
        sqlite3_bind_int(statement, 1, k);
        sqlite3_bind_blob(statement, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_reset(statement);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(statement);
}

// Rows whose value is not what writeRows(fill) stored. Read the other way round than last time,
// the rows read last (whose pages a block may hold) come first.
int wrongRows(sqlite3* db, char fill, bool descending) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, descending ? "SELECT k, v FROM t ORDER BY k DESC" : "SELECT k, v FROM t ORDER BY k",
                                 -1, &statement, nullptr), SQLITE_OK);
    int wrong = 0;
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        const QByteArray value(static_cast<const char*>(sqlite3_column_blob(statement, 1)), sqlite3_column_bytes(statement, 1));
        if (value != QByteArray(10 * 1024, char(fill + sqlite3_column_int(statement, 0) % 3))) ++wrong;
    }
    sqlite3_finalize(statement);
    return rows == 40 ? wrong : 40;
}

}  // namespace

// Pages read ahead in a block are never answered after the file changed: not after this
// connection wrote, nor after another one did (rollback journal and WAL alike).
TEST(ClipboardFileReads, ABlockReadAheadNeverOutlivesAWrite) {
    ASSERT_NE(ClipboardFileReads::vfsName(), nullptr);
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        QTemporaryDir dir;
        const QString path = dir.path() + "/blocks.sqlite";
        sqlite3* writer = openThroughBlocks(path);
        sqlite3_exec(writer, "PRAGMA page_size=1024", nullptr, nullptr, nullptr);
        sqlite3_exec(writer, (QByteArray("PRAGMA journal_mode=") + journal).constData(), nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(writer, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
        writeRows(writer, 'a');
        sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3* reader = openThroughBlocks(path);
        EXPECT_EQ(wrongRows(reader, 'a', false), 0);
        EXPECT_EQ(wrongRows(writer, 'a', false), 0);
        bool descending = true;
        for (const char fill : {'k', 'u', 'D'}) {
            writeRows(writer, fill);
            sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            EXPECT_EQ(wrongRows(reader, fill, descending), 0) << fill;
            EXPECT_EQ(wrongRows(writer, fill, descending), 0) << fill;
            descending = !descending;
        }
        writeRows(reader, 'N');
        EXPECT_EQ(wrongRows(writer, 'N', descending), 0);
        sqlite3_close(reader);
        sqlite3_close(writer);
    }
}
