#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A darkened CRTC's original ramp kept on disk, so it can be put back after the program was
// killed while the screen was dim. One small file per X display and CRTC in the state folder.
struct SavedGammaRamp {
    QString display;  // the X display, as DISPLAY names it
    quint32 crtc = 0;
    QList<quint16> red, green, blue;
    // The factor set last, and the one before it: a kill between writing this file and setting
    // the ramp leaves the screen at the earlier one.
    double factor = 1.0;
    double previousFactor = 1.0;

    bool operator==(const SavedGammaRamp&) const = default;
};

namespace GammaRampFiles {

// DISPLAY without its screen number (":0.1" and ":0" are one server), "default" when unset.
QString currentDisplay();
// The file for the display's CRTC inside the folder.
QString pathFor(const QString& folder, const QString& display, quint32 crtc);
// The lock a live program holds on the display's files.
QString lockPathFor(const QString& folder, const QString& display);
// The files of that display in the folder, whatever they hold.
QStringList filesOf(const QString& folder, const QString& display);

QByteArray encode(const SavedGammaRamp& ramp);
// Nothing unless the bytes are a whole, unchanged record of this format.
std::optional<SavedGammaRamp> decode(const QByteArray& bytes);

// Written atomically into the folder (made private first); false with the reason when it failed.
bool write(const QString& folder, const SavedGammaRamp& ramp, QString* error);
// Nothing when the file is missing, too large or not a valid record.
std::optional<SavedGammaRamp> read(const QString& path);

}  // namespace GammaRampFiles
