#pragma once

#include "windows/AccessibilityWindows.h"

// Inert stand-in: reads and moves no window until the window layer is built.
class InertAccessibilityWindows : public AccessibilityWindows {
public:
    void beginActivation(const SwitchableWindow& window) override;
    std::optional<QRect> frame(WindowElement window) const override;
    bool setFrame(const QRect& frame, WindowElement window) override;
};
