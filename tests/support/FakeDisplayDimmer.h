/*
 * Holds dimming settings in memory and touches no screen. A setter changes its field and then
 * emits changed(), even when the value is the same, so listeners read the new state in their
 * slots. The overall level and the per-display levels are separate: setting one does not update
 * the other. Only the two setDimLevel() overloads and cleanup() write to the log; the mode and the
 * enabled displays are checked through their getters.
 */
#pragma once

#include "support/CallLog.h"
#include "system/dimming/DisplayDimmer.h"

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

    // Looks at the overall level alone: after setDimLevel(0.5, 7), levels() holds 0.5 for display
    // 7, yet this stays false while dimLevel() is 0.
    bool isDimmingActive() const override { return m_dimLevel > 0; }
    // The same list as externalDisplays(); a built-in screen appears only if the test put it
    // there.
    QList<DimmableDisplay> displays() const override { return m_external; }
    QHash<quint32, double> levels() const override { return m_levels; }
    void setDimLevel(double level, quint32 displayId) override {
        log.record(QStringLiteral("setDimLevel(%1, %2)").arg(level).arg(displayId));
        m_levels.insert(displayId, level);
        emit changed();
    }
    DimmingTargetMode targetMode() const override { return m_mode; }
    // Independent of setScreens(): switching the mode leaves allowsBuiltInDimming() as the test
    // last set it.
    void setTargetMode(DimmingTargetMode mode) override {
        m_mode = mode;
        emit changed();
    }
    QSet<quint32> customEnabledDisplayIds() const override { return m_enabled; }
    void setDisplayEnabled(quint32 id, bool enabled) override {
        if (enabled)
            m_enabled.insert(id);
        else
            m_enabled.remove(id);
        emit changed();
    }

private:
    double m_dimLevel = 0;
    bool m_allowsBuiltIn = false;
    bool m_hasExternal = false;
    QList<DimmableDisplay> m_external;
    QHash<quint32, double> m_levels;
    DimmingTargetMode m_mode = DimmingTargetMode::externalOnly;
    QSet<quint32> m_enabled;
};
