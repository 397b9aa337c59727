#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Pieces of a file split anywhere, handed on as runs of whole lines: the start of a line a piece
// leaves open waits for the next.
class SSHConfigPieces {
public:
    using Lines = std::function<void(QByteArrayView)>;
    void add(QByteArrayView bytes, const Lines& lines);
    // After the last piece: the line it left open, if any.
    void finish(const Lines& lines);

private:
    QByteArray m_openLine;
};
