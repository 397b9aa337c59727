#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// A file read in chunks cut anywhere, handed on as runs of whole lines: the start of a line a chunk
// leaves open waits for the next.
class SSHConfigLineJoiner {
public:
    using Lines = std::function<void(QByteArrayView)>;
    void add(QByteArrayView bytes, const Lines& lines);
    // After the last chunk: the line it left open, if any.
    void finish(const Lines& lines);

private:
    QByteArray m_openLine;
};
