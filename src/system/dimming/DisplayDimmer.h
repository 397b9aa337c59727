#pragma once

#include "system/dimming/DimmableDisplay.h"
#include "system/dimming/DimmingTargetMode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

// Software dimming of the screens through overlay windows.
class DisplayDimmer : public QObject {
    Q_OBJECT
public:
    explicit DisplayDimmer(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr double maxDimLevel = 0.7;

    // The master dimming level, 0 ... maxDimLevel.
    virtual double dimLevel() const = 0;
    // Ignores a non-finite level, clamps to 0 ... maxDimLevel and applies it to the targeted
    // screens (0 to the others).
    virtual void setDimLevel(double level) = 0;

    // Whether the built-in screen may be dimmed under the current target mode.
    virtual bool allowsBuiltInDimming() const = 0;
    // True when a known screen is not built in, or more than one screen is known.
    virtual bool hasExternalDisplay() const = 0;
    // The connected screens that are not built in, in screen order.
    virtual QList<DimmableDisplay> externalDisplays() const = 0;

    // Closes every overlay and clears the levels.
    virtual void cleanup() = 0;

    // What the displays page reads and sets.
    virtual bool isDimmingActive() const = 0;
    // Every connected screen, built in or not.
    virtual QList<DimmableDisplay> displays() const = 0;
    // Each display's own level, by display id.
    virtual QHash<quint32, double> levels() const = 0;
    // One display's own level; ignored for a display that is not connected.
    virtual void setDimLevel(double level, quint32 displayId) = 0;
    virtual DimmingTargetMode targetMode() const = 0;
    // Stores the mode and applies the master level to the displays it now selects.
    virtual void setTargetMode(DimmingTargetMode mode) = 0;
    virtual QSet<quint32> customEnabledDisplayIds() const = 0;
    // Adds the display to the custom selection or takes it out; applied when the mode is custom.
    virtual void setDisplayEnabled(quint32 id, bool enabled) = 0;

signals:
    void changed();
};
