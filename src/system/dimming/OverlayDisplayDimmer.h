#pragma once

#include "system/dimming/DisplayDimmer.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

class Defaults;
class DimOverlays;
class DisplayScreens;
class GammaRamps;
class WindowServer;
struct ScreenOutput;

// The display dimmer: one black overlay per dimmed screen whose opacity is the level; without a
// compositor (an overlay would be opaque) the screen's gamma ramp is scaled by 1 − level instead,
// also when the compositor goes while dimmed (and overlays again when it comes back). A master
// level drives the displays the target mode selects; each display also keeps a level of its own.
// The target mode and the custom selection are stored; levels are not, dimming starts off.
// Main thread only.
class OverlayDisplayDimmer : public DisplayDimmer {
    Q_OBJECT
public:
    static constexpr const char* kTargetModeKey = "Tolvane.DisplayDimmer.targetMode";
    static constexpr const char* kEnabledIdsKey = "Tolvane.DisplayDimmer.enabledIDs";
    // A level counts as dimming only above this.
    static constexpr double kVisibleLevel = 0.01;

    OverlayDisplayDimmer(Defaults* defaults, DisplayScreens* screens, std::unique_ptr<DimOverlays> overlays,
                         QObject* parent = nullptr);
    ~OverlayDisplayDimmer() override;

    // The ramps used when overlays do not blend; none means no dimming then.
    void setGammaRamps(GammaRamps* ramps) { m_ramps = ramps; }
    // Showing overlays are raised again whenever the windows it manages are restacked, so a
    // full-screen window coming to the front does not cover them.
    void setStackingSource(WindowServer* windows);

    double dimLevel() const override { return m_dimLevel; }
    void setDimLevel(double level) override;
    bool allowsBuiltInDimming() const override;
    bool hasExternalDisplay() const override;
    QList<DimmableDisplay> externalDisplays() const override;
    void cleanup() override;

    bool isDimmingActive() const override { return m_isDimmingActive; }
    QList<DimmableDisplay> displays() const override { return m_displays; }
    std::optional<DimmableDisplay> builtInDisplay() const;
    QHash<quint32, double> levels() const override { return m_levels; }
    DimmingTargetMode targetMode() const override { return m_targetMode; }
    void setTargetMode(DimmingTargetMode mode) override;
    QSet<quint32> customEnabledDisplayIds() const override { return m_customEnabled; }
    // Stores the selection; applies it when the mode is custom.
    void setCustomEnabledDisplayIds(const QSet<quint32>& ids);
    void setDisplayEnabled(quint32 id, bool enabled) override;
    bool isDisplayEnabled(quint32 id) const;
    bool shouldShowInMiniMenu() const { return hasExternalDisplay() || allowsBuiltInDimming(); }
    QSet<quint32> targetedDisplayIds() const;

    void setDimLevel(double level, quint32 displayId) override;
    void toggleDimming(double preset);
    void refreshDisplays();

    // Whether the display's overlay shows, and whether its colour ramp is scaled (for tests).
    bool overlayShown(quint32 displayId) const { return m_shown.contains(displayId); }
    bool rampScaled(quint32 displayId) const { return m_ramped.contains(displayId); }

private:
    void applyDimmingToTargets();
    void compositorChanged();
    void updateSummary();
    static std::optional<double> clamped(double level);
    std::optional<ScreenOutput> screenFor(quint32 displayId) const;
    void hideOverlay(quint32 displayId);
    void restoreRamp(quint32 displayId);
    void restoreAllRamps();
    void raiseShown(quint64 restackedWindow);

    Defaults* m_defaults;
    DisplayScreens* m_screens;
    std::unique_ptr<DimOverlays> m_overlayWindows;

    bool m_isDimmingActive = false;
    double m_dimLevel = 0;
    QList<DimmableDisplay> m_displays;
    QHash<quint32, double> m_levels;
    DimmingTargetMode m_targetMode = DimmingTargetMode::externalOnly;
    QSet<quint32> m_customEnabled;
    QSet<quint32> m_overlays;  // displays that have a window
    QSet<quint32> m_shown;     // of those, the ones showing
    GammaRamps* m_ramps = nullptr;
    QSet<quint32> m_ramped;    // displays whose ramp is scaled
    WindowServer* m_stacking = nullptr;
    bool m_stackingWatched = false;
};
