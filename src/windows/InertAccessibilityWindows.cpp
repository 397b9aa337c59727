#include "windows/InertAccessibilityWindows.h"

void InertAccessibilityWindows::beginActivation(const SwitchableWindow& window) {}
std::optional<QRect> InertAccessibilityWindows::frame(WindowElement window) const {
    return std::nullopt;
}
bool InertAccessibilityWindows::setFrame(const QRect& frame, WindowElement window) { return false; }
