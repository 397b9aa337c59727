#pragma once

#include "core/LocalizedText.h"
#include "platform/WindowServer.h"

// What the layouts say about a move that did not land, by the window server's answer.
namespace MoveRefusals {

// A zone; 16:9; 16:9 asked of a window that keeps an aspect ratio of its own (a video player
// whose picture, not its frame, is 16:9).
enum class Move { Zone, Widescreen, WidescreenOwnRatio };

// The text for a move answered `status` (anything but Done): not moved yet, kept in the window
// manager's own tile (never the window's doing), a window changing its own size, or refused by the
// window.
LocalizedText text(WindowServer::Status status, Move move);
// The text for a zone that no size the window's own hints allow fits in: the window's limit,
// whatever the window manager would do.
LocalizedText beyondLimits();

}  // namespace MoveRefusals
