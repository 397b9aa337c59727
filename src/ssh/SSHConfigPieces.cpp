/*
 * Passes on whole lines from input cut at arbitrary points, holding back an unfinished end until a
 * later call completes it or finish releases it.
 */
#include "ssh/SSHConfigPieces.h"

#include <cstring>

void SSHConfigPieces::add(QByteArrayView bytes, const Lines& lines) {
    const char* last = nullptr;
    for (qsizetype i = bytes.size(); i > 0; --i)
        if (bytes[i - 1] == '\n') {
            last = bytes.data() + i - 1;
            break;
        }
    if (!last) {
        m_partLine += bytes;
        return;
    }
    qsizetype wholeFrom = 0;
    if (!m_partLine.isEmpty()) {
        // A newline is sure to be found, since the search above met one.
        const qsizetype rest = qsizetype(static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size()))) -
                                         bytes.data());
        m_partLine += bytes.first(rest + 1);
        // With "Po" held and "rt 22\n" added, this run is "Port 22\n".
        lines(m_partLine);
        m_partLine.clear();
        wholeFrom = rest + 1;
    }
    const qsizetype end = qsizetype(last - bytes.data()) + 1;
    lines(bytes.sliced(wholeFrom, end - wholeFrom));
    m_partLine = bytes.sliced(end).toByteArray();
}

void SSHConfigPieces::finish(const Lines& lines) {
    lines(m_partLine);
    m_partLine.clear();
}
