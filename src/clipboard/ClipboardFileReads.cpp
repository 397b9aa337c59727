#include "clipboard/ClipboardFileReads.h"

#include <sqlite3.h>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Large enough for a 10 KiB entry's chain of pages, small enough that a single page read
// costs little more than it did.
constexpr int kReadBlock = 16 * 1024;
// The first byte of a table's leaf page (SQLite's file format).
constexpr unsigned char kTableLeaf = 0x0D;

// Our file: the block held, then the default layer's own file (its size known only at run time).
struct BlockFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDb;
    sqlite3_int64 fileSize;  // -1: not known since the last change
    sqlite3_int64 lastEnd;  // where the last read ended
    bool lastTableLeaf;  // the last read was a table's leaf page (a row's first page)
    sqlite3_int64 blockStart;
    int blockSize;  // 0: nothing held
    unsigned char block[kReadBlock];
};

sqlite3_vfs* defaultVfs = nullptr;
sqlite3_vfs blockVfs;
sqlite3_io_methods blockMethods;

BlockFile* blockFileOf(sqlite3_file* file) { return reinterpret_cast<BlockFile*>(file); }
void dropBlock(sqlite3_file* file) {
    blockFileOf(file)->blockSize = 0;
    blockFileOf(file)->fileSize = -1;
}

int blockRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    BlockFile* f = blockFileOf(file);
    sqlite3_file* real = f->real;
    if (!f->mainDb || amount >= kReadBlock) return real->pMethods->xRead(real, out, amount, offset);
    const bool following = offset == std::exchange(f->lastEnd, offset + amount);
    // A row too long for its leaf page goes on in a chain of pages: the page read next after
    // the leaf is most likely the chain's first, and the rest follow it.
    const bool afterLeaf = std::exchange(f->lastTableLeaf, false);
    if (f->blockSize == 0 || offset < f->blockStart || offset + amount > f->blockStart + f->blockSize) {
        // A block only for a page that follows the last one read, as a chain's pages do, or that
        // comes right after a row's leaf page: single pages here and there (an index, a small
        // table) are read as they were.
        if (!following && !afterLeaf) {
            const int code = real->pMethods->xRead(real, out, amount, offset);
            // Page 1 begins with the file's header, every other page with its kind.
            f->lastTableLeaf = code == SQLITE_OK && offset > 0 && static_cast<unsigned char*>(out)[0] == kTableLeaf;
            return code;
        }
        f->blockSize = 0;
        if (f->fileSize < 0 && real->pMethods->xFileSize(real, &f->fileSize) != SQLITE_OK) f->fileSize = -1;
        if (f->fileSize < 0 || offset >= f->fileSize) return real->pMethods->xRead(real, out, amount, offset);
        const int length = int(std::min<sqlite3_int64>(kReadBlock, f->fileSize - offset));
        if (length < amount) return real->pMethods->xRead(real, out, amount, offset);
        const int code = real->pMethods->xRead(real, f->block, length, offset);
        if (code != SQLITE_OK) return real->pMethods->xRead(real, out, amount, offset);
        f->blockStart = offset;
        f->blockSize = length;
    }
    std::memcpy(out, f->block + (offset - f->blockStart), size_t(amount));
    return SQLITE_OK;
}

// Anything that may change the file or let another change it drops the block first.
int blockWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    dropBlock(file);
    return blockFileOf(file)->real->pMethods->xWrite(blockFileOf(file)->real, data, amount, offset);
}
int blockTruncate(sqlite3_file* file, sqlite3_int64 size) {
    dropBlock(file);
    return blockFileOf(file)->real->pMethods->xTruncate(blockFileOf(file)->real, size);
}
int blockLock(sqlite3_file* file, int level) {
    dropBlock(file);
    return blockFileOf(file)->real->pMethods->xLock(blockFileOf(file)->real, level);
}
int blockUnlock(sqlite3_file* file, int level) {
    dropBlock(file);
    return blockFileOf(file)->real->pMethods->xUnlock(blockFileOf(file)->real, level);
}
int blockClose(sqlite3_file* file) {
    sqlite3_file* real = blockFileOf(file)->real;
    const int code = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->pMethods = nullptr;
    return code;
}
int blockSync(sqlite3_file* f, int flags) { return blockFileOf(f)->real->pMethods->xSync(blockFileOf(f)->real, flags); }
int blockFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return blockFileOf(f)->real->pMethods->xFileSize(blockFileOf(f)->real, size);
}
int blockCheckReservedLock(sqlite3_file* f, int* out) {
    return blockFileOf(f)->real->pMethods->xCheckReservedLock(blockFileOf(f)->real, out);
}
int blockFileControl(sqlite3_file* f, int op, void* arg) {
    return blockFileOf(f)->real->pMethods->xFileControl(blockFileOf(f)->real, op, arg);
}
int blockSectorSize(sqlite3_file* f) { return blockFileOf(f)->real->pMethods->xSectorSize(blockFileOf(f)->real); }
int blockDeviceCharacteristics(sqlite3_file* f) {
    return blockFileOf(f)->real->pMethods->xDeviceCharacteristics(blockFileOf(f)->real);
}
int blockShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return blockFileOf(f)->real->pMethods->xShmMap(blockFileOf(f)->real, region, size, extend, out);
}
int blockShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return blockFileOf(f)->real->pMethods->xShmLock(blockFileOf(f)->real, offset, n, flags);
}
void blockShmBarrier(sqlite3_file* f) { blockFileOf(f)->real->pMethods->xShmBarrier(blockFileOf(f)->real); }
int blockShmUnmap(sqlite3_file* f, int deleteFlag) {
    return blockFileOf(f)->real->pMethods->xShmUnmap(blockFileOf(f)->real, deleteFlag);
}
// No memory maps: every read goes through blockRead.
int blockFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int blockUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

int blockOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    BlockFile* f = blockFileOf(file);
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(BlockFile));
    f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->fileSize = -1;
    f->lastEnd = -1;
    f->lastTableLeaf = false;
    f->blockStart = 0;
    f->blockSize = 0;
    f->real->pMethods = nullptr;
    const int code = defaultVfs->xOpen(defaultVfs, name, f->real, flags, outFlags);
    file->pMethods = f->real->pMethods ? &blockMethods : nullptr;
    return code;
}

}  // namespace

const char* ClipboardFileReads::vfsName() {
    static const char* const name = []() -> const char* {
        defaultVfs = sqlite3_vfs_find(nullptr);
        if (!defaultVfs) return nullptr;
        blockMethods = sqlite3_io_methods{3,
                                          blockClose,
                                          blockRead,
                                          blockWrite,
                                          blockTruncate,
                                          blockSync,
                                          blockFileSize,
                                          blockLock,
                                          blockUnlock,
                                          blockCheckReservedLock,
                                          blockFileControl,
                                          blockSectorSize,
                                          blockDeviceCharacteristics,
                                          blockShmMap,
                                          blockShmLock,
                                          blockShmBarrier,
                                          blockShmUnmap,
                                          blockFetch,
                                          blockUnfetch};
        blockVfs = *defaultVfs;
        blockVfs.zName = "tolvane-blocks";
        blockVfs.szOsFile = int(sizeof(BlockFile)) + defaultVfs->szOsFile;
        blockVfs.xOpen = blockOpen;
        blockVfs.pNext = nullptr;
        if (sqlite3_vfs_register(&blockVfs, 0) != SQLITE_OK) return nullptr;
        return blockVfs.zName;
    }();
    return name;
}
