/*
 * Builds and paints one dimming window: flags and geometry are set at construction, the level
 * changes only the window opacity, and painting stays plain black at any level.
 */
#include "system/dimming/views/DimOverlayWindow.h"

#include <QPainter>

DimOverlayWindow::DimOverlayWindow(const QRect& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame);
}

void DimOverlayWindow::setLevel(double level) {
    m_level = level;
    setWindowOpacity(level);
}

void DimOverlayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
