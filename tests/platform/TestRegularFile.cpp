/*
 * Writes real files into a temporary folder and reads them back through RegularFile, in pieces and
 * whole. Both ways get the same path and limit, so their results can be set side by side. The
 * accepting test joins the pieces it is handed and compares them with the source bytes, while the
 * refusing test counts handed pieces and expects none.
 */
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every byte once, in order, whatever the size of the pieces; the whole read agrees.
TEST(RegularFile, PiecesOfAnySizeMakeUpTheFileAndTheWholeReadAgrees) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config");
    QByteArray bytes;
    // At 70000 bytes the file is longer than the 65536-byte piece size, so that round needs at
    // least two pieces, say 65536 and 4464. The 1 << 20 round has room for the whole file in one
    // piece, and the limit of 1 << 20 is not reached.
    for (int i = 0; i < 70000; ++i) bytes += char('a' + i % 26);
    put(path, bytes);
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(7), qsizetype(64 * 1024), qsizetype(1 << 20)}) {
        SCOPED_TRACE(pieceBytes);
        QByteArray joined;
        qsizetype largest = 0;
        const RegularFile::Read read = RegularFile::readInPieces(path, 1 << 20, pieceBytes, [&](QByteArrayView piece) {
            joined += piece;
            largest = std::max(largest, piece.size());
        });
        EXPECT_EQ(read.status, RegularFile::Status::ok);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_EQ(joined, bytes);
        EXPECT_LE(largest, pieceBytes);
    }
    const RegularFile::Read whole = RegularFile::read(path, 1 << 20);
    EXPECT_EQ(whole.status, RegularFile::Status::ok);
    EXPECT_EQ(whole.bytes, bytes);
}

// What is not a regular file within the limit is never read, in pieces or whole.
TEST(RegularFile, MissingOddAndOversizedFilesAreRefusedWithoutWaiting) {
    QTemporaryDir dir;
    // One byte over the limit of 1000 used below, so a size check that is off by one shows up
    // here.
    put(dir.filePath("large"), QByteArray(1001, 'x'));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);  // a read would wait for a writer
    struct Case {
        const char* name;
        RegularFile::Status status;
    };
    for (const Case& c : {Case{"none", RegularFile::Status::missing}, Case{"large", RegularFile::Status::tooLarge},
                          Case{"folder", RegularFile::Status::notRegular}, Case{"fifo", RegularFile::Status::notRegular}}) {
        SCOPED_TRACE(c.name);
        int pieces = 0;
        const RegularFile::Read read =
            RegularFile::readInPieces(dir.filePath(c.name), 1000, 64, [&](QByteArrayView) { ++pieces; });
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(pieces, 0);
        EXPECT_EQ(RegularFile::read(dir.filePath(c.name), 1000).status, c.status);
    }
}

}  // namespace
