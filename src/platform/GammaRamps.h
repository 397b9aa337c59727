#pragma once

#include <QtGlobal>

// The colour ramps of the CRTCs that drive the displays. Without a compositor a translucent
// window is drawn opaque, so a screen is dimmed by darkening its ramp instead. Display ids are
// those of DisplayScreens. Main thread only.
class GammaRamps {
public:
    virtual ~GammaRamps() = default;

    // Whether a CRTC with a settable ramp drives the display (a monitor made by hand has none).
    virtual bool canScale(quint32 displayId) const = 0;
    // Sets the display's ramp to the one it had before the first scale, times the factor (0…1):
    // scales never stack. False when the ramp could not be set.
    virtual bool scale(quint32 displayId, double factor) = 0;
    // Puts back the ramp saved at the first scale and forgets it; nothing when none is saved.
    virtual void restore(quint32 displayId) = 0;
};
