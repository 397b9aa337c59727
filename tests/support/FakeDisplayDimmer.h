#pragma once

#include "support/CallLog.h"
#include "system/DisplayDimmer.h"

// setDimLevel() stores the level as given; the clamping belongs to the real dimmer.
class FakeDisplayDimmer : public DisplayDimmer {
public:
    CallLog log{QStringLiteral("DisplayDimmer")};

    double dimLevel() const override { return m_dimLevel; }
    void setDimLevel(double level) override {
        log.record(QStringLiteral("setDimLevel(%1)").arg(level));
        m_dimLevel = level;
        emit changed();
    }

    bool allowsBuiltInDimming() const override { return m_allowsBuiltIn; }
    bool hasExternalDisplay() const override { return m_hasExternal; }
    QList<DimmableDisplay> externalDisplays() const override { return m_external; }
    // Stands for the connected screens and the target mode.
    void setScreens(bool allowsBuiltInDimming, bool hasExternalDisplay,
                    QList<DimmableDisplay> externalDisplays) {
        m_allowsBuiltIn = allowsBuiltInDimming;
        m_hasExternal = hasExternalDisplay;
        m_external = std::move(externalDisplays);
        emit changed();
    }

    void cleanup() override { log.record(QStringLiteral("cleanup()")); }

private:
    double m_dimLevel = 0;
    bool m_allowsBuiltIn = false;
    bool m_hasExternal = false;
    QList<DimmableDisplay> m_external;
};
