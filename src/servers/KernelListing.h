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
    // Each holder's command column and owner's login name as read when the process was first
    // seen: kept while the pid has the same start tick, forgotten with the process, dropped
    // whole by clear(). Used by one scan at a time.
    class Names {
    public:
        void clear() { m_entries.clear(); }

    private:
        friend class KernelListing;
        struct Entry {
            quint64 startTicks = 0;
            QString command;
            QString user;
        };
        QHash<qint32, Entry> m_entries;
    };

    // With `names`, a holder seen before costs no reading.
    static QList<ListeningLine> lines(KernelSockets& kernel, const QList<KernelSockets::Listener>& listeners,
                                      const QHash<quint64, QList<SocketOwnerCache::Holder>>& holders,
                                      Names* names = nullptr);

    // lsof's COMMAND column for a raw process name: at most nine printed characters, bytes it
    // cannot print written as escapes (a space as \x20), an escape never cut.
    static QString commandColumn(const QByteArray& name);
    static constexpr int kCommandWidth = 9;
};
