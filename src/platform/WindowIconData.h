#pragma once

#include "platform/WindowServer.h"

namespace WindowIconData {

// Largest edge accepted; a client may set any numbers in the property.
constexpr int kMaxEdge = 1024;

// The pictures of a _NET_WM_ICON value (width, height, then width × height pixels, repeated):
// of the well-formed ones, the smallest at least `preferredSize` wide, else the largest. A
// picture whose size is zero, too large or longer than what is left ends the walk.
std::optional<WindowIconImage> pick(const quint32* data, qsizetype count, int preferredSize);

}  // namespace WindowIconData
