#pragma once

#include "platform/GammaRamps.h"

#include <QHash>
#include <QList>
#include <QString>

// RandR gamma: GetCrtcGamma / SetCrtcGamma on the CRTC of the output whose id is the display
// id, over Qt's own X connection (requests to the server only, answered at once). The ramp read
// before the first scale is kept with its CRTC, so it can be put back even after the output lost
// that CRTC. It is also written to a state file (GammaRampFiles) while the screen is dim, and a
// file left by a killed run is put back on first use, when the screen still shows what that run
// set.
class XcbGammaRamps : public GammaRamps {
public:
    // stateFolder: where the files go; empty for Paths::stateDir().
    explicit XcbGammaRamps(const QString& stateFolder = {});
    ~XcbGammaRamps() override;
    XcbGammaRamps(const XcbGammaRamps&) = delete;
    XcbGammaRamps& operator=(const XcbGammaRamps&) = delete;

    bool canScale(quint32 displayId) const override;
    bool scale(quint32 displayId, double factor) override;
    void restore(quint32 displayId) override;

    // Each entry times the factor (clamped to 0…1), rounded.
    static QList<quint16> scaled(const QList<quint16>& ramp, double factor);

    // Drops what is held in memory and the folder's lock without putting anything back or
    // removing a file, as a killed process would.
    void abandonForTesting();

private:
    struct Saved {
        quint32 crtc = 0;
        QList<quint16> red, green, blue;
        double factor = 1.0;     // set on the screen
        double fileFactor = -1;  // recorded in the file; -1 before the first write
    };
    // Once there is an X connection: takes the display's lock and puts back what a killed run
    // left dark.
    void start();
    bool lockFolder();
    void recoverLeftovers();
    // Records the saved ramp with the factor about to be set, when the factor changed.
    void record(Saved& saved, double factor);
    void removeFile(const Saved& saved) const;
    void warnOnce(const QString& why);

    QString m_folder;
    QString m_display;
    QHash<quint32, Saved> m_saved;
    bool m_started = false;
    // flock'd while this object owns the display's files; the kernel drops it when the
    // process dies, so a live copy's files are never taken for leftovers.
    int m_lockFd = -1;
    bool m_warned = false;
};
