#pragma once

#include <QByteArray>
#include <QString>

namespace KernelFile {
// Reads a small kernel file (/proc, /sys) whole with plain calls, up to `limit` bytes: such files
// report a size of 0, so nothing may trust their size. Empty when it cannot be opened.
QByteArray read(const QString& path, qsizetype limit = 1 << 20);
}  // namespace KernelFile
