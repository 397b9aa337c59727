/*
 * Declares the window-backed form of DimOverlays, in which the operations find their window by
 * display id in one hash.
 */
#pragma once

#include "system/dimming/views/DimOverlayWindow.h"
#include "system/dimming/DimOverlays.h"

#include <QHash>
#include <QPointer>


// The dimmer's overlays as real windows, one DimOverlayWindow per display id.
class DimOverlayWindows : public DimOverlays {
public:
    DimOverlayWindows() = default;
    ~DimOverlayWindows() override;

    void create(quint32 displayId, const QRect& frame) override;
    void show(quint32 displayId, double level) override;
    void hide(quint32 displayId) override;
    void raise(quint32 displayId) override;
    bool owns(quint64 window) const override;
    void setFrame(quint32 displayId, const QRect& frame) override;
    void destroy(quint32 displayId) override;

    // Null when the id has no window or its window has been deleted.
    DimOverlayWindow* window(quint32 displayId) const { return m_windows.value(displayId); }

private:
    // The windows have no parent, so the destructor deletes them; QPointer avoids deleting twice.
    QHash<quint32, QPointer<DimOverlayWindow>> m_windows;
};
