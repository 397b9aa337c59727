#pragma once

#include <QRect>

// The window that shows the companion over the free half. The view behind it turns its keys and
// clicks into the controller's operations; destroying the host closes the window.
class SnapCompanionPanelHost {
public:
    virtual ~SnapCompanionPanelHost() = default;
    // Shows the window at this frame (screen coordinates, origin top-left) and takes the keyboard.
    virtual void present(const QRect& frame) = 0;
    virtual QRect frame() const = 0;
};
