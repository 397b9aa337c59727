#include "ssh/SSHConfigUtf8Check.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

bool SSHConfigUtf8Check::isUtf8(QByteArrayView bytes) {
    // Most files are ASCII throughout: eight bytes at a time, nothing decoded.
    qsizetype ascii = 0;
    for (quint64 word = 0; ascii + 8 <= bytes.size(); ascii += 8) {
        std::memcpy(&word, bytes.data() + ascii, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (ascii < bytes.size() && uchar(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == bytes.size()) return true;
    constexpr qsizetype kPiece = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = std::min(at + kPiece, bytes.size());
        // A continuation byte never starts a piece (past three in a row it is not UTF-8 anyway).
        for (int step = 0; step < 3 && end < bytes.size() && (uchar(bytes[end]) & 0xc0) == 0x80; ++step) ++end;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const size_t room = size_t(decoder.requiredSpace(end - at));
        if (m_scratch.size() < room) m_scratch.resize(room);
        decoder.appendToBuffer(m_scratch.data(), bytes.sliced(at, end - at));
        if (decoder.hasError()) return false;
        at = end;
    }
    return true;
}
