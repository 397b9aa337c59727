#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// kwin_x11's quick tiles: a half or a quarter of the work area, with no window state set, that
// kwin holds a window in against every request of another client. kwin lets go of a window at
// its own toggle, the shortcut of the tile it is in, which its shortcut service runs for the active
// window when asked over the session bus.
namespace KwinQuickTiles {

// The name of kwin's shortcut for the quick tile this frame fills in the work area (as
// EwmhFacts::frameReached reaches a frame: a terminal falls short by less than its cell); none for
// any other frame.
std::optional<QString> tileOf(const QRect& frame, const QRect& workArea, const QList<quint32>& normalHints);

// Asks kwin's shortcut service to run the shortcut; false when it is not there or did not answer
// within `limitMs`. Blocks: off the main thread only.
bool invoke(const QString& shortcut, int limitMs);

}  // namespace KwinQuickTiles
