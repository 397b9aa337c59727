#pragma once

#include "platform/WindowIdentity.h"
#include "platform/WindowServer.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QStringList>

// The pure half of reading a window's hints: what the raw property values mean.
namespace EwmhFacts {

// The kind from _NET_WM_WINDOW_TYPE (atom names in the window's order of preference; unknown
// names are passed over) and whether WM_TRANSIENT_FOR is set.
WindowKind kindOf(const QStringList& windowTypes, bool transient);

// The largest size or extent taken from another client's property; beyond it a value is clamped.
inline constexpr int kMaxExtent = 65535;

// A size or extent another client gave, bounded to 0 … kMaxExtent; a position to ±kMaxExtent.
int sane(qint64 value);
int sanePosition(qint64 value);

// The outer frame from the client area's top-left in root coordinates, its size and
// _NET_FRAME_EXTENTS (left, right, top, bottom; anything but four values counts as no frame).
QRect outerFrame(int clientX, int clientY, int width, int height, const QList<quint32>& extents);

// The client size that gives the outer frame with these extents (never below 1 x 1).
QSize clientSize(const QRect& outer, const QList<quint32>& extents);

// A window that draws its own decorations and shadow (a GTK header bar) names the shadow's width
// in _GTK_FRAME_EXTENTS (left, right, top, bottom). Where the window manager adds no frame of its
// own (no _NET_FRAME_EXTENTS, or all zero), the visible frame is the outer frame less that shadow;
// otherwise, or when the shadow would leave nothing, it is the outer frame.
QRect visibleFrame(const QRect& outer, const QList<quint32>& netExtents, const QList<quint32>& gtkExtents);
// The outer frame to ask for so the visible frame is `visible`.
QRect outerForVisible(const QRect& visible, const QList<quint32>& netExtents, const QList<quint32>& gtkExtents);

// Whether the window manager gave the outer frame asked for: the same place and size, where each
// side may fall short by less than the window's own resize step (WM_NORMAL_HINTS as 32-bit
// values; a terminal grows by whole character cells). One pixel either way is rounding.
bool frameReached(const QRect& frame, const QRect& target, const QList<quint32>& normalHints);
// Whether the window manager says the window is in a tile of its own: a maximised state (how the
// managers mark a window they tiled at an edge), or a frame that is one of its tiles of the work
// area, reached as frameReached reaches a frame: the whole area, a half or a quarter (kwin's quick
// tiles set no state). A window anywhere else is in no tile, however its manager answered a move.
bool inManagerTile(bool maximised, const QRect& frame, const QRect& workArea, const QList<quint32>& normalHints);
// How a window manager reads an aspect ratio given with a base size: past the base size, as ICCCM
// says (openbox, kwin_x11), or of the whole client area (mutter, metacity). xfwm4, icewm and
// fluxbox hold a window to neither, and a GTK window then keeps its ratio of the whole area.
enum class AspectReading { PastBase, Whole };
// Whether this client size keeps the window's aspect ratio, read so, within a pixel (true
// without a ratio).
bool keepsAspect(const QSize& client, const QList<quint32>& normalHints, AspectReading reading);
// The reading to fit this window by: the one its client area keeps now where it keeps only one
// (its manager sized it so), else the one the manager of this name applies.
AspectReading aspectReading(const QList<quint32>& normalHints, const QSize& client, const QString& managerName);
// What WM_NORMAL_HINTS (as 32-bit values) allow, as the window managers read them: the least size
// is the base size where none is given and the other way round, a largest size of 0 bounds
// nothing and one below the least is the least; aspect ratios count from the base size only where
// one is given and the reading is past it. The frame's margins are left at 0.
WindowSizeHints sizeHints(const QList<quint32>& normalHints, AspectReading reading = AspectReading::PastBase);
// Whether the window's own size hints let its client area take this size: its least and largest
// size, and its aspect ratio within a pixel by either reading.
bool takesSize(const QSize& client, const QList<quint32>& normalHints);

// How WM_NAME is written, by its type: STRING, COMPOUND_TEXT or anything else (taken as UTF-8).
enum class LegacyEncoding { Latin1, CompoundText, Utf8 };
// The encoding of a WM_NAME of this property type, given the display's COMPOUND_TEXT atom.
LegacyEncoding legacyEncoding(quint32 type, quint32 compoundTextAtom);

// The most of a title's property that is read: more than any screen shows, and little enough
// that searching and eliding titles stays cheap when a client sets megabytes.
inline constexpr qsizetype kMaxTitleBytes = 4096;

// The title: _NET_WM_NAME (UTF-8) when set, else WM_NAME in its encoding. Cut at the first NUL
// and to kMaxTitleBytes (before a character the cap would split).
QString title(const QByteArray& netWmName, const QByteArray& wmName, LegacyEncoding wmNameEncoding);

// COMPOUND_TEXT as X clients (Xlib among them) write it, ISO 2022: ASCII on the left and
// Latin-1 on the right unless escape sequences designate other sets: ISO 8859 right halves, JIS
// X 0201 (Roman, half-width kana), the two-byte sets of Chinese, Japanese and Korean on either
// side, UTF-8 between ESC % G and ESC % @, and extended segments (ESC % /) named by their X
// charset. Characters of sets it cannot read become U+FFFD; control characters other than tab
// and newline are dropped, inside UTF-8 segments too.
QString decodeCompoundText(const QByteArray& text);

// WM_CLASS: two NUL-terminated strings, instance then class.
QPair<QString, QString> wmClass(const QByteArray& value);

// The application id a window names itself by: _GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE
// (both UTF-8, cut at a NUL).
QString applicationId(const QByteArray& gtkApplicationId, const QByteArray& kdeDesktopFile);

// Whether WM_CLIENT_MACHINE names this host (its short name or a longer name beginning with it,
// any case). An empty value names none.
bool namesThisHost(const QByteArray& clientMachine, const QString& hostName);

// The process a window belongs to: the one the server tells, else the window's _NET_WM_PID when
// WM_CLIENT_MACHINE names this host; none (0) for a client of another machine, whatever either
// says (the server would tell the forwarding ssh).
qint32 processOf(quint32 serverPid, quint32 netWmPid, const QByteArray& clientMachine, const QString& hostName);

// Everything known of who made a window, by the same rule: `process` as processOf, the window's
// own pid only from this host, the server's never for another host's window.
WindowIdentity identityOf(quint64 window, quint32 client, quint32 serverPid, quint32 netWmPid,
                          const QByteArray& clientMachine, const QString& hostName);

}  // namespace EwmhFacts
