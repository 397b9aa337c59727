#pragma once

#include "system/DisplayDimmer.h"

// Inert stand-in: knows no screen and dims nothing until the display dimmer is built.
class InertDisplayDimmer : public DisplayDimmer {
public:
    using DisplayDimmer::DisplayDimmer;
    double dimLevel() const override;
    void setDimLevel(double level) override;
    bool allowsBuiltInDimming() const override;
    bool hasExternalDisplay() const override;
    QList<DimmableDisplay> externalDisplays() const override;
    void cleanup() override;
};
