#pragma once

#include <QWidget>

// The black window laid over one screen to dim it: frameless, above everything (it bypasses
// the window manager), never focused, and transparent to the pointer so clicks reach what lies
// below. Its opacity is the dimming level; on X11 Qt passes it to the compositor as
// _NET_WM_WINDOW_OPACITY.
class DimOverlayWindow : public QWidget {
    Q_OBJECT
public:
    explicit DimOverlayWindow(const QRect& frame);

    void setLevel(double level);
    double level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_level = 0;
};
