#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace RegularFile
