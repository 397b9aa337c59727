#pragma once

#include <QRect>
#include <QtGlobal>

// The black overlay windows the display dimmer lays over screens, one per display id. The
// dimmer decides; an implementation only shows what it is told. Main thread only.
class DimOverlays {
public:
    virtual ~DimOverlays() = default;

    // Creates the display's overlay over the frame when it has none; the overlay stays hidden.
    virtual void create(quint32 displayId, const QRect& frame) = 0;
    // Shows the overlay at the level (its opacity) and raises it above everything else.
    virtual void show(quint32 displayId, double level) = 0;
    virtual void hide(quint32 displayId) = 0;
    // Puts a showing overlay back above everything else.
    virtual void raise(quint32 displayId) = 0;
    // Whether the native window is one of the overlays.
    virtual bool owns(quint64 window) const = 0;
    virtual void setFrame(quint32 displayId, const QRect& frame) = 0;
    // Hides and destroys the overlay.
    virtual void destroy(quint32 displayId) = 0;
};
