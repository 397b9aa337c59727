#pragma once

#include "windows/layouts/SnapPreview.h"

#include <QWidget>

class CompositorShape;
class DisplayScreens;

// The snap outline: a frameless, unmanaged window that takes neither focus nor input. While no
// compositor blends it, only its outline is drawn (the window is masked to a ring); it follows
// the compositor coming and going.
class SnapPreviewWindow : public QWidget, public SnapPreview {
public:
    explicit SnapPreviewWindow(const DisplayScreens* displays);
    void showAt(const QRect& frame) override;
    void hide() override { QWidget::hide(); }
    bool blends() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CompositorShape* m_shape;
};
