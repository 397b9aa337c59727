#pragma once

#include "platform/WindowServer.h"
#include "windows/SnapWindowMetadata.h"

// The subroles a window's kind maps to, and the facts record made from what the window server read.
namespace SnapWindowReader {

inline constexpr auto kStandardWindow = "AXStandardWindow";
inline constexpr auto kDialog = "AXDialog";
inline constexpr auto kFloatingWindow = "AXFloatingWindow";
inline constexpr auto kUnknown = "AXUnknown";

// Windows kept off the task bar are nothing to switch to, whatever their type.
QString subroleOf(WindowKind kind, bool skipTaskbar);
SnapWindowMetadata decode(const WindowFacts& facts);

}  // namespace SnapWindowReader
