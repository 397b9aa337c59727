#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// An input is a first byte saying where the file's pieces are cut (every 1 to 17 bytes, as the
// program hands a file over in pieces cut anywhere) and the file's bytes.
struct FuzzInput {
    qsizetype pieceBytes = 1;
    QByteArrayView bytes;

    FuzzInput(const uint8_t* data, size_t size)
        : pieceBytes(size ? 1 + data[0] % 17 : 1),
          bytes(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 1), qsizetype(size ? size - 1 : 0)) {}

    static void inPieces(QByteArrayView bytes, qsizetype pieceBytes, const auto& add) {
        for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
            add(bytes.sliced(at, std::min(pieceBytes, bytes.size() - at)));
    }

    // What `read(bytes, pieceBytes)` gives for the whole file, which must be what it gives for the
    // file in pieces: a difference stops the run.
    auto sameWholeAndInPieces(const auto& read) const {
        auto whole = read(bytes, std::max<qsizetype>(1, bytes.size()));
        if (!(read(bytes, pieceBytes) == whole)) std::abort();
        return whole;
    }
};
