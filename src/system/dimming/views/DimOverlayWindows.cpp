/*
 * Keeps a parentless overlay window per display id and carries out each call on the window found
 * under that id. An id without a live window is ignored, so create() has to come before show().
 */
#include "system/dimming/views/DimOverlayWindows.h"

#include "system/dimming/views/DimOverlayWindow.h"

DimOverlayWindows::~DimOverlayWindows() {
    for (const QPointer<DimOverlayWindow>& window : std::as_const(m_windows)) delete window.data();
}

void DimOverlayWindows::create(quint32 displayId, const QRect& frame) {
    // An entry whose window has been deleted reads as null here, so it is replaced.
    if (m_windows.value(displayId)) return;
    m_windows.insert(displayId, new DimOverlayWindow(frame));
}

void DimOverlayWindows::show(quint32 displayId, double level) {
    DimOverlayWindow* overlay = m_windows.value(displayId);
    if (!overlay) return;
    overlay->setLevel(level);
    overlay->show();
    overlay->raise();
}

void DimOverlayWindows::hide(quint32 displayId) {
    if (DimOverlayWindow* overlay = m_windows.value(displayId)) overlay->hide();
}

void DimOverlayWindows::raise(quint32 displayId) {
    DimOverlayWindow* overlay = m_windows.value(displayId);
    if (overlay && overlay->isVisible()) overlay->raise();
}

bool DimOverlayWindows::owns(quint64 window) const {
    // internalWinId() does not create a native window as winId() would; it is 0 until one exists,
    // so 0 matches nothing.
    for (const QPointer<DimOverlayWindow>& overlay : m_windows)
        if (overlay && overlay->internalWinId() && overlay->internalWinId() == window) return true;
    return false;
}

void DimOverlayWindows::setFrame(quint32 displayId, const QRect& frame) {
    if (DimOverlayWindow* overlay = m_windows.value(displayId)) overlay->setGeometry(frame);
}

void DimOverlayWindows::destroy(quint32 displayId) {
    DimOverlayWindow* overlay = m_windows.take(displayId);
    if (!overlay) return;
    overlay->hide();
    // The entry is already taken, so create() can make a successor before this one is deleted.
    overlay->deleteLater();
}
