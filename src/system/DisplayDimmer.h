#pragma once

#include "system/DimmableDisplay.h"

#include <QList>
#include <QObject>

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

signals:
    void changed();
};
