#pragma once

#include "platform/GammaRamps.h"

#include <QHash>
#include <QList>

// RandR gamma: GetCrtcGamma / SetCrtcGamma on the CRTC of the output whose id is the display
// id, over Qt's own X connection (requests to the server only, answered at once). The ramp read
// before the first scale is kept with its CRTC, so it can be put back even after the output lost
// that CRTC.
class XcbGammaRamps : public GammaRamps {
public:
    XcbGammaRamps() = default;
    ~XcbGammaRamps() override;
    XcbGammaRamps(const XcbGammaRamps&) = delete;
    XcbGammaRamps& operator=(const XcbGammaRamps&) = delete;

    bool canScale(quint32 displayId) const override;
    bool scale(quint32 displayId, double factor) override;
    void restore(quint32 displayId) override;

    // Each entry times the factor (clamped to 0…1), rounded.
    static QList<quint16> scaled(const QList<quint16>& ramp, double factor);

private:
    struct Saved {
        quint32 crtc = 0;
        QList<quint16> red, green, blue;
    };
    QHash<quint32, Saved> m_saved;
};
