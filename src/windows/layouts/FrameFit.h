#pragma once

#include "platform/WindowServer.h"

#include <QRect>
#include <optional>

// Where a window goes in a zone when its own size hints decide its size: the largest frame inside
// the zone whose client area the hints allow (least and largest size, resize steps, aspect ratio),
// centred in the zone.
namespace FrameFit {

// The frame for `zone` (a visible frame); none when no size the hints allow fits in it.
std::optional<QRect> fit(const QRect& zone, const WindowSizeHints& hints);

}  // namespace FrameFit
