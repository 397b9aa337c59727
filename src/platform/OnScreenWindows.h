#pragma once

#include "platform/ApplicationKey.h"

#include <QList>
#include <QRect>
#include <QtGlobal>
#include <optional>

// One client window shown on the current desktop, as the window stack reports it.
struct OnScreenWindow {
    quint64 window = 0;
    ApplicationKey application;  // its applicationKey (src/platform/WindowServer.h)
    QRect frame;     // outer frame, screen coordinates, origin top-left of the primary screen
    // A normal or dialog window in the ordinary stacking layer (not kept above, not a dock or
    // the desktop).
    bool normalLayer = false;
    std::optional<double> alpha;  // _NET_WM_WINDOW_OPACITY as 0..1, none when not set

    bool operator==(const OnScreenWindow&) const = default;
};

// The windows the user sees now, front to back, whatever the application says of them.
class OnScreenWindows {
public:
    virtual ~OnScreenWindows() = default;
    // Mapped and viewable clients of the current desktop that are not hidden. Blocks for one
    // round trip to the X server.
    virtual QList<OnScreenWindow> onScreenWindows() const = 0;
};
