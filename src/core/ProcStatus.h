#pragma once

#include <QByteArray>
#include <optional>

// Fields of the kernel's /proc/<pid>/status text.
namespace ProcStatus {
// The effective uid: the second value of the "Uid:" line.
std::optional<quint32> effectiveUid(const QByteArray& status);
}  // namespace ProcStatus
