/*
 * Scans status text line by line for one field and parses a number from it.
 */
#include "core/ProcStatus.h"

#include <QList>

std::optional<quint32> ProcStatus::effectiveUid(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:")) continue;
        const QList<QByteArray> values = line.mid(4).simplified().split(' ');
        bool ok = false;
        // On a short line value(1) is an empty array, so the conversion fails.
        const quint32 uid = values.value(1).toUInt(&ok);
        return ok ? std::optional<quint32>(uid) : std::nullopt;
    }
    return std::nullopt;
}
