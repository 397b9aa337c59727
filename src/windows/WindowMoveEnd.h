#pragma once

#include "platform/WindowServer.h"

#include <QRect>
#include <functional>
#include <optional>

// How a move of another application's window into a frame ended.
struct WindowMoveEnd {
    WindowServer::Status status = WindowServer::Status::Failed;
    bool beyondLimits = false;  // no size the window's own hints allow fits: nothing was sent
    QRect target;               // the frame asked for: the largest the hints allow in the frame given
    std::optional<QRect> frame;  // where the move found the window once it landed; none: unread
    bool landed() const { return status == WindowServer::Status::Done; }
};

// Moves one window into the frame given (a visible frame), at the largest frame its own size hints
// allow there, centred, and blocks until the window manager answered: off the main thread only.
using WindowMove = std::function<WindowMoveEnd(const QRect& frame)>;
