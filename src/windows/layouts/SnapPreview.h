#pragma once

#include <QRect>

// The outline that shows where a dragged window would land. Made on first use and then only moved.
class SnapPreview {
public:
    virtual ~SnapPreview() = default;
    // Shows the outline over the frame (screen coordinates, top-left origin) without taking focus.
    virtual void showAt(const QRect& frame) = 0;
    virtual void hide() = 0;
};
