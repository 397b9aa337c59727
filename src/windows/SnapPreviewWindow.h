#pragma once

#include "windows/SnapPreview.h"

#include <QWidget>

// The snap outline: a frameless, unmanaged window that takes neither focus nor input. Without a
// compositor to blend it, only its outline is drawn (the window is masked to a ring).
class SnapPreviewWindow : public QWidget, public SnapPreview {
public:
    explicit SnapPreviewWindow(bool blends);
    void showAt(const QRect& frame) override;
    void hide() override { QWidget::hide(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_blends;
};
