#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <optional>

struct xcb_connection_t;

// Who holds an X client's connection now. The X server tells the process that connected
// (X-Resource); a tool that forks and leaves (a default xclip or xsel) has its child keep the
// connection, and the pid the server tells is gone. On a display served on a local socket the
// kernel's unix-socket table pairs the server's end of each connection with the client's end
// (what `ss -x` shows), and /proc tells which processes hold the client's end.
namespace XConnectionHolders {

// The holders of the connection that `connectingPid` made and left: among the display's
// connections that no process the server names holds, the one whose holder came next after
// `connectingPid` (a forked child gets a later pid), or the only one. Empty when it cannot be
// told (a display on TCP, no socket diagnostics, no X-Resource).
QList<qint32> holdersOf(xcb_connection_t* connection, qint32 connectingPid);

// The programs that may have run an orphaned holder, best first: the leaders of its process
// group and session (a tool that stays in them keeps those of whoever ran it), then the process
// a GLib desktop's launcher named in its environment (GIO_LAUNCHED_DESKTOP_FILE_PID, inherited by
// everything it started); only living ones that started no later than the holder, never the
// holder itself or init.
QList<qint32> launchersOf(qint32 holder);

// Pure parts.
// The names the server's ends of connections carry for DISPLAY: the socket path, and the same
// path as an abstract name (led by '@'); empty for a display not served on a local socket.
QList<QByteArray> serverSocketNames(const QByteArray& display);
// Among inherited connections (holders by the client end's inode), the holders to take.
QList<qint32> pick(const QHash<quint64, QList<qint32>>& inherited, qint32 connectingPid);
// /proc/<pid>/stat: the process group and the session (5th and 6th fields).
std::optional<QPair<qint32, qint32>> parseGroupAndSession(const QByteArray& stat);
// /proc/<pid>/environ: one variable's value; absent when it is not set.
std::optional<QByteArray> environmentValue(const QByteArray& environ, const QByteArray& name);

}  // namespace XConnectionHolders
