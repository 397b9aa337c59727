#pragma once

#include "windows/SwitchableWindow.h"

#include <QRect>
#include <optional>

// Reads, moves and activates other applications' windows. Frames are in screen coordinates
// with the origin at the top-left corner of the primary screen.
class AccessibilityWindows {
public:
    virtual ~AccessibilityWindows() = default;

    // Activates the window's application and raises the window, cancelling earlier activations.
    virtual void beginActivation(const SwitchableWindow& window) = 0;
    // The window's current frame, none when it cannot be read.
    virtual std::optional<QRect> frame(WindowElement window) const = 0;
    // Writes size, position and size again; true only when the position and the second size
    // were accepted.
    virtual bool setFrame(const QRect& frame, WindowElement window) = 0;
};
