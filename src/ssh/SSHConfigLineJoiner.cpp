/*
 * Cuts incoming bytes after their last newline: whole lines go to the callback, the tail waits for
 * the next call, and finish hands over what remains.
 */
#include "ssh/SSHConfigLineJoiner.h"

#include <cstring>

void SSHConfigLineJoiner::add(QByteArrayView bytes, const Lines& lines) {
    const char* last = nullptr;
    for (qsizetype i = bytes.size(); i > 0; --i)
        if (bytes[i - 1] == '\n') {
            last = bytes.data() + i - 1;
            break;
        }
    if (!last) {
        m_openLine += bytes;
        return;
    }
    qsizetype wholeFrom = 0;
    if (!m_openLine.isEmpty()) {
        const qsizetype rest = qsizetype(static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size()))) -
                                         bytes.data());
        m_openLine += bytes.first(rest + 1);
        // The view points into the kept line, cleared next, so the callback must not hold on to
        // it.
        lines(m_openLine);
        m_openLine.clear();
        wholeFrom = rest + 1;
    }
    const qsizetype end = qsizetype(last - bytes.data()) + 1;
    // Empty when the only newline ended the kept line.
    lines(bytes.sliced(wholeFrom, end - wholeFrom));
    m_openLine = bytes.sliced(end).toByteArray();
}

void SSHConfigLineJoiner::finish(const Lines& lines) {
    lines(m_openLine);
    m_openLine.clear();
}
