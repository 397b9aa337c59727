#pragma once

#include "platform/KernelSockets.h"
#include "servers/ListeningLine.h"
#include "servers/SocketOwnerCache.h"

#include <QHash>
#include <QList>

// The listening-socket lines lsof would print, built from the kernel's socket list and the
// sockets' holders, in lsof's order (pid, then descriptor) and with its command column.
class KernelListing {
public:
    static QList<ListeningLine> lines(KernelSockets& kernel, const QList<KernelSockets::Listener>& listeners,
                                      const QHash<quint64, QList<SocketOwnerCache::Holder>>& holders);

    // lsof's COMMAND column for a raw process name: at most nine printed characters, bytes it
    // cannot print written as escapes (a space as \x20), an escape never cut.
    static QString commandColumn(const QByteArray& name);
    static constexpr int kCommandWidth = 9;
};
