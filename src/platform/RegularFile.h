#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Reads a small stored file without ever blocking or swallowing memory: the path is opened
// non-blocking (a fifo or device under the name cannot hang the caller) and read only when it
// is a regular file of at most `maxBytes`.
namespace RegularFile {

enum class Status { ok, missing, notRegular, tooLarge, unreadable };

struct Read {
    Status status = Status::missing;
    QByteArray bytes;  // the content, for ok
    QString error;     // the system's reason, for unreadable
    bool ok() const { return status == Status::ok; }
};

Read read(const QString& path, qint64 maxBytes);

// The same checks, the content handed to `take` in pieces of at most `pieceBytes`, each read into
// one reused buffer, so a large file is never held whole; `bytes` stays empty. When the status is
// not ok, pieces already taken are to be dropped (the file grew past the limit or failed midway).
Read readInPieces(const QString& path, qint64 maxBytes, qsizetype pieceBytes,
                  const std::function<void(QByteArrayView)>& take);

}  // namespace RegularFile
